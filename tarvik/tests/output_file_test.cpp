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
using testing::ScratchDir;

bool write_text(const std::string &target, const std::string &text, std::string *error) {
    OutputFile file;
    if (!file.create(target)) return false;
    file.write(text.data(), text.size());
    return file.finish(error);
}

TEST(OutputFile, ReplacesRegularFilesKeepingTheirMode) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(write_text(dir / "new.txt", "one", &error)) << error;
    EXPECT_EQ(read_file(dir / "new.txt"), "one");

    ASSERT_EQ(chmod((dir / "new.txt").c_str(), 0640), 0);
    ASSERT_TRUE(write_text(dir / "new.txt", "two", &error)) << error;
    EXPECT_EQ(read_file(dir / "new.txt"), "two");
    struct stat info {};
    ASSERT_EQ(stat((dir / "new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(OutputFile, WritesThroughSymbolicLinksAndDevices) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(write_text(dir / "real.txt", "old", &error));
    ASSERT_EQ(symlink((dir / "real.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_TRUE(write_text(dir / "link.txt", "new", &error)) << error;
    struct stat info {};
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    EXPECT_EQ(read_file(dir / "real.txt"), "new");

    EXPECT_TRUE(write_text("/dev/null", "discarded", &error)) << error;
}

TEST(OutputFile, RefusesDirectoriesAndMissingFolders) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    OutputFile file;
    EXPECT_FALSE(file.create(dir / "folder"));
    EXPECT_FALSE(file.create(dir / "missing/x.txt"));
    struct stat info {};
    EXPECT_EQ(stat((dir / "folder").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(OutputFile, AbandonedFileLeavesNothing) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(write_text(dir / "kept.txt", "kept", &error));
    {
        OutputFile file;
        ASSERT_TRUE(file.create(dir / "kept.txt"));
        file.write("partial", 7);
    }  // never finished
    EXPECT_EQ(read_file(dir / "kept.txt"), "kept");
    auto listing = testing::run(dir, "/bin/ls", {"-A", dir.path()});
    EXPECT_EQ(listing.out.find(".tmp-"), std::string::npos) << listing.out;
}

}  // namespace
}  // namespace tarvik
