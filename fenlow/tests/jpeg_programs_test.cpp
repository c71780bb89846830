// The lossless JPEG programs run as the plug-in runs them, checked against
// DCMTK (dcmcjpeg, dcmdjpeg) and pydicom on generated images, and fed
// streams and PGM files that are not what they claim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_runs.h"
#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using codec_runs::make_case;
using codec_runs::python_check;
using codec_runs::tool;
using velmor_testing::RunResult;
using velmor_testing::ScratchDir;

// Runs the built jpegls2e and jpegls2d as separate processes and judges them from outside, by exit
// status, error stream, output file and peak memory. Tests on generated images hand the programs'
// directory, a scratch directory and a source image to ljpeg_check.py, which makes the comparison.
// Tests of refusals build their input in memory, run the program directly and examine the error
// text. Each test body makes its own ScratchDir and checks it before using a path in it, so runs
// share no files. The case tables feed parameterized suites, where one entry becomes one named
// test.
std::string program_dir() { return codec_runs::plugin_dir(); }

// Expands to two statements and leaves the last semicolon to the caller, so it has to stand as a
// statement of its own, not as the unbraced body of an if.
#define SKIP_WITHOUT_DCMTK()                  \
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmcjpeg"); \
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdjpeg")

// The parameter is an image name that make_case turns into a source file in the scratch directory.
class ProgramsOnImages : public testing::TestWithParam<const char *> {};

// jpegls2e writes one SOF3 stream (P 8 or 16, predictor 1, no point
// transform) that jpegls2d and dcmdjpeg both decode to the original samples.
TEST_P(ProgramsOnImages, CodeAndDecodeLikeDcmtk) {
    SKIP_WITHOUT_DCMTK();
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, GetParam());
    python_check({tool("fenlow/tests/tools/ljpeg_check.py"), "programs", program_dir(), scratch.path(), source});
}

// The image list is the one the plug-in's round-trip test uses, so an image added there is tried
// both on the bare programs and through the plug-in.
INSTANTIATE_TEST_SUITE_P(Images, ProgramsOnImages, testing::ValuesIn(codec_runs::round_trip_images()),
                         codec_runs::image_name);

// `name` becomes the last part of the test's name, `image` goes to make_case, and `options` are
// passed on to the checking script unchanged.
struct DcmtkCase {
    const char *name;
    const char *image;
    std::vector<std::string> options;
};

// GoogleTest finds this overload through the type's namespace, so it must stay beside the struct.
// Without it a failure would show the struct's raw bytes, pointers included, instead of the case's
// name.
void PrintTo(const DcmtkCase &c, std::ostream *out) { *out << c.name; }

class ProgramsOnDcmtkStreams : public testing::TestWithParam<DcmtkCase> {};

// Streams of every predictor, with and without a point transform, as
// dcmcjpeg writes them: jpegls2d gives dcmdjpeg's values.
TEST_P(ProgramsOnDcmtkStreams, DecodeToDcmdjpegsValues) {
    SKIP_WITHOUT_DCMTK();
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const DcmtkCase &c = GetParam();
    const std::string source = make_case(scratch, c.image);
    // The five fixed arguments come first and the case's options last, so the option list can have
    // any length. Sv2, for example, adds "+el", "+sv" and "2" for eight arguments in all.
    std::vector<std::string> arguments = {tool("fenlow/tests/tools/ljpeg_check.py"), "dcmtk", program_dir(),
                                          scratch.path(), source};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    python_check(arguments);
}

// +e1 implies predictor 1, so the other predictors need +el with +sv. A point transform drops low
// bits: with +pt 3 a sample of 1003 is coded as 125 and comes back as 1000. That is why these
// streams are held against dcmdjpeg's values and not against the source image.
const DcmtkCase DCMTK_CASES[] = {
    {"Sv1_8bit", "u8", {"+e1"}},
    {"Sv1_12bit", "u12", {"+e1"}},
    {"Sv1_Signed16", "s16", {"+e1"}},
    {"Sv2", "u12", {"+el", "+sv", "2"}},
    {"Sv3", "u12", {"+el", "+sv", "3"}},
    {"Sv4", "u16", {"+el", "+sv", "4"}},
    {"Sv5", "u12", {"+el", "+sv", "5"}},
    {"Sv6", "s12", {"+el", "+sv", "6"}},
    {"Sv7", "u8", {"+el", "+sv", "7"}},
    {"PointTransform", "u12", {"+el", "+sv", "1", "+pt", "3"}},
    {"PointTransformSv7", "u16", {"+el", "+sv", "7", "+pt", "1"}},
};

// The case name becomes part of the test name, so GoogleTest requires it to be unique in the table
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, ProgramsOnDcmtkStreams, testing::ValuesIn(DCMTK_CASES),
                         [](const testing::TestParamInfo<DcmtkCase> &info) { return std::string(info.param.name); });

// A smooth 4096 x 4096 frame of 16-bit samples: a broad bright area on a
// gentle ramp, little endian.
std::vector<uint8_t> smooth_large_frame() {
    constexpr int kSize = 4096;
    // The size is widened before multiplying. The buffer holds 4096 * 4096 * 2 = 33554432 bytes,
    // which is 32 MiB.
    std::vector<uint8_t> bytes(size_t(kSize) * kSize * 2);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const long dx = x - kSize / 2, dy = y - kSize / 2;
            // The bump is 20000 at the centre and half that at a distance of 2000, where the
            // squared distance equals 4000000. The product 20000 * 4000000 is 8e10, so this needs
            // a 64-bit long.
            const long bump = 20000 * 4000000L / (4000000L + dx * dx + dy * dy);
            // The sum stays below 8000 + 20000 + 3000 = 31000 and so fits 16 bits. The centre gets
            // 8000 + 20000 + 1500 = 29500, and the top left corner 8000 + 6457 + 0 = 14457.
            const uint16_t value = uint16_t(8000 + bump + 3000L * x / kSize);
            const size_t at = (size_t(y) * kSize + x) * 2;
            bytes[at] = uint8_t(value);
            bytes[at + 1] = uint8_t(value >> 8);
        }
    return bytes;
}

// jpegls2e codes a large frame in no more memory than dcmcjpeg +e1 takes to
// code the same frame.
TEST(Programs, CodeALargeFrameInNoMoreMemoryThanDcmcjpeg) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory would be counted";
#endif
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmcjpeg");
    VELMOR_SKIP_WITHOUT_PROGRAM("/usr/bin/time");
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const std::vector<uint8_t> samples = smooth_large_frame();
    // A maximum value above 255 makes a PGM sample two bytes wide, which matches the two bytes per
    // pixel that smooth_large_frame writes.
    const std::string header = "P5\n4096 4096\n65535\n";
    std::vector<uint8_t> pgm(header.begin(), header.end());
    pgm.insert(pgm.end(), samples.begin(), samples.end());
    ASSERT_TRUE(velmor_testing::write_file(scratch.file("frame.pgm"), pgm));
    const std::string sop_class = "1.2.840.10008.5.1.4.1.1.7";
    velmor_testing::DicomBytes dicom = velmor_testing::meta_header("1.2.840.10008.1.2.1", true, sop_class, "2.25.4096");
    // The data set describes the same frame to dcmcjpeg: one monochrome sample per pixel, 4096
    // rows and columns, 16 bits allocated and stored, high bit 15, unsigned. Elements are added in
    // ascending tag order, as DICOM demands, with the pixel data last.
    dicom.explicit_padded(0x0008, 0x0016, "UI", sop_class)
        .explicit_padded(0x0008, 0x0018, "UI", "2.25.4096")
        .explicit_padded(0x0008, 0x0060, "CS", "OT")
        .explicit_us(0x0028, 0x0002, {1})
        .explicit_padded(0x0028, 0x0004, "CS", "MONOCHROME2")
        .explicit_us(0x0028, 0x0010, {4096})
        .explicit_us(0x0028, 0x0011, {4096})
        .explicit_us(0x0028, 0x0100, {16})
        .explicit_us(0x0028, 0x0101, {16})
        .explicit_us(0x0028, 0x0102, {15})
        .explicit_us(0x0028, 0x0103, {0})
        .explicit_element(0x7FE0, 0x0010, "OW", samples);
    ASSERT_TRUE(velmor_testing::write_file(scratch.file("frame.dcm"), dicom.bytes()));

    long ours = 0, theirs = 0;
    RunResult run = velmor_testing::run_measuring_memory(
        program_dir() + "/jpegls2e", {"-i" + scratch.file("frame.pgm"), "-o" + scratch.file("frame.jpg")}, &ours);
    ASSERT_EQ(run.status, 0) << run.err;
    run = velmor_testing::run_measuring_memory("dcmcjpeg", {"+e1", scratch.file("frame.dcm"), scratch.file("dcmtk.dcm")},
                                               &theirs);
    ASSERT_EQ(run.status, 0) << run.err;
    // Both figures start at 0, so a measurement that was not filled in stops the test here.
    // Otherwise a zero for jpegls2e would pass the comparison below without proving anything.
    ASSERT_GT(ours, 0);
    ASSERT_GT(theirs, 0);
    EXPECT_LE(ours, theirs) << "peak KiB of jpegls2e and of dcmcjpeg +e1";
}

// Restart intervals, a second Huffman table, predictor 6, segments to pass
// over and a pad byte after the end: decoded as dcmdjpeg decodes them.
TEST(Programs, RestartIntervalsAndSeveralTables) {
    SKIP_WITHOUT_DCMTK();
    for (const char *image : {"u12", "u8"}) {
        // The directory is made inside the loop, so the second image starts in an empty one.
        ScratchDir scratch("fenlow");
        ASSERT_TRUE(scratch.ok());
        const std::string source = make_case(scratch, image);
        python_check({tool("fenlow/tests/tools/ljpeg_check.py"), "restarts", program_dir(), scratch.path(), source});
    }
}

// A lossless JPEG stream put together from its parts.
struct Stream {
    // 0xC3 is the lossless, Huffman-coded frame marker.
    uint8_t sof = 0xC3;
    uint8_t precision = 8;
    uint16_t rows = 2, columns = 2;
    uint8_t components = 1;
    // counts[i] is the number of codes that are i + 1 bits long, so counts[0] is for one-bit
    // codes.
    std::vector<uint8_t> counts = std::vector<uint8_t>(16, 0);
    // Difference categories in the order their codes are assigned, shortest codes first.
    std::vector<uint8_t> symbols;
    std::vector<uint8_t> data;
    bool end = true;

    // Writes start of image, frame header, one Huffman table, scan header, data and, if `end` is
    // set, end of image. Nothing is checked against anything else, which is what lets a case claim
    // more rows, codes or components than it supplies.
    std::vector<uint8_t> bytes() const {
        // The frame header's length counts its own two bytes: 8 + 3 * 1 = 11 for one component, 17
        // for three.
        std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, sof, 0, uint8_t(8 + 3 * components), precision,
                                    uint8_t(rows >> 8), uint8_t(rows), uint8_t(columns >> 8), uint8_t(columns),
                                    components};
        // Components are numbered from 1, with 1 x 1 sampling.
        for (uint8_t c = 1; c <= components; ++c) out.insert(out.end(), {c, 0x11, 0});
        // The length covers its own two bytes, the table's number, the 16 counts and the symbols
        // actually present, giving 20 for one symbol. It does not follow the sum of `counts`, so
        // the two can be made to disagree.
        const size_t table_length = 2 + 1 + 16 + symbols.size();
        out.insert(out.end(), {0xFF, 0xC4, uint8_t(table_length >> 8), uint8_t(table_length), 0x00});
        out.insert(out.end(), counts.begin(), counts.end());
        out.insert(out.end(), symbols.begin(), symbols.end());
        // The scan names component 1 alone, with table 0, predictor 1 and no point transform,
        // whatever `components` says.
        out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 0, 0});
        out.insert(out.end(), data.begin(), data.end());
        if (end) out.insert(out.end(), {0xFF, 0xD9});
        return out;
    }
};

// A 2x2 image whose four differences are category 0 with the one-bit code
// '0': four zero bits, padded with ones.
Stream flat_stream() {
    // With 8-bit precision the first prediction is 128, and zero differences carry it on, so the
    // whole image decodes to 128.
    Stream s;
    s.counts[0] = 1;
    s.symbols = {0};
    s.data = {0x0F};
    return s;
}

// `program` is the file name of the program to run. The error line must contain `said`; an empty
// `said` marks an input that has to succeed.
struct BadInput {
    const char *name;
    const char *program;
    std::vector<uint8_t> input;
    const char *said;  // part of the one error line
};

// The braces choose the vector's iterator-range constructor, so the bytes are exactly the string's
// characters with no terminating zero.
std::vector<uint8_t> text_bytes(const std::string &text) { return {text.begin(), text.end()}; }

std::vector<BadInput> bad_inputs() {
    std::vector<BadInput> cases;
    cases.push_back({"FlatStreamIsGood", "jpegls2d", flat_stream().bytes(), ""});
    {
        std::vector<uint8_t> cut = flat_stream().bytes();
        // Takes off the two-byte end marker and the single data byte, so the stream stops right
        // after its scan header.
        cut.resize(cut.size() - 3);
        cases.push_back({"CutShort", "jpegls2d", cut, "claims 2 x 2 samples"});
    }
    {
        Stream s = flat_stream();
        s.end = false;
        cases.push_back({"NoEndMarker", "jpegls2d", s.bytes(), "end-of-image"});
    }
    {
        Stream s = flat_stream();
        s.counts[1] = 19;  // 20 codes, 1 symbol
        cases.push_back({"MoreCodesThanSymbols", "jpegls2d", s.bytes(), "codes"});
    }
    {
        Stream s = flat_stream();
        // One bit can tell apart two codes at most, so a third cannot be assigned. Three symbols
        // are supplied so that the symbol count is not what is wrong.
        s.counts[0] = 3;  // three one-bit codes
        s.symbols = {0, 1, 2};
        cases.push_back({"CodesOverflowTheirLength", "jpegls2d", s.bytes(), "overflow"});
    }
    {
        Stream s = flat_stream();
        s.sof = 0xC0;
        cases.push_back({"BaselineFrame", "jpegls2d", s.bytes(), "0xC0"});
    }
    {
        Stream s = flat_stream();
        s.components = 3;
        cases.push_back({"Colour", "jpegls2d", s.bytes(), "3 components"});
    }
    {
        Stream s = flat_stream();
        // The claim is about 4.29 billion samples against one byte of data, so even at one bit per
        // sample the data could not hold them.
        s.rows = s.columns = 65535;
        cases.push_back({"HugeClaimFewBytes", "jpegls2d", s.bytes(), "65535 x 65535"});
    }
    {
        // 80 samples of two bits each (the one-bit code of category 1 and its
        // extra bit), but 96 bits of data: the 49th sample cannot be given.
        Stream s;
        s.rows = 40;
        s.counts[0] = 1;
        s.symbols = {1};
        s.data = std::vector<uint8_t>(12, 0x00);
        cases.push_back({"DataEndBeforeTheLastSample", "jpegls2d", s.bytes(), "end at sample 49 of 80"});
    }
    {
        Stream s = flat_stream();
        s.precision = 17;
        cases.push_back({"Precision17", "jpegls2d", s.bytes(), "precision"});
    }
    cases.push_back({"NotJpeg", "jpegls2d", text_bytes("P5\n1 1\n255\nx"), "start-of-image"});
    cases.push_back({"EmptyJpeg", "jpegls2d", {}, "start-of-image"});
    cases.push_back({"PgmIsGood", "jpegls2e", text_bytes("P5\n1 2\n255\nxy"), ""});
    cases.push_back({"PgmNotP5", "jpegls2e", text_bytes("P2\n1 1\n255\n7"), "P5"});
    // 2 x 2 samples of two bytes need 8 bytes, and 6 are given.
    cases.push_back({"PgmShortSamples", "jpegls2e", text_bytes("P5\n2 2\n65535\nabcdef"), "sample bytes"});
    cases.push_back({"PgmNoSize", "jpegls2e", text_bytes("P5\n# comment\n"), "header"});
    cases.push_back({"PgmZeroRows", "jpegls2e", text_bytes("P5\n0 2\n255\n"), "size"});
    // The claim comes to 65535 * 65535 * 2 = 8589672450 bytes, more than 32 bits can count,
    // against the 2 that follow.
    cases.push_back({"PgmHugeClaim", "jpegls2e", text_bytes("P5\n65535 65535\n65535\nab"), "sample bytes"});
    return cases;
}

void PrintTo(const BadInput &c, std::ostream *out) { *out << c.name; }

class ProgramsOnBadInput : public testing::TestWithParam<BadInput> {};

// Exit 0 only with a complete output; else one line on the error stream and
// no output file.
TEST_P(ProgramsOnBadInput, FailWithOneLineAndNoOutput) {
    const BadInput &c = GetParam();
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const std::string input = scratch.file("input"), output = scratch.file("output");
    ASSERT_TRUE(velmor_testing::write_file(input, c.input));
    const RunResult result =
        velmor_testing::run_program(program_dir() + "/" + c.program, {"-i" + input, "-o" + output});
    // An input meant to succeed is judged by exit status and the output's existence alone; its
    // contents are not compared here.
    if (*c.said == '\0') {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(velmor_testing::file_exists(output));
        return;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(velmor_testing::lines_of(result.err).size(), 1u) << result.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The line must open with the program's name and the full input path, as in "jpegls2d:
    // <scratch>/input: ".
    EXPECT_EQ(result.err.rfind(std::string(c.program) + ": " + input + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_FALSE(velmor_testing::file_exists(output));
    // Compares sizes only, which is enough to notice an input that was emptied, cut or removed.
    EXPECT_EQ(velmor_testing::read_file(input).size(), c.input.size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProgramsOnBadInput, testing::ValuesIn(bad_inputs()),
                         [](const testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });

// `arguments` are written with short file names, which the test moves into its scratch directory
// before the call.
struct BadCall {
    const char *name;
    std::vector<std::string> arguments;
};

void PrintTo(const BadCall &c, std::ostream *out) { *out << c.name; }

class ProgramsOnBadCalls : public testing::TestWithParam<BadCall> {};

// Each call is tried on both programs, since they share their command line handling.
TEST_P(ProgramsOnBadCalls, FailWithOneLine) {
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    // A valid PGM, so jpegls2e has nothing but the call itself to fail on. jpegls2d refuses such
    // contents in any case.
    ASSERT_TRUE(velmor_testing::write_file(scratch.file("in.pgm"), std::string("P5\n1 1\n255\nx")));
    for (const char *program : {"jpegls2e", "jpegls2d"}) {
        std::vector<std::string> arguments;
        // Keeps the first two characters and puts the rest under the scratch directory, so
        // "-iin.pgm" becomes "-i<scratch>/in.pgm" and "-i." names the scratch directory itself.
        // "extra" is split the same way after "ex" and still is neither an -i nor an -o argument.
        for (const std::string &argument : GetParam().arguments)
            arguments.push_back(argument.size() > 2 ? argument.substr(0, 2) + scratch.file(argument.substr(2))
                                                    : argument);
        const RunResult result = velmor_testing::run_program(program_dir() + "/" + program, arguments);
        EXPECT_EQ(result.status, 1) << program;
        EXPECT_EQ(velmor_testing::lines_of(result.err).size(), 1u) << program << ": " << result.err;
        EXPECT_FALSE(velmor_testing::file_exists(scratch.file("out")));
    }
}

// NoArguments, NoOutput and StrayArgument break the rule of exactly one -i and one -o. The other
// three satisfy it and have to fail later, once the program works with the files.
const BadCall BAD_CALLS[] = {
    {"NoArguments", {}},
    {"NoOutput", {"-iin.pgm"}},
    {"MissingInput", {"-imissing", "-oout"}},
    {"InputIsADirectory", {"-i.", "-oout"}},
    {"OutputInAMissingDirectory", {"-iin.pgm", "-omissing/out"}},
    {"StrayArgument", {"-iin.pgm", "-oout", "extra"}},
};

INSTANTIATE_TEST_SUITE_P(Calls, ProgramsOnBadCalls, testing::ValuesIn(BAD_CALLS),
                         [](const testing::TestParamInfo<BadCall> &info) { return std::string(info.param.name); });

}  // namespace
