// How a run ends when its output files cannot be made or written, and names
// as long as the file system allows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "run_program.h"

namespace tarvik {
namespace {

using testing::file_exists;
using testing::run_program;
using testing::fixture;
using testing::read_file;
using testing::run_tarvik;
using testing::ScratchDir;

// Failures of the output files: the run ends with 255 after its message, and
// the other output file is still written.
TEST(RunOutcome, OutputFileFailures) {
    ScratchDir dir;
    // The header's name leads to a device that takes no bytes.
    ASSERT_EQ(symlink("/dev/full", dir.file("full.hdr").c_str()), 0);
    // A directory stands where the image data file should go.
    ASSERT_EQ(mkdir(dir.file("taken.img").c_str(), 0755), 0);
    struct Case {
        const char *header;
        std::string err;
        const char *other_output;
    } cases[] = {
        {"full.hdr",
         "Error: Could not write output header file " + dir.file("full.hdr") +
             ": No space left on device\n",
         "full.img"},
        {"taken.hdr", "Could not create output image file.\nProgram exit.\n", "taken.hdr"},
    };
    for (const Case &c : cases) {
        auto r = run_tarvik({"-i", fixture("static_ile.dcm"), "-o", dir.file(c.header)});
        EXPECT_EQ(r.status, 255) << c.header;
        EXPECT_EQ(r.err, c.err) << c.header;
        EXPECT_TRUE(file_exists(dir.file(c.other_output))) << c.header;
    }
}

// A run that fails (a study that is not NM, pixel data no codec decodes)
// never replaces the files of an earlier good run; where there were none,
// the header and the image data file it got as far as are written.
TEST(RunOutcome, FailedRunKeepsEarlierOutputs) {
    const std::string failing[] = {"static_rle.dcm", "other_sop_class.dcm", "header_type0.dcm"};
    for (const std::string &input : failing) {
        ScratchDir dir;
        auto fresh = run_tarvik({"-i", fixture(input), "-o", dir.file("fresh.hdr")});
        EXPECT_EQ(fresh.status, 255) << input;
        EXPECT_NE(read_file(dir.file("fresh.hdr")).find("!INTERFILE := "), std::string::npos) << input;
        EXPECT_TRUE(file_exists(dir.file("fresh.img"))) << input;

        auto good = run_tarvik({"-i", fixture("static_ile.dcm"), "-o", dir.file("out.hdr")});
        ASSERT_EQ(good.status, 0) << good.err;
        const std::string header = read_file(dir.file("out.hdr"));
        const std::string image = read_file(dir.file("out.img"));
        ASSERT_FALSE(image.empty());
        auto failed = run_tarvik({"-i", fixture(input), "-o", dir.file("out.hdr")});
        EXPECT_EQ(failed.status, 255) << input;
        EXPECT_TRUE(read_file(dir.file("out.hdr")) == header) << input;
        EXPECT_TRUE(read_file(dir.file("out.img")) == image) << input;
        EXPECT_NE(failed.err.find(dir.file("out.hdr") + ": left as it was, since the run failed\n" +
                                  dir.file("out.img") + ": left as it was, since the run failed\n"),
                  std::string::npos)
            << failed.err;
    }
}

// A file name of 255 bytes is a name like any other: the header and the
// image data file get it, and no temporary file is left behind.
TEST(RunOutcome, LongestFileNames) {
    ScratchDir dir;
    const std::string stem(251, 's');
    auto r = run_tarvik({"-i", fixture("static_ile.dcm"), "-o", dir.file(stem + ".hdr")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read_file(dir.file(stem + ".hdr")).find("!name of data file := " + stem + ".img\n"),
              std::string::npos);
    EXPECT_TRUE(file_exists(dir.file(stem + ".img")));
    auto listing = run_program("/bin/ls", {"-A", dir.path()});
    EXPECT_EQ(listing.out, stem + ".hdr\n" + stem + ".img\n");
}

}  // namespace
}  // namespace tarvik
