// The scratch directory: made under TMPDIR, removed whole even when a test
// left it read-only, and nothing outside it is ever touched.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmor_testing/files.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"

using namespace velmor_testing;

TEST(ScratchDir, IsMadeUnderTmpdirWithItsPrefix) {
    ScratchDir outer;
    ASSERT_TRUE(outer.ok());
    // Set after outer exists, so just the inner directory is made beneath it. Destruction runs in
    // reverse, restoring TMPDIR before outer is removed.
    ScopedEnv tmpdir("TMPDIR", outer.path());
    std::string made;
    {
        ScratchDir inner("kit_probe");
        ASSERT_TRUE(inner.ok());
        made = inner.path();
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        EXPECT_EQ(made.rfind(outer.path() + "/kit_probe_", 0), 0u) << made;
        EXPECT_TRUE(write_file(inner.file("a"), "x"));
    }
    EXPECT_FALSE(file_exists(made));
}

TEST(ScratchDir, RemovesReadOnlyFoldersAndFilesLeftByATest) {
    std::string made;
    {
        ScratchDir scratch;
        ASSERT_TRUE(scratch.ok());
        made = scratch.path();
        // Folders start at 0700 so that they can be filled. Permissions are then taken away from
        // the inside outwards, because an ordinary user cannot reach anything below "locked" once
        // its mode is 0.
        ASSERT_EQ(::mkdir(scratch.file("locked").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(scratch.file("locked/deeper").c_str(), 0700), 0);
        ASSERT_TRUE(write_file(scratch.file("locked/deeper/file"), "x"));
        ASSERT_TRUE(write_file(scratch.file("readonly"), "x"));
        ::chmod(scratch.file("readonly").c_str(), 0400);
        ::chmod(scratch.file("locked/deeper").c_str(), 0500);
        ::chmod(scratch.file("locked").c_str(), 0);
        ::chmod(scratch.path().c_str(), 0500);
    }
    EXPECT_FALSE(file_exists(made));
}

TEST(ScratchDir, NeverFollowsLinksOutOfItself) {
    ScratchDir outside;
    ASSERT_TRUE(outside.ok());
    // A cleanup that makes folders writable before emptying them would change this 0500 if it went
    // through dir_link.
    ASSERT_EQ(::mkdir(outside.file("kept").c_str(), 0500), 0);
    ASSERT_TRUE(write_file(outside.file("kept.txt"), "keep"));
    {
        ScratchDir scratch;
        ASSERT_TRUE(scratch.ok());
        ASSERT_EQ(::symlink(outside.file("kept").c_str(), scratch.file("dir_link").c_str()), 0);
        ASSERT_EQ(::symlink(outside.file("kept.txt").c_str(), scratch.file("file_link").c_str()), 0);
    }
    EXPECT_EQ(read_file(outside.file("kept.txt")), "keep");
    struct stat info {};
    ASSERT_EQ(::stat(outside.file("kept").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0500u) << "the mode of a folder outside was changed";
}

TEST(ScratchDir, WithoutATemporaryDirectoryMakesAndRemovesNothing) {
    ScratchDir outer;
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE(write_file(outer.file("bystander"), "x"));
    {
        ScopedEnv tmpdir("TMPDIR", outer.file("missing"));
        // These are static because the statement given to EXPECT_NONFATAL_FAILURE cannot refer to
        // local non-static variables.
        static bool made;
        static std::string path;
        // The constructor has to report a nonfatal failure containing this text; the macro absorbs
        // it, so this test still passes.
        EXPECT_NONFATAL_FAILURE(
            {
                ScratchDir failed;
                made = failed.ok();
                path = failed.path();
            },
            "cannot make a scratch directory");
        EXPECT_FALSE(made);
        EXPECT_EQ(path, "");
    }
    // The failed object has been destroyed by now, and its empty path must not have led to
    // removing anything nearby.
    EXPECT_TRUE(file_exists(outer.file("bystander")));
    EXPECT_TRUE(file_exists(outer.path()));
}

TEST(ScratchDir, MovedDirectoryIsRemovedOnce) {
    std::string made;
    {
        ScratchDir first;
        ASSERT_TRUE(first.ok());
        made = first.path();
        ScratchDir second(std::move(first));
        EXPECT_FALSE(first.ok());
        EXPECT_EQ(second.path(), made);
        // Checked while both objects live: the move itself must leave the directory in place, and
        // the end of the block then removes it.
        EXPECT_TRUE(file_exists(made));
    }
    EXPECT_FALSE(file_exists(made));
}

TEST(ScratchFile, HoldsItsBytesUntilItGoes) {
    std::string path;
    {
        ScratchFile file("in.dcm", std::vector<uint8_t>{'D', 0, 'M'});
        path = file.path();
        // "/in.dcm" is seven characters, so the file keeps exactly the name it was given.
        EXPECT_EQ(path.substr(path.size() - 7), "/in.dcm");
        EXPECT_EQ(read_file(path), std::string("D\0M", 3));
    }
    EXPECT_FALSE(file_exists(path));
    // The folder that held the file must go too, not just the file.
    EXPECT_FALSE(file_exists(path.substr(0, path.rfind('/'))));
}
