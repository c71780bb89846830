// sivrek on one file: output names and formats, the refusals of files that
// hold no picture it can make, and the safety of the output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "test_images.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using namespace velmor_testing;
using namespace sivrek_test;

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    // -A lists dot files but leaves out . and .., so a hidden leftover would show in the
    // comparisons made with this list.
    const RunResult run = run_program("ls", {"-A", dir});
    for (const std::string &line : lines_of(run.out))
        if (!line.empty()) names.push_back(line);
    return names;
}

// Googletest builds a new fixture object for each test, so each one starts with its own scratch
// folder that holds just a.dcm. That image has 2 rows of 3 columns with the samples 40 to 45.
class SingleFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(write_file(dir.file("a.dcm"), image_bytes(grey8(2, 3, 40))));
    }
    ScratchDir dir{"sivrek_single"};
};

// The runs share one folder and build on each other: the listing at the end covers them all, so a
// file such as a.dcm.tiff from the unknown format would show there.
TEST_F(SingleFile, OutputNamesAndFormats) {
    VELMOR_SKIP_WITHOUT_PROGRAM("giftopnm");
    const std::string grey = {40, 41, 42, 43, 44, 45};
    RunResult run = run_sivrek({"-i" + dir.file("a.dcm")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decoded(dir.file("a.dcm.gif")), pgm(3, 2, grey));
    // decoded() returns giftopnm's PGM, which no longer tells the GIF version, so the signature is
    // read from the file itself.
    EXPECT_EQ(read_file(dir.file("a.dcm.gif")).substr(0, 6), "GIF87a");

    run = run_sivrek({"-ftiff", "-i" + dir.file("a.dcm")});  // unknown: stays gif
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    run = run_sivrek({"-fpng", "-i" + dir.file("a.dcm")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("a.dcm.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const RunResult png = run_program("pngtopnm", {dir.file("a.dcm.png")});
    // The samples are compared only if pngtopnm succeeds; otherwise the signature is all that is
    // checked of the PNG.
    if (png.status == 0) {
        EXPECT_EQ(png.out, pgm(3, 2, grey));
    }

    run = run_sivrek({"-i" + dir.file("a.dcm"), "-o" + dir.file("b.gif"), "-s"});  // -s changes nothing
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("b.gif")), read_file(dir.file("a.dcm.gif")));
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"a.dcm", "a.dcm.gif", "a.dcm.png", "b.gif"}));
}

// A compressed syntax whose codec is a plug-in: the codec map names it and
// the loader loads it; the picture equals the one of the uncompressed file.
TEST_F(SingleFile, LosslessJpegThroughItsPlugIn) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmcjpeg");
    // The 1200 samples count up from 7 and wrap after 255, so the picture uses all 256 values.
    ASSERT_TRUE(write_file(dir.file("big.dcm"), image_bytes(grey8(40, 30, 7))));
    // +e1 selects lossless JPEG, so the decoded samples must equal the originals and the two GIF
    // files can be compared byte for byte.
    const RunResult coded = run_program("dcmcjpeg", {"+e1", dir.file("big.dcm"), dir.file("lossless.dcm")});
    ASSERT_EQ(coded.status, 0) << coded.err;
    RunResult run = run_sivrek({"-i" + dir.file("lossless.dcm"), "-o" + dir.file("lossless.gif")});
    ASSERT_EQ(run.status, 0) << run.err;
    run = run_sivrek({"-i" + dir.file("big.dcm"), "-o" + dir.file("big.gif")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("lossless.gif")), read_file(dir.file("big.gif")));
}

TEST_F(SingleFile, HelpAndVersionSucceed) {
    RunResult run = run_sivrek({"-h"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("  -# \tframe number\n"), std::string::npos);
    run = run_sivrek({"-V"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("sivrek"), std::string::npos);
    run = run_sivrek({});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Usage:"), std::string::npos);
}

// Each file gives a message naming it, a non-zero exit and no picture; the
// old picture stays and no temporary file is left.
TEST_F(SingleFile, FilesWithoutAPictureAreRefused) {
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::string> switches;
        const char *text;  // the tool's own text on the first line
    };
    // Each call starts from a fresh 2 by 3 image, so a change made for one case cannot reach
    // another. The captureless lambdas below convert to this plain function pointer.
    auto spec = [](void (*change)(ImageSpec &)) {
        ImageSpec s = grey8(2, 3);
        change(s);
        return image_bytes(s);
    };
    const std::string good = image_bytes(grey8(2, 3));
    // The sizes follow from six samples: at 12 bits they take 9 bytes, padded to 10, and RGB needs
    // 18. Frames count from 0, so -#2 is a valid number for three frames, but the six bytes hold
    // only the first. Cutting 3 bytes from the good file ends it inside the pixel data, its last
    // element. The large numbers catch a cut to 16 bits: 65536 would become 0, a frame that
    // exists, and 100000 would become 34464.
    const std::vector<Case> cases = {
        {"not DICOM", "just some text, no DICOM at all\n", {}, "Error in opening DICOM object."},
        {"no pixel data", spec([](ImageSpec &s) { s.has_pixel_data = false; }), {}, "Error in storing picture data."},
        {"empty pixel data", spec([](ImageSpec &s) { s.pixels.clear(); }), {}, "Error in storing picture data."},
        {"no rows", spec([](ImageSpec &s) { s.has_rows = false; }), {}, "Error in storing picture data."},
        {"rows 0", spec([](ImageSpec &s) { s.rows = 0; }), {}, "Error in storing picture data."},
        {"1 bit", spec([](ImageSpec &s) { s.bits_allocated = s.bits_stored = 1; s.high_bit = 0; }), {}, "Error in storing picture data."},
        {"12 bits", spec([](ImageSpec &s) { s.bits_allocated = s.bits_stored = 12; s.high_bit = 11; s.pixels.resize(10); }), {}, "Error in storing picture data."},
        {"RGB", spec([](ImageSpec &s) { s.samples_per_pixel = 3; s.photometric = "RGB"; s.pixels.resize(18); }), {}, "Error in storing picture data."},
        {"truncated", good.substr(0, good.size() - 3), {}, nullptr},
        {"short pixel data", spec([](ImageSpec &s) { s.pixels.resize(4); }), {}, "Error in storing picture data."},
        {"frame beyond the data", spec([](ImageSpec &s) { s.frames = "3"; }), {"-#2"}, "Error in storing picture data."},
        {"frame number", good, {"-#1"}, "Requested frame (no. 1) does not exist!"},
        {"frame number -1", good, {"-#-1"}, "Requested frame (no. -1) does not exist!"},
        {"frame number 65536", good, {"-#65536"}, "Requested frame (no. 65536) does not exist!"},
        {"frame number above 16 bits", good, {"-#100000"}, "Requested frame (no. 100000) does not exist!"},
        {"unknown syntax", spec([](ImageSpec &s) { s.transfer_syntax = "1.2.3.4.5.6"; }), {},
         "Unknown input transfer syntax UID: \"1.2.3.4.5.6\""},
    };
    for (const Case &c : cases) {
        // Each case has its own folder, so what one leaves behind cannot upset the listing of the
        // next.
        ScratchDir case_dir("sivrek_bad");
        ASSERT_TRUE(case_dir.ok());
        const std::string input = case_dir.file("in.dcm");
        ASSERT_TRUE(write_file(input, c.bytes));
        // With a picture already in place, the checks below notice an output that was overwritten,
        // emptied or removed.
        ASSERT_TRUE(write_file(case_dir.file("out.gif"), "old picture"));
        std::vector<std::string> arguments = {"-i" + input, "-o" + case_dir.file("out.gif")};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        const RunResult run = run_sivrek(arguments);
        EXPECT_NE(run.status, 0) << c.name;
        if (c.text) {
            // rfind with position 0 matches only at the start, and the added newline makes the
            // text the whole first line.
            EXPECT_EQ(run.err.rfind(std::string(c.text) + "\n", 0), 0u) << c.name << ": " << run.err;
        }
        EXPECT_NE(run.err.find(input), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(read_file(case_dir.file("out.gif")), "old picture") << c.name;
        EXPECT_EQ(names_in(case_dir.path()), (std::vector<std::string>{"in.dcm", "out.gif"})) << c.name;
    }
}

// Frame numbers are unsigned 16-bit numbers: every frame of an object of
// 40,000 frames can be chosen, the one past its end cannot.
TEST_F(SingleFile, EveryFrameOfALargeObjectCanBeChosen) {
    VELMOR_SKIP_WITHOUT_PROGRAM("giftopnm");
    // More than 32767, so the upper frame numbers do not fit a signed 16-bit number.
    constexpr unsigned kFrames = 40000;
    ImageSpec spec = grey8(1, 2);
    spec.frames = std::to_string(kFrames);
    spec.pixels.clear();
    // Both values stay within 0 to 250, the limits given by -m0:250, and the picture is expected
    // to hold them unchanged. Neighbouring frames differ: 32767 gives 137 and 207, 32768 gives 138
    // and 214.
    auto grey_of_frame = [](unsigned frame) {
        return std::string{char(frame % 251), char((frame * 7 + 1) % 251)};
    };
    for (unsigned frame = 0; frame < kFrames; ++frame) {
        const std::string grey = grey_of_frame(frame);
        spec.pixels.insert(spec.pixels.end(), grey.begin(), grey.end());
    }
    ASSERT_TRUE(write_file(dir.file("many.dcm"), image_bytes(spec)));
    for (const unsigned frame : {0u, 32767u, 32768u, 39999u}) {
        const std::string picture = dir.file("frame" + std::to_string(frame) + ".gif");
        const RunResult run =
            run_sivrek({"-i" + dir.file("many.dcm"), "-o" + picture, "-#" + std::to_string(frame), "-m0:250"});
        ASSERT_EQ(run.status, 0) << frame << ": " << run.err;
        EXPECT_EQ(decoded(picture), pgm(2, 1, grey_of_frame(frame))) << frame;
    }
    const RunResult past = run_sivrek({"-i" + dir.file("many.dcm"), "-o" + dir.file("past.gif"), "-#40000"});
    EXPECT_NE(past.status, 0);
    EXPECT_EQ(past.err.rfind("Requested frame (no. 40000) does not exist!\n", 0), 0u) << past.err;
    EXPECT_FALSE(file_exists(dir.file("past.gif")));
}

// The log is none of the files the run reads or writes: it is refused
// before it is made, naming both files, and every file stays as it was.
TEST_F(SingleFile, TheLogIsNeverAFileOfTheRun) {
    // alias leads back to the folder itself, so alias/a.dcm and a.dcm are one file under two
    // spellings.
    ASSERT_EQ(symlink(".", dir.file("alias").c_str()), 0);
    // new.gif and a.dcm.gif do not exist when their cases run, so those clashes must be recognised
    // before there is a file to look up.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::string refusal;
    } cases[] = {
        {"the input", {"-ia.dcm", "-lalias/a.dcm"}, "alias/a.dcm: is the input file a.dcm"},
        {"the output", {"-ia.dcm", "-oold.gif", "-lold.gif"}, "old.gif: is the output file old.gif"},
        {"the output spelt another way", {"-ia.dcm", "-onew.gif", "-l./new.gif"},
         "./new.gif: is the output file new.gif"},
        {"the picture named after the input", {"-ia.dcm", "-lalias/a.dcm.gif"},
         "alias/a.dcm.gif: is the output file a.dcm.gif"},
    };
    ASSERT_TRUE(write_file(dir.file("old.gif"), "old picture"));
    const std::string input = read_file(dir.file("a.dcm"));
    for (const auto &c : cases) {
        // The names in the cases are relative, so the run must start in the scratch folder.
        const RunResult run = run_sivrek(c.arguments, dir.path());
        EXPECT_NE(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "Error in parsing command line parameters.\n" + c.refusal +
                               "; the log is not written over it\n")
            << c.name;
        EXPECT_EQ(read_file(dir.file("a.dcm")), input) << c.name;
        EXPECT_EQ(read_file(dir.file("old.gif")), "old picture") << c.name;
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.dcm", "alias", "old.gif"})) << c.name;
    }
}

TEST_F(SingleFile, RunsThatCannotWriteEndNonZero) {
    const std::string input = dir.file("a.dcm");
    ASSERT_TRUE(write_file(dir.file("plain"), "a file, not a folder"));
    // A write through this link would land in the input, which is compared with its original bytes
    // at the end.
    ASSERT_EQ(symlink(input.c_str(), dir.file("link.gif").c_str()), 0);
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
    };
    // 65536 is the first size beyond 16 bits. plain is a regular file, so no path can lead through
    // it.
    for (const Case &c : std::vector<Case>{
             {"too wide", {"-i" + input, "-o" + dir.file("x.gif"), "-x70000"}},
             {"too high", {"-i" + input, "-o" + dir.file("x.gif"), "-y65536"}},
             {"missing folder", {"-i" + input, "-o" + dir.file("none/x.gif")}},
             {"folder is a file", {"-i" + input, "-o" + dir.file("plain/x.gif")}},
             {"output is a folder", {"-i" + input, "-o" + dir.path()}},
             {"output is the input", {"-i" + input, "-o" + input}},
             {"output links to the input", {"-i" + input, "-o" + dir.file("link.gif")}},
         }) {
        const RunResult run = run_sivrek(c.arguments);
        EXPECT_NE(run.status, 0) << c.name;
        EXPECT_FALSE(run.err.empty()) << c.name;
    }
    EXPECT_EQ(read_file(input), image_bytes(grey8(2, 3, 40)));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.dcm", "link.gif", "plain"}));
}

// The fixed name is taken by a link to another file: a run that opened it for writing would
// overwrite victim, and one that used it as its own temporary file would remove or rename the
// link. Both are checked.
TEST_F(SingleFile, AFileNamedLikeTheOldTemporaryFileIsNotFollowed) {
    ASSERT_TRUE(write_file(dir.file("victim"), "keep me"));
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("_velmor_.tmp").c_str()), 0);
    const RunResult run = run_sivrek({"-i" + dir.file("a.dcm"), "-o" + dir.file("p.gif")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("victim")), "keep me");
    // readlink adds no terminating NUL; the zeroed array and the byte held back supply it.
    char target[256] = {};
    ASSERT_GT(readlink(dir.file("_velmor_.tmp").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), dir.file("victim"));
    EXPECT_EQ(read_file(dir.file("p.gif")).substr(0, 6), "GIF87a");
}

TEST_F(SingleFile, ParallelRunsIntoOneFolderEachLeaveTheirPicture) {
    VELMOR_SKIP_WITHOUT_PROGRAM("giftopnm");
    constexpr int kRuns = 8;
    // The 256 samples of run k start at 3k and wrap after 255, so each run has a different picture
    // and a mix-up between runs would show.
    for (int k = 0; k < kRuns; ++k)
        ASSERT_TRUE(write_file(dir.file("in" + std::to_string(k) + ".dcm"),
                               image_bytes(grey8(16, 16, uint8_t(k * 3)))));
    std::vector<std::thread> runs;
    // Sized before the threads start: each thread assigns only its own element, so the vector
    // never reallocates under them and needs no lock.
    std::vector<RunResult> results(kRuns);
    // k is captured by value because the loop goes on changing it; results is captured by
    // reference and outlives the threads, which are joined below.
    for (int k = 0; k < kRuns; ++k)
        runs.emplace_back([&, k] {
            results[k] = run_sivrek({"-i" + dir.file("in" + std::to_string(k) + ".dcm"),
                                     "-o" + dir.file("p" + std::to_string(k) + ".gif")});
        });
    for (std::thread &run : runs) run.join();
    for (int k = 0; k < kRuns; ++k) {
        EXPECT_EQ(results[k].status, 0) << results[k].err;
        std::string grey;
        for (int i = 0; i < 256; ++i) grey += char(uint8_t(k * 3 + i));
        EXPECT_EQ(decoded(dir.file("p" + std::to_string(k) + ".gif")), pgm(16, 16, grey)) << k;
    }
    // a.dcm, eight inputs and eight pictures make 17 names; a temporary file left behind would
    // raise the count.
    EXPECT_EQ(names_in(dir.path()).size(), size_t(1 + 2 * kRuns));
}

}  // namespace
