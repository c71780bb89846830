// The gzip plug-in driven as a program drives it: codec map, loader, writer.
// Its output is checked with Python's zlib and pydicom.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec_runs.h"
#include "velmor.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scoped_env.h"

namespace {

using codec_runs::convert;
using codec_runs::make_case;
using codec_runs::python_check;
using codec_runs::tool;
using velmor_testing::names_in;
using velmor_testing::RunResult;
using velmor_testing::ScratchDir;

const std::string kGzipUid = UID_GZIP;

std::string gzip_check() { return tool("mirtle/tests/tools/gzip_check.py"); }
std::string images() { return tool("codec_protocol/tests/tools/codec_images.py"); }

class GzipRoundTrip : public testing::TestWithParam<const char *> {};

// Each frame becomes one gzip member of its little-endian samples (level 5),
// and decodes back to the same samples; a little-endian source to the same
// bytes.
TEST_P(GzipRoundTrip, FramesComeBackExactly) {
    ScratchDir scratch("mirtle");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, GetParam());
    const std::string coded = scratch.file("coded.dcm"), back = scratch.file("back.dcm");
    RunResult run = convert({"code", kGzipUid, source, coded});
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({gzip_check(), "fragments", coded, source, "5"});
    run = convert({"decode", coded, back});
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({images(), "same-values", source, back});
    if (std::string(GetParam()) != "u16_big_endian") python_check({images(), "same-bytes", source, back});
}

INSTANTIATE_TEST_SUITE_P(Images, GzipRoundTrip, testing::ValuesIn(codec_runs::round_trip_images()),
                         codec_runs::image_name);

struct LevelCase {
    const char *name;
    std::optional<std::string> parameters;
    int level;
};

void PrintTo(const LevelCase &c, std::ostream *out) { *out << c.name; }

class GzipLevel : public testing::TestWithParam<LevelCase> {};

// The level of a single well-formed 'c=0'..'c=9', else 5: the deflate data
// are zlib's at that level.
TEST_P(GzipLevel, FromTheParameterString) {
    const LevelCase &c = GetParam();
    ScratchDir scratch("mirtle");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, "u12");
    const std::string coded = scratch.file("coded.dcm");
    std::vector<std::string> arguments = {"code", kGzipUid, source, coded};
    if (c.parameters) arguments.push_back(*c.parameters);
    const RunResult run = convert(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({gzip_check(), "fragments", coded, source, std::to_string(c.level)});
}

const LevelCase LEVEL_CASES[] = {
    {"None", std::nullopt, 5}, {"Empty", "", 5},       {"NoValue", "c=", 5},
    {"TooHigh", "c=12", 5},    {"OtherLetter", "x=1", 5}, {"Twice", "c=1,c=2", 5},
    {"Zero", "c=0", 0},        {"One", "c=1", 1},      {"Nine", "c=9", 9},
    {"TrailingText", "c=7x", 7},
};

INSTANTIATE_TEST_SUITE_P(Parameters, GzipLevel, testing::ValuesIn(LEVEL_CASES),
                         [](const testing::TestParamInfo<LevelCase> &info) { return std::string(info.param.name); });

// Frames gzipped by Python at levels 0, 1 and 9 decode through the plug-in.
TEST(GzipDecoder, ReadsFramesGzippedElsewhere) {
    for (const char *level : {"0", "1", "9"}) {
        ScratchDir scratch("mirtle");
        ASSERT_TRUE(scratch.ok());
        const std::string source = make_case(scratch, "u12");
        const std::string coded = scratch.file("python.dcm"), back = scratch.file("back.dcm");
        python_check({gzip_check(), "make", source, coded, level});
        const RunResult run = convert({"decode", coded, back});
        ASSERT_EQ(run.status, 0) << level << ": " << run.err;
        python_check({images(), "same-bytes", source, back});
    }
}

struct DamageCase {
    const char *image;
    const char *damage;
    const char *level;
    const char *said;
};

// A fragment cut short, no gzip data, fewer bytes than the frame, or a
// member that is not exactly the frame's bytes ended by its verified CRC and
// length: the decoder fails with a message and nothing is written. The
// damaged members of the frame of nine whole pieces are 196,616 bytes long,
// so a reader that stops once the frame is full never reaches their trailer.
TEST(GzipDecoder, RefusesDamagedFragments) {
    const DamageCase cases[] = {
        {"u12", "cut", "5", "give"},
        {"u12", "plain", "5", "no gzip data"},
        {"u12", "short", "5", "give 3920 of its 3922 bytes"},
        {"u16_nine_pieces", "flip", "0", "fail their member's CRC or length check (incorrect data check)"},
        {"u16_nine_pieces", "trailer", "0", "end before the CRC and length that close their member"},
        {"u16_nine_pieces", "long", "0", "give more than its 180000 bytes"},
        {"u16_nine_pieces", "member", "0", "is followed by 28 more bytes"},
        {"u16_nine_pieces", "trailing", "0", "is followed by 2 more bytes"},
    };
    for (const DamageCase &c : cases) {
        ScratchDir scratch("mirtle");
        ASSERT_TRUE(scratch.ok());
        const std::string source = make_case(scratch, c.image);
        const std::string coded = scratch.file("damaged.dcm"), back = scratch.file("back.dcm");
        python_check({gzip_check(), "make", source, coded, c.level, c.damage});
        const RunResult run = convert({"decode", coded, back});
        EXPECT_NE(run.status, 0) << c.damage;
        EXPECT_NE(run.err.find(std::string("gzip codec: ") + "the "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.damage << ": " << run.err;
        EXPECT_NE(run.err.find("decode_one_frame() returned error -26"), std::string::npos) << run.err;
        EXPECT_FALSE(velmor_testing::file_exists(back)) << c.damage;
    }
}

// A member of odd length, padded to an even item with one zero byte, is
// whole: it decodes.
TEST(GzipDecoder, AcceptsTheZeroBytePaddingAnOddMember) {
    ScratchDir scratch("mirtle");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, "u16_nine_pieces");
    const std::string coded = scratch.file("odd.dcm"), back = scratch.file("back.dcm");
    python_check({gzip_check(), "make", source, coded, "0", "odd"});
    const RunResult run = convert({"decode", coded, back});
    ASSERT_EQ(run.status, 0) << run.err;
    python_check({images(), "same-bytes", source, back});
}

// A frame the core cannot deliver stops the coder instead of being coded as
// zeros.
TEST(GzipCoder, StopsAtAFrameTheCoreCannotDeliver) {
    ScratchDir scratch("mirtle");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, "u12");
    const std::string claimed = scratch.file("claims3.dcm"), coded = scratch.file("coded.dcm");
    python_check({images(), "claim-frames", source, claimed, "3"});
    const RunResult run = convert({"code", kGzipUid, claimed, coded});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("gzip codec: frame 3 cannot be delivered"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("gzip codec: code_one_frame() returned error -21 in Coder()!"), std::string::npos)
        << run.err;
    EXPECT_FALSE(velmor_testing::file_exists(coded));
}

// The frame files live in a private directory of TMPDIR: a user's
// "gzipcomp.tmp" in the working directory is never touched, and nothing is
// left behind.
TEST(GzipFiles, StayInAPrivateDirectoryThatIsRemoved) {
    ScratchDir scratch("mirtle");
    ASSERT_TRUE(scratch.ok());
    const std::string temporary = scratch.file("tmp"), work = scratch.file("work");
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    ASSERT_TRUE(velmor_testing::write_file(work + "/gzipcomp.tmp", std::string("a user's file")));
    const std::string source = make_case(scratch, "u8");
    velmor_testing::RunOptions options;
    options.cwd = work;
    options.env = {"TMPDIR=" + temporary};
    RunResult run = convert({"code", kGzipUid, source, scratch.file("coded.dcm")}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    run = convert({"decode", scratch.file("coded.dcm"), scratch.file("back.dcm")}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(names_in(temporary).empty());
    EXPECT_EQ(names_in(work), std::vector<std::string>{"gzipcomp.tmp"});
    EXPECT_EQ(velmor_testing::read_file(work + "/gzipcomp.tmp"), "a user's file");
}

// Without a usable TMPDIR, coding and decoding fail with a message.
TEST(GzipFiles, UnusableTemporaryDirectoryFailsTheRun) { codec_runs::expect_unusable_tmpdir_fails(kGzipUid, "gzip codec: "); }

// Eight runs at once in one working directory each code and decode their
// own frames.
TEST(GzipFiles, ParallelRunsInOneDirectoryDoNotMix) { codec_runs::expect_parallel_runs_do_not_mix(kGzipUid); }

// Operations on a handle whose private record was never made fail instead
// of reading through a null record.
TEST(GzipProtocol, DecoderWithoutItsPrivateRecordFails) {
    ScratchDir scratch("mirtle");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, "u8");
    const std::string coded = scratch.file("coded.dcm");
    ASSERT_EQ(convert({"code", kGzipUid, source, coded}).status, 0);

    velmor_testing::ScopedEnv definitions("VELMOR_DEF_PATH", velmor_testing::definition_dir());
    AppData app{};
    init_AppData(&app, "gzip_test", "1", nullptr);
    InitTagDef(&app, 0);
    CodecMap map;
    initCodecMap(&map);
    ASSERT_EQ(loadCodecMap(&map), 0);
    const char *names[] = {"gzip"};
    ASSERT_EQ(init_DynamicCodecLibraries(&app, &map, names, nullptr, 1, nullptr), 0);
    freeCodecMap(&map);
    IOObject io;
    init_IOObject(&io);
    ASSERT_EQ(DO_importObjectFromFile(&app, coded.c_str(), &io), 0);
    DicomElement element{};
    element.group = 0x7FE0;
    element.element = 0x0010;
    DOU_defXVRTypeByTags(&app, 0x7FE0, 0x0010, &element.vr);
    ASSERT_EQ(DO_searchForElement(io.object, &element), 0);
    KernelPrivate *handle = nullptr;
    ASSERT_EQ(init_kernelprivate(&handle, &app, &io, static_cast<PixelDataDescriptor *>(element.value)), 0);
    ASSERT_NE(handle->codec, nullptr);
    FrameBuffer *frame = nullptr;
    EXPECT_NE(GetDecodedFrame(handle, &frame, 1), 0);
    // With its record the same frame decodes.
    ASSERT_EQ(handle->codec->initPrivate(handle, &handle->descriptor->image), 0);
    EXPECT_EQ(GetDecodedFrame(handle, &frame, 1), 0);
    handle->codec->freePrivate(handle);
    done_kernelprivate(&handle);
    D_Free(&element);
    DO_closeObject(&io);
    DoneTagDef(&app);
    done_AppData(&app);
}

}  // namespace
