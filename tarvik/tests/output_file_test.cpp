// Output files: written whole under a temporary name, then given the
// target's name; devices and symbolic links are written as named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_file.h"
#include "run_program.h"

namespace tarvik {
namespace {

using testing::read_file;
using testing::run_program;
using testing::ScratchDir;

// Drives OutputFile against real files in a scratch folder and checks what is on disk afterwards.
// This helper runs the full sequence of create, write and finish; when create fails it returns
// false without touching error, so only finish can supply a message. Tests that must stop before
// finish use the class directly.
bool write_text(const std::string &target, const std::string &text, std::string *error) {
    OutputFile file;
    if (!file.create(target)) return false;
    file.write(text.data(), text.size());
    return file.finish(error);
}

TEST(OutputFile, ReplacesRegularFilesKeepingTheirMode) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(write_text(dir.file("new.txt"), "one", &error)) << error;
    EXPECT_EQ(read_file(dir.file("new.txt")), "one");

    // Sets a mode between the two writes so the second has something to preserve. The later mask
    // 07777 drops the file type bits, leaving permissions to compare with 0640.
    ASSERT_EQ(chmod(dir.file("new.txt").c_str(), 0640), 0);
    ASSERT_TRUE(write_text(dir.file("new.txt"), "two", &error)) << error;
    EXPECT_EQ(read_file(dir.file("new.txt")), "two");
    struct stat info {};
    ASSERT_EQ(stat(dir.file("new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(OutputFile, WritesThroughSymbolicLinksAndDevices) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(write_text(dir.file("real.txt"), "old", &error));
    ASSERT_EQ(symlink(dir.file("real.txt").c_str(), dir.file("link.txt").c_str()), 0);
    ASSERT_TRUE(write_text(dir.file("link.txt"), "new", &error)) << error;
    struct stat info {};
    // lstat examines the link itself; stat would follow it to real.txt and S_ISLNK would be false
    // even with the link intact.
    ASSERT_EQ(lstat(dir.file("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    EXPECT_EQ(read_file(dir.file("real.txt")), "new");

    EXPECT_TRUE(write_text("/dev/null", "discarded", &error)) << error;
}

TEST(OutputFile, RefusesDirectoriesAndMissingFolders) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    // One object takes both attempts, so the second refusal follows a failed create.
    OutputFile file;
    EXPECT_FALSE(file.create(dir.file("folder")));
    EXPECT_FALSE(file.create(dir.file("missing/x.txt")));
    struct stat info {};
    EXPECT_EQ(stat(dir.file("folder").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(OutputFile, AbandonedFileLeavesNothing) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(write_text(dir.file("kept.txt"), "kept", &error));
    {
        // The inner block destroys the object before the checks, with seven bytes written and
        // finish never called.
        OutputFile file;
        ASSERT_TRUE(file.create(dir.file("kept.txt")));
        file.write("partial", 7);
    }  // never finished
    EXPECT_EQ(read_file(dir.file("kept.txt")), "kept");
    // The -A option is needed because ls otherwise hides names that start with a dot.
    auto listing = run_program("/bin/ls", {"-A", dir.path()});
    EXPECT_EQ(listing.out.find(".tmp-"), std::string::npos) << listing.out;
}

}  // namespace
}  // namespace tarvik
