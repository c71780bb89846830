// How a run ends when its output files cannot be made or written, and names
// as long as the file system allows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "output_file.h"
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
    EXPECT_EQ(listing.out.find(".tmp-"), std::string::npos) << listing.out;
}

TEST(RunOutcome, TemporaryNamesFitTheFileSystem) {
    struct Case {
        std::string target, expected;
    } cases[] = {
        {"dir/study.hdr", "dir/study.hdr.tmp-XXXXXX"},
        {"study.img", "study.img.tmp-XXXXXX"},
        {"d/" + std::string(255, 'n'), "d/" + std::string(244, 'n') + ".tmp-XXXXXX"},
        {std::string(300, 'n'), std::string(244, 'n') + ".tmp-XXXXXX"},
        {"a.b/" + std::string(244, 'n'), "a.b/" + std::string(244, 'n') + ".tmp-XXXXXX"},
    };
    for (const Case &c : cases) {
        std::vector<char> name = temporary_name_for(c.target);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.back(), '\0');
        EXPECT_EQ(std::string(name.data()), c.expected) << c.target.size();
    }
}

}  // namespace
}  // namespace tarvik
