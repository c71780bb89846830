// A run that SIGINT, SIGTERM or SIGHUP ends half-way leaves no temporary
// file: neither the one an output is written to before it takes the
// target's name, nor a codec's frame files in TMPDIR. The target stays as
// it was, and the process ends by the signal. Each case stops a real
// program (SIGSTOP) while such a file exists, sends the signal and lets it
// go on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor_testing/signal_while.h"

namespace {

using velmor_testing::names_in;
using velmor_testing::read_file;
using velmor_testing::ScratchDir;
using velmor_testing::write_file;

bool has_name_starting(const std::string &directory, const std::string &start) {
    for (const std::string &name : names_in(directory))
        if (name.rfind(start, 0) == 0) return true;
    return false;
}

// One program's run: made in a scratch folder with "in", "out" and "tmp"
// (its TMPDIR); `caught` says when it is in the state to signal it in.
struct WriterRun {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    std::function<bool()> caught;
};

struct InterruptCase {
    const char *name;
    int signal;
    // Makes the inputs in `scratch` and an old target in its "out"; the run.
    WriterRun (*prepare)(const ScratchDir &scratch);
    const char *old_target;  // in "out": it must stay as it was
};

void PrintTo(const InterruptCase &c, std::ostream *out) { *out << c.name; }

// quenby writing a 64 MiB DICOM file over an old one.
WriterRun quenby_large_output(const ScratchDir &scratch) {
    const std::string header =
        "!INTERFILE :=\n!name of data file := study.i33\n!type of data := Static\n"
        "!total number of images := 32\nimagedata byte order := BIGENDIAN\n!STATIC STUDY (General) :=\n"
        "number of images/energy window := 32\n!matrix size [1] := 1024\n!matrix size [2] := 1024\n"
        "!number format := unsigned integer\n!number of bytes per pixel := 2\n"
        "image duration (sec) := 10\n!END OF INTERFILE :=\n";
    std::string data(size_t(32) * 1024 * 1024 * 2, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 >> 3);
    EXPECT_TRUE(write_file(scratch.file("in/study.h33"), header));
    EXPECT_TRUE(write_file(scratch.file("in/study.i33"), data));
    const std::string out = scratch.file("out");
    return {QUENBY_PROGRAM,
            {"-i" + scratch.file("in/study.h33"), "-o" + out + "/qk.dcm"},
            {},
            [out] { return has_name_starting(out, ".qk.dcm."); }};
}

// sivrek's folder run, while its list file is still a temporary file.
WriterRun sivrek_folder_run(const ScratchDir &scratch) {
    const std::string sample = read_file(velmor_testing::source_dir() + "/samples/NM-MONO2-16-13x-heart.dcm");
    EXPECT_FALSE(sample.empty());
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(write_file(scratch.file("in/" + std::to_string(i) + ".dcm"), sample));
    const std::string out = scratch.file("out");
    return {SIVREK_PROGRAM,
            {"-I" + scratch.file("in"), "-O" + out},
            {},
            [out] { return has_name_starting(out, ".files.lst."); }};
}

// The lossless JPEG plug-in coding 150 frames, each through a private folder
// of frame files in TMPDIR.
WriterRun codec_frame_files(const ScratchDir &scratch) {
    const std::string source = scratch.file("in/many.dcm");
    const velmor_testing::RunResult made = velmor_testing::run_program(
        velmor_testing::python(),
        {velmor_testing::source_dir() + "/codec_protocol/tests/tools/codec_images.py", "make", "many_frames", source});
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string temporary = scratch.file("tmp");
    return {CODEC_CONVERT_PROGRAM,
            {"code", "1.2.840.10008.1.2.4.70", source, scratch.file("out/coded.dcm")},
            {"VELMOR_DEF_PATH=" + velmor_testing::definition_dir(), "TMPDIR=" + temporary},
            [temporary] { return has_name_starting(temporary, "velmor-codec."); }};
}

// The gzip plug-in coding a deflated file, whose data set is held inflated
// in a temporary file of TMPDIR while the run lasts.
WriterRun deflated_input(const ScratchDir &scratch) {
    const std::string images = velmor_testing::source_dir() + "/codec_protocol/tests/tools/codec_images.py";
    const std::string plain = scratch.file("many.dcm"), source = scratch.file("in/deflated.dcm");
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{images, "make", "many_frames", plain},
          std::vector<std::string>{images, "deflate", plain, source}}) {
        const velmor_testing::RunResult made = velmor_testing::run_program(velmor_testing::python(), arguments);
        EXPECT_EQ(made.status, 0) << made.err;
    }
    const std::string temporary = scratch.file("tmp");
    return {CODEC_CONVERT_PROGRAM,
            {"code", "6.6.6.6.6.6.6.6.6.1", source, scratch.file("out/coded.dcm"), "c=9"},
            {"VELMOR_DEF_PATH=" + velmor_testing::definition_dir(), "TMPDIR=" + temporary},
            [temporary] { return has_name_starting(temporary, "velmor_inflated_"); }};
}

class InterruptedRun : public testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedRun, LeavesNoTemporaryFile) {
    const InterruptCase &c = GetParam();
    ScratchDir scratch("interrupted");
    ASSERT_TRUE(scratch.ok());
    for (const char *folder : {"in", "out", "tmp"}) {
        ASSERT_EQ(::mkdir(scratch.file(folder).c_str(), 0755), 0);
    }
    const WriterRun run = c.prepare(scratch);
    if (c.old_target) {
        ASSERT_TRUE(write_file(scratch.file(std::string("out/") + c.old_target), "the old one\n"));
    }

    // A quick machine may finish a run before it is seen half-way: then the
    // run is made again.
    bool caught = false;
    velmor_testing::RunResult result;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        velmor_testing::RunOptions options;
        options.env = run.env;
        options.while_running = [&](pid_t program) {
            caught = velmor_testing::signal_while(program, run.caught, c.signal);
        };
        result = velmor_testing::run_program(run.program, run.arguments, options);
    }
    ASSERT_TRUE(caught) << "the run was never caught with its temporary file";
    EXPECT_EQ(result.signal, c.signal) << "status " << result.status << ": " << result.err;
    EXPECT_EQ(names_in(scratch.file("tmp")), std::vector<std::string>{});
    for (const std::string &name : names_in(scratch.file("out"))) {
        EXPECT_NE(name[0], '.') << name << " left behind";
        if (!c.old_target) {
            EXPECT_NE(name, "coded.dcm");
        }
    }
    if (c.old_target) {
        EXPECT_EQ(read_file(scratch.file(std::string("out/") + c.old_target)), "the old one\n");
    }
}

const InterruptCase INTERRUPT_CASES[] = {
    {"QuenbyTerminated", SIGTERM, quenby_large_output, "qk.dcm"},
    {"SivrekListInterrupted", SIGINT, sivrek_folder_run, "files.lst"},
    {"CodecFrameFilesHungUp", SIGHUP, codec_frame_files, nullptr},
    {"DeflatedInputTerminated", SIGTERM, deflated_input, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun, testing::ValuesIn(INTERRUPT_CASES),
                         [](const testing::TestParamInfo<InterruptCase> &info) { return std::string(info.param.name); });

}  // namespace
