// End-to-end conversions of generated ACR-NEMA files in all four byte orders,
// checked by DCMTK and pydicom: every output reads, holds the input's
// samples, and the four orders give the same elements.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "brenlo_run.h"

using namespace brenlo_test;
using velmor_testing::ScratchDir;

namespace {

struct FixtureCase {
    const char *name;
    const char *sop_class;
    const char *modality;  // (0008,0060) written
};

const char *const kCT = "1.2.840.10008.5.1.4.1.1.2";
const char *const kCR = "1.2.840.10008.5.1.4.1.1.1";

const FixtureCase kFixtures[] = {
    {"ct16", kCT, "CT"},
    {"mr16", "1.2.840.10008.5.1.4.1.1.4", "MR"},
    {"nm8odd", "1.2.840.10008.5.1.4.1.1.20", "NM"},
    {"cr16mono1", kCR, "CR"},
    {"dr16", kCR, "CR"},  // DR becomes CR
    {"us8", "1.2.840.10008.5.1.4.1.1.6", "US"},
    {"none16", "1.2.840.10008.5.1.4.1.1.7", "OT"},  // no modality: OT
    {"ct16v1", kCT, "CT"},                          // ACR-NEMA 1.0, modality "CT  "
    {"ot32", "1.2.840.10008.5.1.4.1.1.7", "OT"},
    {"ct16zero", kCT, "CT"},  // text values ended by a zero byte and stray bytes
};

std::string dump(const std::string &path) {
    const RunResult result = velmor_testing::run_program("dcmdump", {"+L", path});
    EXPECT_EQ(result.status, 0) << path << "\n" << result.err;
    EXPECT_EQ(result.err.find("E: "), std::string::npos) << path << "\n" << result.err;
    return result.out;
}

class FixtureConversion : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureConversion, EveryByteOrderReadsAndHoldsTheInputsSamples) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdump");
    const FixtureCase &c = GetParam();
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    std::vector<std::string> outputs;
    for (int order = 0; order < 4; ++order) {
        const std::string input = copy_fixture(dir, std::string(c.name) + "_type" + std::to_string(order) + ".acr");
        const std::string output = dir.file(std::string(c.name) + std::to_string(order) + ".dcm");
        const RunResult run = run_brenlo({"-i", input, "-o", output});
        ASSERT_EQ(run.status, 0) << input << "\n" << run.err;
        EXPECT_EQ(run.out, "DEBUG: 0002 0016\n");
        const std::string text = dump(output);
        EXPECT_NE(text.find("(0008,0060) CS [" + std::string(c.modality) + "]"), std::string::npos) << text;
        EXPECT_NE(text.find("(0002,0016) AE [BRENLO]"), std::string::npos) << text;
        const RunResult pixels = run_check({"pixels", input, output});
        EXPECT_EQ(pixels.status, 0) << pixels.out << pixels.err;
        outputs.push_back(output);
    }
    std::vector<std::string> same{"same"};
    same.insert(same.end(), outputs.begin(), outputs.end());
    const RunResult equal = run_check(same);
    EXPECT_EQ(equal.status, 0) << equal.out << equal.err;
    std::vector<std::string> identity{"identity", c.sop_class};
    identity.insert(identity.end(), outputs.begin(), outputs.end());
    const RunResult ids = run_check(identity);
    EXPECT_EQ(ids.status, 0) << ids.out << ids.err;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureConversion, ::testing::ValuesIn(kFixtures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Conversion, UidsAreNewInEveryRun) {
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "ct16_type2.acr");
    ASSERT_EQ(run_brenlo({"-i", input, "-o", dir.file("a.dcm")}).status, 0);
    ASSERT_EQ(run_brenlo({"-i", input, "-o", dir.file("b.dcm")}).status, 0);
    const RunResult check = run_check({"identity", kCT, dir.file("a.dcm"), dir.file("b.dcm")});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Where the samples of each byte order come from in the DICOM file.
struct PixelPlaceCase {
    int order;
    bool copy;           // a '_' copy is written beside the input
    const char *syntax;  // (0002,0010)
};

TEST(Conversion, PixelCopyOnlyForOrdersDicomDoesNotKnowBesideTheInput) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdump");
    const PixelPlaceCase cases[] = {{0, false, "BigEndianExplicit"},
                                    {1, true, "LittleEndianImplicit"},
                                    {2, false, "LittleEndianImplicit"},
                                    {3, true, "LittleEndianImplicit"}};
    // The samples of type 2 are the little-endian words every copy must hold.
    const std::string little = velmor_testing::read_file(fixture("ct16_type2.acr"));
    const std::string expected = little.substr(little.size() - 5 * 4 * 2);
    for (const PixelPlaceCase &c : cases) {
        ScratchDir dir("brenlo");
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(::mkdir(dir.file("in").c_str(), 0755), 0);
        const std::string input = copy_fixture(dir, "ct16_type" + std::to_string(c.order) + ".acr", "in/img.acr");
        const std::string before = velmor_testing::read_file(input);
        const RunResult run = run_brenlo({"-i", input, "-o", dir.file("out.dcm")});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string copy = dir.file("in/_mg.acr");
        EXPECT_EQ(velmor_testing::file_exists(copy), c.copy) << "type " << c.order;
        if (c.copy) {
            EXPECT_EQ(velmor_testing::read_file(copy), expected) << "type " << c.order;
        }
        EXPECT_FALSE(velmor_testing::file_exists(dir.file("_n/img.acr")));
        EXPECT_EQ(velmor_testing::read_file(input), before) << "the input changed";
        EXPECT_NE(dump(dir.file("out.dcm")).find(std::string("(0002,0010) UI =") + c.syntax), std::string::npos)
            << "type " << c.order;
    }
}

// Archives pad a file to whole blocks with zero bytes: a padded file converts
// as the file itself, and a warning counts the bytes passed over.
TEST(Conversion, ZeroBytesAfterTheLastElementArePadding) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdump");
    for (int order : {0, 3}) {
        for (size_t zeros : {1, 4, 7, 1024}) {
            ScratchDir dir("brenlo");
            ASSERT_TRUE(dir.ok());
            const std::string name = "ct16_type" + std::to_string(order) + ".acr";
            const std::string plain = copy_fixture(dir, name, "plain.acr");
            const std::string padded = dir.file("padded.acr");
            velmor_testing::write_file(padded, velmor_testing::read_file(plain) + std::string(zeros, '\0'));
            ASSERT_EQ(run_brenlo({"-i", plain, "-o", dir.file("plain.dcm")}).status, 0);
            const RunResult run = run_brenlo({"-i", padded, "-o", dir.file("padded.dcm")});
            ASSERT_EQ(run.status, 0) << name << " + " << zeros << "\n" << run.err;
            EXPECT_NE(run.err.find("Warning: " + padded + ": " + std::to_string(zeros) +
                                   " zero bytes after the last element"),
                      std::string::npos)
                << run.err;
            const RunResult same = run_check({"same", dir.file("plain.dcm"), dir.file("padded.dcm")});
            EXPECT_EQ(same.status, 0) << name << " + " << zeros << "\n" << same.out << same.err;
            const RunResult pixels = run_check({"pixels", plain, dir.file("padded.dcm")});
            EXPECT_EQ(pixels.status, 0) << name << " + " << zeros << "\n" << pixels.out << pixels.err;
        }
    }
}

// Pixel data with bytes to spare after the image's last cell: the DICOM file
// holds the image, no more (what the converter makes is as long as its
// frames), and its samples are the input's.
TEST(Conversion, PixelDataLongerThanTheImageGiveTheImageExactly) {
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    // ct16_type2.acr is little endian and ends with its pixel data.
    std::string bytes = velmor_testing::read_file(fixture("ct16_type2.acr"));
    // Adds `more` to the 32-bit number that follows the first `head`: the
    // pixel data's length, and the value of its group length.
    auto add_to_number_after = [&bytes](const std::string &head, uint32_t more) {
        const size_t at = bytes.find(head);
        ASSERT_NE(at, std::string::npos);
        const size_t place = at + head.size();
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = (number << 8) | uint8_t(bytes[place + size_t(i)]);
        number += more;
        for (int i = 0; i < 4; ++i) bytes[place + size_t(i)] = char(number >> (8 * i));
    };
    const std::string spare = "0123456789ABCDEF";
    add_to_number_after(std::string("\xE0\x7F\x10\x00", 4), uint32_t(spare.size()));
    add_to_number_after(std::string("\xE0\x7F\x00\x00\x04\x00\x00\x00", 8), uint32_t(spare.size()));
    const std::string plain = copy_fixture(dir, "ct16_type2.acr", "plain.acr");
    const std::string longer = dir.file("longer.acr");
    velmor_testing::write_file(longer, bytes + spare);
    const std::string output = dir.file("longer.dcm");
    const RunResult run = run_brenlo({"-i", longer, "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    const RunResult length = velmor_testing::run_program(
        velmor_testing::python(),
        {"-c",
         "import pydicom,sys; d=pydicom.dcmread(sys.argv[1]); print(len(d.PixelData), d.Rows * d.Columns * 2)",
         output});
    ASSERT_EQ(length.status, 0) << length.err;
    EXPECT_EQ(length.out, "40 40\n");  // 5 rows x 4 columns of 16 bits
    const RunResult pixels = run_check({"pixels", plain, output});
    EXPECT_EQ(pixels.status, 0) << pixels.out << pixels.err;
}

// Some writers (medcon among them) end a text value with a zero byte and leave
// stray bytes behind it: the value ends at that byte and is padded as its VR
// pads, with a warning when bytes other than padding (zero bytes, blanks) are
// lost; a UI value's own zero pad is no change. The CT image type follows the
// image number as cut ("1"), not as padded ("1 ").
TEST(Conversion, TextValuesEndAtTheirZeroByte) {
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "ct16zero_type0.acr");
    const std::string output = dir.file("out.dcm");
    const RunResult run = run_brenlo({"-i", input, "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    const struct {
        const char *tag;
        const char *value;  // as pydicom reads the raw bytes
        const char *warning;  // "" for none
    } cases[] = {
        {"(0020,0013)", "b'1 '", "at byte 1 of 6"},
        {"(0008,0008)", "b'ORIGINAL\\\\PRIMARY\\\\LOCALIZER'", ""},
        {"(0010,0010)", "b'Doe^John'", ""},
        {"(0010,0040)", "b'M '", ""},
        {"(0008,0080)", "b'HOSP'", ""},
        {"(0008,1030)", "b'HEAD'", "at byte 4 of 6"},
        {"(0020,0200)", "b'1.2.34'", "at byte 6 of 10"},
        {"(0020,0052)", "b'1.2.3\\x00'", ""},
        {"(0018,0060)", "b'120 '", ""},
    };
    std::vector<std::string> arguments{
        "-c",
        "import sys, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1])\n"
        "for tag in sys.argv[2:]:\n"
        "    print(tag, ds.get_item(int(tag[1:5] + tag[6:10], 16)).value)\n",
        output};
    for (const auto &c : cases) arguments.push_back(c.tag);
    const RunResult values = velmor_testing::run_program(velmor_testing::python(), arguments);
    ASSERT_EQ(values.status, 0) << values.err;
    for (const auto &c : cases) {
        EXPECT_NE(values.out.find(std::string(c.tag) + " " + c.value + "\n"), std::string::npos) << c.tag << "\n" << values.out;
        const std::string warning = std::string("  Warning: ") + c.tag + " text value cut at its zero byte ";
        if (*c.warning) {
            EXPECT_NE(run.err.find(warning + c.warning + ".\n"), std::string::npos) << c.tag << "\n" << run.err;
        } else {
            EXPECT_EQ(run.err.find(warning), std::string::npos) << c.tag << "\n" << run.err;
        }
    }
}

TEST(Conversion, SkipFlagLeavesOutRetiredAndUnknownElements) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdump");
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "ct16_type2.acr");
    ASSERT_EQ(run_brenlo({"-i", input, "-o", dir.file("all.dcm")}).status, 0);
    ASSERT_EQ(run_brenlo({"-r", "-i", input, "-o", dir.file("skip.dcm")}).status, 0);
    const std::string all = dump(dir.file("all.dcm"));
    const std::string skip = dump(dir.file("skip.dcm"));
    for (const char *tag : {"(0008,0040)", "(0009,1010)", "(0008,0010)"}) {
        EXPECT_NE(all.find(tag), std::string::npos) << tag;
        EXPECT_EQ(skip.find(tag), std::string::npos) << tag;
    }
    // Known elements stay, the private creator among them.
    for (const char *tag : {"(0009,0010)", "(0010,0010)", "(7fe0,0010)"}) EXPECT_NE(skip.find(tag), std::string::npos) << tag;
}

TEST(Conversion, DatesAndTimesBecomeDicomValues) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdump");
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "mr16_type0.acr");
    ASSERT_EQ(run_brenlo({"-i", input, "-o", dir.file("out.dcm")}).status, 0);
    const std::string text = dump(dir.file("out.dcm"));
    EXPECT_NE(text.find("(0008,0020) DA [19960524]"), std::string::npos) << text;
    EXPECT_NE(text.find("(0008,0030) TM [123045]"), std::string::npos) << text;
    EXPECT_NE(text.find("(0010,0030) DA [19500101]"), std::string::npos) << text;
}

}  // namespace
