// The lossless JPEG plug-in driven as a program drives it: codec map,
// loader, writer. What it writes is checked with dcmdjpeg and pydicom, and
// what DCMTK writes decodes through it to dcmdjpeg's values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_runs.h"
#include "velmor.h"
#include "velmor_testing/files.h"

namespace {

using codec_runs::convert;
using codec_runs::make_case;
using codec_runs::python_check;
using codec_runs::tool;
using velmor_testing::names_in;
using velmor_testing::RunOptions;
using velmor_testing::RunResult;
using velmor_testing::ScratchDir;

const std::string kLosslessUid = UID_JPEG_LOSSLESS_SV1;

std::string ljpeg_check() { return tool("fenlow/tests/tools/ljpeg_check.py"); }
std::string images() { return tool("codec_protocol/tests/tools/codec_images.py"); }
std::string pydicom_file(const std::string &name) {
    return "/usr/lib/python3/dist-packages/pydicom/data/test_files/" + name;
}

// A file decoded through the plug-in holds dcmdjpeg's values.
void expect_decodes_like_dcmdjpeg(const ScratchDir &scratch, const std::string &coded) {
    const std::string ours = scratch.file("ours.dcm"), theirs = scratch.file("dcmdjpeg.dcm");
    const RunResult run = convert({"decode", coded, ours});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(velmor_testing::run_program("dcmdjpeg", {coded, theirs}).status, 0);
    python_check({images(), "same-values", theirs, ours});
}

#define SKIP_WITHOUT_DCMTK()                  \
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmcjpeg"); \
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdjpeg")

class LosslessRoundTrip : public testing::TestWithParam<const char *> {};

// Every frame becomes one SOF3 stream that dcmdjpeg decodes to the original
// values, and the plug-in decodes it back to the same samples (the same bytes
// for a little-endian source).
TEST_P(LosslessRoundTrip, FramesComeBackExactly) {
    SKIP_WITHOUT_DCMTK();
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, GetParam());
    const std::string coded = scratch.file("coded.dcm"), back = scratch.file("back.dcm");
    RunResult run = convert({"code", kLosslessUid, source, coded});
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({ljpeg_check(), "plugin-file", scratch.path(), coded, source});
    run = convert({"decode", coded, back});
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({images(), "same-values", source, back});
    if (std::string(GetParam()) != "u16_big_endian") python_check({images(), "same-bytes", source, back});
}

INSTANTIATE_TEST_SUITE_P(Images, LosslessRoundTrip, testing::ValuesIn(codec_runs::round_trip_images()),
                         codec_runs::image_name);

struct DcmtkFile {
    const char *name;
    const char *image;
    std::vector<std::string> options;
};

void PrintTo(const DcmtkFile &c, std::ostream *out) { *out << c.name; }

class LosslessDcmtkFiles : public testing::TestWithParam<DcmtkFile> {};

// dcmcjpeg's files: one fragment per frame, several (+fs), without an offset
// table (-ot).
TEST_P(LosslessDcmtkFiles, DecodeToDcmdjpegsValues) {
    SKIP_WITHOUT_DCMTK();
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const DcmtkFile &c = GetParam();
    const std::string source = make_case(scratch, c.image), coded = scratch.file("dcmcjpeg.dcm");
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {source, coded});
    ASSERT_EQ(velmor_testing::run_program("dcmcjpeg", arguments).status, 0);
    expect_decodes_like_dcmdjpeg(scratch, coded);
}

const DcmtkFile DCMTK_FILES[] = {
    {"OneFragmentPerFrame", "u12", {"+e1"}},
    {"OneFragmentPerFrame8", "u8", {"+e1"}},
    {"SeveralFragmentsPerFrame", "u16", {"+e1", "+fs", "1"}},
    {"NoOffsetTable", "s12", {"+e1", "-ot"}},
    {"SeveralFragmentsNoOffsetTable", "u12", {"+e1", "+fs", "1", "-ot"}},
};

INSTANTIATE_TEST_SUITE_P(Files, LosslessDcmtkFiles, testing::ValuesIn(DCMTK_FILES),
                         [](const testing::TestParamInfo<DcmtkFile> &info) { return std::string(info.param.name); });

// A real XA study whose offset table misses the item starts: each frame
// decodes to dcmdjpeg's pixels.
TEST(LosslessDecoder, RealXaStudyWithAnUntrustworthyOffsetTable) {
    SKIP_WITHOUT_DCMTK();
    const std::string path = "/usr/share/doc/libgdcm3.0/examples/00191113.dcm";
    if (!velmor_testing::file_exists(path)) GTEST_SKIP() << path << " is absent (Debian package libgdcm3.0)";
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    expect_decodes_like_dcmdjpeg(scratch, path);
}

// Samples of precision 8 in frames of 16 bits allocated come back widened
// to the original samples (dcmdjpeg makes such a file 8 bits allocated).
TEST(LosslessDecoder, EightBitPrecisionInSixteenBitFrames) {
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, "u16_8stored"), coded = scratch.file("p8.dcm");
    python_check({ljpeg_check(), "make", source, coded, "8"});
    const RunResult run = convert({"decode", coded, scratch.file("back.dcm")});
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({images(), "same-bytes", source, scratch.file("back.dcm")});
}

struct Refusal {
    const char *name;
    const char *mode;
    const char *source;  // a pydicom test file, or "make:<case>[:<precision>:<damage>]"
    const char *said;
};

void PrintTo(const Refusal &c, std::ostream *out) { *out << c.name; }

class LosslessRefusals : public testing::TestWithParam<Refusal> {};

// Colour, a frame of another size, a fragment cut short: a non-zero status,
// the messages and no output.
TEST_P(LosslessRefusals, FailWithTheirMessagesAndNoOutput) {
    const Refusal &c = GetParam();
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    std::string source = c.source;
    if (source.rfind("make:", 0) == 0) {
        const std::string image = source.substr(5, source.find(':', 5) - 5);
        source = make_case(scratch, image);
        if (std::strchr(c.source + 5, ':')) {
            const std::string rest = std::strchr(c.source + 5, ':') + 1;
            const std::string coded = scratch.file("python.dcm");
            python_check({ljpeg_check(), "make", source, coded, rest.substr(0, rest.find(':')),
                          rest.substr(rest.find(':') + 1)});
            source = coded;
        }
    } else {
        source = pydicom_file(source);
        if (!velmor_testing::file_exists(source)) GTEST_SKIP() << source << " is absent (python3-pydicom)";
    }
    const std::string out = scratch.file("out.dcm");
    const RunResult run = std::string(c.mode) == "code" ? convert({"code", kLosslessUid, source, out})
                                                        : convert({"decode", source, out});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(velmor_testing::file_exists(out));
}

const Refusal REFUSALS[] = {
    {"ColourFile", "decode", "SC_rgb_jpeg_gdcm.dcm",
     "LJPG1 codec: code_one_frame() returned error -24 in Coder()!"},
    {"ColourFrames", "code", "SC_rgb_small_odd.dcm",
     "JPEG_LS codec: code_one_frame() returned error -24 in Coder()!"},
    {"RowsAndColumnsExchanged", "decode", "make:u12:16:transposed",
     "LJPG1 codec: code_one_frame() returned error -4 in Coder()!"},
    {"FragmentCutShort", "decode", "make:u12:16:cut", "LJPG1 codec: code_one_frame() returned error -2 in Coder()!"},
    {"CutFragmentSaysWhy", "decode", "make:u8:8:cut", "jpegls2d: "},
};

INSTANTIATE_TEST_SUITE_P(Inputs, LosslessRefusals, testing::ValuesIn(REFUSALS),
                         [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// A plug-in folder of its own (found first through VELMOR_USER_CODEC_PATH),
// holding the plug-in and whatever programs a case puts beside it.
class PluginCopy {
public:
    explicit PluginCopy(const ScratchDir &scratch) : directory_(scratch.file("plugins")) {
        mkdir(directory_.c_str(), 0700);
        velmor_testing::write_file(directory_ + "/libfenlow.so",
                                   velmor_testing::read_file(codec_runs::plugin_dir() + "/libfenlow.so"));
    }
    void put_program(const std::string &name, const std::string &script) const {
        const std::string path = directory_ + "/" + name;
        velmor_testing::write_file(path, script);
        chmod(path.c_str(), 0700);
    }
    RunOptions options() const {
        RunOptions options;
        options.env = {"VELMOR_USER_CODEC_PATH=" + directory_};
        return options;
    }

private:
    std::string directory_;
};

struct ProgramFault {
    const char *name;
    const char *program;  // what stands beside the plug-in, or null for nothing
    const char *script;
    const char *mode;
    const char *said;
};

void PrintTo(const ProgramFault &c, std::ostream *out) { *out << c.name; }

class LosslessProgramFaults : public testing::TestWithParam<ProgramFault> {};

// A missing program, one that fails, one killed, or one that says it worked
// but wrote nothing: a missing output, -1 when coding and -2 when decoding.
TEST_P(LosslessProgramFaults, CountAsAMissingOutput) {
    const ProgramFault &c = GetParam();
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const PluginCopy plugin(scratch);
    if (c.program) plugin.put_program(c.program, c.script);
    const std::string source = make_case(scratch, "u12");
    std::string input = source;
    if (std::string(c.mode) == "decode") {
        input = scratch.file("coded.dcm");
        ASSERT_EQ(convert({"code", kLosslessUid, source, input}).status, 0);
    }
    const std::string out = scratch.file("out.dcm");
    const RunResult run = std::string(c.mode) == "code"
                              ? convert({"code", kLosslessUid, input, out}, plugin.options())
                              : convert({"decode", input, out}, plugin.options());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(velmor_testing::file_exists(out));
}

const ProgramFault PROGRAM_FAULTS[] = {
    {"EncoderMissing", nullptr, "", "code", "JPEG_LS codec: code_one_frame() returned error -1 in Coder()!"},
    {"DecoderMissing", nullptr, "", "decode", "LJPG1 codec: code_one_frame() returned error -2 in Coder()!"},
    {"EncoderFails", "jpegls2e", "#!/bin/sh\nexit 3\n", "code", "failed with exit status 3"},
    {"EncoderKilled", "jpegls2e", "#!/bin/sh\nkill -9 $$\n", "code", "killed by signal 9"},
    {"EncoderWritesNothing", "jpegls2e", "#!/bin/sh\nexit 0\n", "code",
     "JPEG_LS codec: code_one_frame() returned error -1 in Coder()!"},
    {"DecoderFails", "jpegls2d", "#!/bin/sh\nexit 1\n", "decode",
     "LJPG1 codec: code_one_frame() returned error -2 in Coder()!"},
};

INSTANTIATE_TEST_SUITE_P(Programs, LosslessProgramFaults, testing::ValuesIn(PROGRAM_FAULTS),
                         [](const testing::TestParamInfo<ProgramFault> &info) { return std::string(info.param.name); });

// Programs named like the real ones, first on PATH and in the working
// directory, never run; the frame files live in a private directory of
// TMPDIR, a user's files of the same names are untouched and nothing is left.
TEST(LosslessFiles, DecoysNeverRunAndNothingIsLeft) {
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const std::string work = scratch.file("work"), temporary = scratch.file("tmp");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    const std::string marker = scratch.file("decoy-ran");
    for (const char *name : {"jpegls2e", "jpegls2d"}) {
        const std::string path = work + "/" + name;
        velmor_testing::write_file(path, "#!/bin/sh\ntouch " + marker + "\nexit 0\n");
        chmod(path.c_str(), 0700);
    }
    for (const char *name : {"velpgm.tmp", "velljpeg1.tmp"})
        velmor_testing::write_file(work + "/" + name, std::string("a user's file"));
    const std::string source = make_case(scratch, "u12");
    RunOptions options;
    options.cwd = work;
    options.env = {"TMPDIR=" + temporary, "PATH=" + work + ":" + velmor_testing::env("PATH")};
    RunResult run = convert({"code", kLosslessUid, source, scratch.file("coded.dcm")}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    run = convert({"decode", scratch.file("coded.dcm"), scratch.file("back.dcm")}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({images(), "same-bytes", source, scratch.file("back.dcm")});
    EXPECT_FALSE(velmor_testing::file_exists(marker));
    EXPECT_TRUE(names_in(temporary).empty());
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"jpegls2d", "jpegls2e", "velljpeg1.tmp", "velpgm.tmp"}));
    EXPECT_EQ(velmor_testing::read_file(work + "/velpgm.tmp"), "a user's file");
    EXPECT_EQ(velmor_testing::read_file(work + "/velljpeg1.tmp"), "a user's file");
}

// Without a usable TMPDIR, coding and decoding fail with a message.
TEST(LosslessFiles, UnusableTemporaryDirectoryFailsTheRun) { codec_runs::expect_unusable_tmpdir_fails(kLosslessUid, "LJPG1 codec: "); }

// Eight runs at once in one working directory each code and decode their
// own frames.
TEST(LosslessFiles, ParallelRunsInOneDirectoryDoNotMix) { codec_runs::expect_parallel_runs_do_not_mix(kLosslessUid); }

// The parameter string given to LibraryInit changes nothing.
TEST(LosslessCoder, ParameterStringChangesNothing) {
    ScratchDir scratch("fenlow");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, "u12");
    ASSERT_EQ(convert({"code", kLosslessUid, source, scratch.file("plain.dcm")}).status, 0);
    ASSERT_EQ(convert({"code", kLosslessUid, source, scratch.file("with.dcm"), "c=9"}).status, 0);
    EXPECT_EQ(velmor_testing::read_file(scratch.file("plain.dcm")), velmor_testing::read_file(scratch.file("with.dcm")));
}

}  // namespace
