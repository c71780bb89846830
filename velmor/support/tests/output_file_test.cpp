// The output facility's own promises, beyond the table of file kinds every
// writing tool runs (tests/output_cases): bytes, patches, copies and text in
// order; the preferred temporary name; claiming a name without replacing;
// gathering for devices and pipes; abandoning.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <set>
#include <string>

#include "output_target.h"
#include "velmor_support/output_file.h"
#include "velmor_support/same_file.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using velmor_support::OutputFile;
using velmor_support::OutputOptions;
using velmor_testing::file_exists;
using velmor_testing::read_file;
using velmor_testing::ScratchDir;
using velmor_testing::write_file;

// Collects the entries into a sorted set, so the order readdir gives them in does not matter and
// tests can compare whole folders. Hidden names are kept, which is how a leftover temporary file
// (its name starts with a dot) shows up. A folder that cannot be opened gives an empty set.
std::set<std::string> names_in(const std::string &directory) {
    std::set<std::string> names;
    DIR *dir = opendir(directory.c_str());
    if (!dir) return names;
    while (dirent *entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.insert(entry->d_name);
    closedir(dir);
    return names;
}

// Runs open, write and commit, stopping at the first that fails. The error is copied out before
// `file` goes out of scope; on success it is set to an empty text, so an earlier message never
// lingers. After a failure nothing is left beside the target, as commit and the destructor both
// drop the temporary file.
bool write_text(const std::string &target, const std::string &text, std::string *error,
                const OutputOptions &options = OutputOptions()) {
    OutputFile file;
    const bool ok = file.open(target, options) && file.write(text.data(), text.size()) && file.commit();
    *error = file.error();
    return ok;
}

TEST(OutputFile, BytesPatchesAndTextKeepTheirOrderAcrossTheBuffer) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // More than the buffer holds, so patches reach bytes already on disk and
    // bytes still buffered.
    std::string expected(3u << 20, '\0');
    // The pattern repeats every 26 bytes, which does not divide the 1 MiB buffer (1048576 % 26 is
    // 22), so a lost or swapped block changes the text instead of going unseen.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = char('a' + i % 26);
    OutputFile file;
    ASSERT_TRUE(file.open(dir.file("out.bin"))) << file.error();
    std::fprintf(file.stream(), "head %d\n", 42);
    // The line "head 42\n" is 8 bytes and still lies in the stdio buffer here. tell() flushes the
    // stream into the output first; without that it would report 0.
    EXPECT_EQ(file.tell(), 8u);
    // At 3 MiB this is longer than the output's buffer, so append() empties the buffer and writes
    // the bytes straight to the file. The head line must reach the file before them.
    ASSERT_TRUE(file.write(expected.data(), expected.size()));
    std::fputs("tail", file.stream());
    // patch() pushes out the stream's "tail" and the output's own buffer before it rewrites
    // anything. It uses pwrite, which leaves the file offset at the end, so later writes still
    // append.
    ASSERT_TRUE(file.patch(0, "HEAD", 4));
    // The 8 skips the head line, so this lands at index 2,000,000 of `expected`, where the same
    // replacement is made below.
    ASSERT_TRUE(file.patch(8 + 2'000'000, "XYZ", 3));
    // Patches do not move the end: 8 + 3145728 + 4 = 3145740, as before them.
    EXPECT_EQ(file.tell(), 8 + expected.size() + 4);
    EXPECT_FALSE(file_exists(dir.file("out.bin"))) << "the name is given only at commit";
    ASSERT_TRUE(file.commit()) << file.error();
    expected.replace(2'000'000, 3, "XYZ");
    EXPECT_TRUE(read_file(dir.file("out.bin")) == "HEAD 42\n" + expected + "tail");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.bin"});
}

TEST(OutputFile, PatchPastTheEndFailsTheWrite) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir.file("out.bin"), "old"));
    OutputFile file;
    ASSERT_TRUE(file.open(dir.file("out.bin")));
    ASSERT_TRUE(file.write("abc", 3));
    // Three bytes are written, so from position 2 only one can be rewritten, and two are asked
    // for. The failure sticks: commit() then refuses, removes the temporary file and leaves the
    // old one under its name.
    EXPECT_FALSE(file.patch(2, "xy", 2));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(read_file(dir.file("out.bin")), "old");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.bin"});
}

TEST(OutputFile, CopiesARangeOfAFileAndFailsWhenItEndsEarly) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::string source(10u << 20, '\0');  // more than one mapped window
    // 251 is a prime that does not divide the 1 MiB copy block, so a block copied twice or out of
    // order would not match.
    for (size_t i = 0; i < source.size(); ++i) source[i] = char(i * 7 % 251);
    ASSERT_TRUE(write_file(dir.file("source.bin"), source));
    const int fd = ::open(dir.file("source.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    OutputFile file;
    ASSERT_TRUE(file.open(dir.file("copy.bin")));
    // One byte ahead of the copy puts the copied bytes off a page boundary in the output. It also
    // sits in the buffer, so copy_from() has to flush it before writing to the file directly.
    ASSERT_TRUE(file.write("<", 1));
    // Leaves out the first 3 and the last 2 bytes of the source. The 10485755 bytes take at least
    // ten reads, as one read asks for at most 1 MiB.
    ASSERT_TRUE(file.copy_from(fd, 3, source.size() - 5));
    ASSERT_TRUE(file.write(">", 1));
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_TRUE(read_file(dir.file("copy.bin")) == "<" + source.substr(3, source.size() - 5) + ">");

    OutputFile short_copy;
    ASSERT_TRUE(short_copy.open(dir.file("copy.bin")));
    // Only 10 of the 20 bytes exist. The first read gets those 10, the next gets none, and that
    // counts as a failure, not as a shorter copy.
    EXPECT_FALSE(short_copy.copy_from(fd, source.size() - 10, 20));
    EXPECT_NE(short_copy.error().find("ended early"), std::string::npos) << short_copy.error();
    EXPECT_FALSE(short_copy.commit());
    // The size is that of the first copy, two marks plus the source less 5 bytes, so the failed
    // run has not touched the file.
    EXPECT_EQ(read_file(dir.file("copy.bin")).size(), source.size() - 3);
    ::close(fd);
}

TEST(OutputFile, AbandonedOrFailedWriteLeavesTheOldFileAndNoTemporary) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir.file("kept.txt"), "kept"));
    {
        OutputFile file;
        ASSERT_TRUE(file.open(dir.file("kept.txt")));
        ASSERT_TRUE(file.write("partial", 7));
        // The destructor has to clean up here: the 7 bytes are still buffered, and leaving the
        // block discards them and unlinks the temporary file.
        EXPECT_EQ(names_in(dir.path()).size(), 2u) << "the temporary file stands beside the target";
    }  // never committed
    {
        OutputFile file;
        ASSERT_TRUE(file.open(dir.file("kept.txt")));
        std::fputs("partial", file.stream());
        // The first failure is the one kept. The write below tries to flush the pending text,
        // which fails in turn, but fail() ignores a later message, so the caller still reads the
        // real cause.
        file.fail(dir.file("kept.txt") + ": the input ran out", EIO);
        EXPECT_FALSE(file.write("more", 4));
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), dir.file("kept.txt") + ": the input ran out");
    }
    EXPECT_EQ(read_file(dir.file("kept.txt")), "kept");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kept.txt"});
}

TEST(OutputFile, RefusesDirectoriesAndMissingFoldersNamingTheFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    OutputFile file;
    // One object serves all three refusals, since open() drops what came before and clears the old
    // error.
    EXPECT_FALSE(file.open(dir.file("folder")));
    EXPECT_EQ(file.error(), dir.file("folder") + ": is a directory");
    EXPECT_EQ(file.error_number(), EISDIR);
    // A missing name is normally one to be made, so this gets as far as creating the temporary
    // file, which fails for want of the folder. Only the start of the message is compared, as the
    // rest holds the system's own text.
    EXPECT_FALSE(file.open(dir.file("missing/x.txt")));
    EXPECT_EQ(file.error().rfind(dir.file("missing/x.txt") + ": ", 0), 0u) << file.error();
    EXPECT_FALSE(file.open(""));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"folder"});
}

TEST(OutputFile, PreferredTemporaryNameOnlyWhenNothingHoldsIt) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    OutputOptions options;
    options.preferred_temporary_name = "_mg.acr";

    OutputFile free_name;
    ASSERT_TRUE(free_name.open(dir.file("img.acr"), options));
    EXPECT_EQ(free_name.temporary_path(), dir.file("_mg.acr"));
    // The commit renames "_mg.acr" to "img.acr", which frees the preferred name for the holders
    // tried next.
    ASSERT_TRUE(free_name.commit());

    // Whatever holds the name (a file, a link, a directory) is left alone and
    // a fresh name serves.
    ASSERT_TRUE(write_file(dir.file("victim"), "victim"));
    // The preferred name is opened with O_CREAT and O_EXCL, which fails for each of these, a
    // symbolic link included. The link points at "victim", so following it would show as changed
    // contents there.
    const std::vector<std::string> holders = {"file", "link", "directory"};
    for (const std::string &holder : holders) {
        SCOPED_TRACE(holder);
        const std::string name = dir.file("_mg.acr");
        const bool made = holder == "file"   ? write_file(name, "unrelated")
                          : holder == "link" ? symlink("victim", name.c_str()) == 0
                                             : mkdir(name.c_str(), 0755) == 0;
        ASSERT_TRUE(made);
        std::string error;
        ASSERT_TRUE(write_text(dir.file("img.acr"), holder, &error, options)) << error;
        EXPECT_EQ(read_file(dir.file("img.acr")), holder);
        EXPECT_EQ(read_file(dir.file("victim")), "victim");
        if (holder == "file") {
            EXPECT_EQ(read_file(name), "unrelated");
        }
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"_mg.acr", "img.acr", "victim"}));
        // Clears the name for the next holder; a directory needs rmdir, while unlink takes the
        // file and the link itself.
        ASSERT_EQ(holder == "directory" ? rmdir(name.c_str()) : unlink(name.c_str()), 0);
    }
}

TEST(OutputFile, ClaimingANameNeverReplacesWhatHoldsIt) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir.file("00000007.gif"), "taken"));
    ASSERT_EQ(symlink("nowhere", dir.file("00000008.gif").c_str()), 0);

    OutputFile file;
    // Opened without new_name_only, an existing file is accepted as one to replace; the refusal
    // comes only when the name is claimed.
    ASSERT_TRUE(file.open(dir.file("00000007.gif")));
    ASSERT_TRUE(file.write("picture", 7));
    EXPECT_FALSE(file.commit_without_replacing());
    EXPECT_EQ(file.error_number(), EEXIST);
    EXPECT_EQ(file.error(), dir.file("00000007.gif") + ": already exists");
    // A taken name keeps the finished temporary file, so the same bytes can be offered under
    // another name without writing them again. Each new try first clears the "already exists"
    // error. Any other failure abandons the output.
    EXPECT_FALSE(file.commit_without_replacing(dir.file("00000008.gif"))) << "a dangling link holds a name";
    ASSERT_TRUE(file.commit_without_replacing(dir.file("00000009.gif"))) << file.error();
    EXPECT_EQ(read_file(dir.file("00000007.gif")), "taken");
    EXPECT_EQ(read_file(dir.file("00000009.gif")), "picture");
    EXPECT_FALSE(file_exists(dir.file("nowhere")));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"00000007.gif", "00000008.gif", "00000009.gif"}));

    // Opened for a new name only, an existing one is refused before any byte.
    OutputOptions new_only;
    new_only.new_name_only = true;
    OutputFile claim;
    // With new_name_only the check is lstat, which sees the link itself. stat would follow it to
    // nothing and take the name for free.
    EXPECT_FALSE(claim.open(dir.file("00000008.gif"), new_only));
    EXPECT_EQ(claim.error_number(), EEXIST);
    std::string error;
    // The plain commit() in write_text also refuses to replace here, because new_name_only sends
    // it to commit_without_replacing().
    ASSERT_TRUE(write_text(dir.file("00000010.gif"), "ten", &error, new_only)) << error;
    EXPECT_EQ(read_file(dir.file("00000010.gif")), "ten");
}

TEST(OutputFile, NewFilesGetTheUmaskModeAndReplacementsKeepTheOldMode) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The umask belongs to the whole process, so it is put back before any ASSERT can leave the
    // test; that is why the write in between is only an EXPECT. The expected mode is 0666 & ~027 =
    // 0640.
    const mode_t old_mask = umask(027);
    std::string error;
    EXPECT_TRUE(write_text(dir.file("new.txt"), "one", &error)) << error;
    umask(old_mask);
    struct stat info {};
    ASSERT_EQ(stat(dir.file("new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A mode that differs from the 0640 above shows that the replacement takes its bits from the
    // old file, although it is a new inode renamed into place.
    ASSERT_EQ(chmod(dir.file("new.txt").c_str(), 0600), 0);
    EXPECT_TRUE(write_text(dir.file("new.txt"), "two", &error)) << error;
    ASSERT_EQ(stat(dir.file("new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(dir.file("new.txt")), "two");
}

// Reads a pipe to its end in another thread, as the program at its other end would.
std::future<std::string> read_pipe(const std::string &path) {
    // Opening a pipe blocks until its other end is opened too, so reader and writer need separate
    // threads. The path is captured by value because the thread can outlast the caller's string.
    // The loop ends once the last writer has closed the pipe.
    return std::async(std::launch::async, [path] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::string bytes;
        char block[4096];
        for (ssize_t got; fd >= 0 && (got = ::read(fd, block, sizeof block)) > 0;)
            bytes.append(block, size_t(got));
        if (fd >= 0) ::close(fd);
        return bytes;
    });
}

TEST(OutputFile, PipesAreWrittenInPlaceAndPatchedOnlyWhenGathered) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);

    // Gathered: the patched bytes go out whole at commit.
    std::future<std::string> received = read_pipe(dir.file("pipe"));
    OutputOptions patchable;
    patchable.patchable = true;
    OutputFile gathered;
    ASSERT_TRUE(gathered.open(dir.file("pipe"), patchable)) << gathered.error();
    EXPECT_TRUE(gathered.in_place());
    ASSERT_TRUE(gathered.write("length ????", 11));
    // "length " is 7 bytes, so the patch replaces the four question marks. It is made in a scratch
    // file; the pipe has received nothing yet.
    ASSERT_TRUE(gathered.patch(7, "0011", 4));
    ASSERT_TRUE(gathered.commit()) << gathered.error();
    // get() returns only because commit() closes the pipe after sending the gathered bytes, which
    // ends the reader's loop.
    EXPECT_EQ(received.get(), "length 0011");

    // Streamed: a patch cannot reach bytes already sent.
    received = read_pipe(dir.file("pipe"));
    OutputFile streamed;
    ASSERT_TRUE(streamed.open(dir.file("pipe"))) << streamed.error();
    ASSERT_TRUE(streamed.write("abc", 3));
    // patch() flushes first, so "abc" has already gone into the pipe when the rewrite is refused
    // with ESPIPE.
    EXPECT_FALSE(streamed.patch(0, "x", 1));
    EXPECT_EQ(streamed.error_number(), ESPIPE);
    // The failed commit also closes the pipe. Without that the reader would wait for more and the
    // get() below would not return.
    EXPECT_FALSE(streamed.commit());
    received.get();

    struct stat info {};
    ASSERT_EQ(lstat(dir.file("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"pipe"});
}

TEST(OutputFile, WritesTheStreamsOfProcInPlace) {
    // "-o /dev/stdout" names the descriptor's pipe through links of /proc,
    // which lead to no path: the pipe is written as it is.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    OutputFile file;
    // The output opens the pipe anew through this name and closes only its own descriptor at
    // commit; `ends[1]` remains the test's to close.
    ASSERT_TRUE(file.open("/proc/self/fd/" + std::to_string(ends[1]))) << file.error();
    EXPECT_TRUE(file.in_place());
    // These 16 bytes fit in the pipe's own buffer, so writing and then reading in one thread does
    // not block.
    ASSERT_TRUE(file.write("through the pipe", 16));
    ASSERT_TRUE(file.commit()) << file.error();
    ::close(ends[1]);
    char bytes[32] = {};
    EXPECT_EQ(::read(ends[0], bytes, sizeof bytes), 16);
    EXPECT_STREQ(bytes, "through the pipe");
    ::close(ends[0]);
}

TEST(OutputFile, KnowsTheFileItReplacesThroughLinks) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir.file("source.dcm"), "pixels"));
    ASSERT_EQ(symlink("source.dcm", dir.file("link.dcm").c_str()), 0);
    OutputFile file;
    ASSERT_TRUE(file.open(dir.file("link.dcm")));
    // The link's text is relative and is joined to the folder the link lies in, giving the path
    // that the rename would replace.
    EXPECT_EQ(file.path(), dir.file("source.dcm"));
    EXPECT_TRUE(file.replaces_existing());
    EXPECT_TRUE(file.is_original_target(dir.file("source.dcm")));
    EXPECT_TRUE(file.is_original_target(dir.file("link.dcm")));
    // A name that cannot be examined is never the original target; "other.dcm" does not exist.
    EXPECT_FALSE(file.is_original_target(dir.file("other.dcm")));
}

TEST(OutputFile, WritesThroughSymbolicLinksToTheFileTheyName) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(dir.file("real/old.txt"), "old"));
    ASSERT_EQ(symlink("real/old.txt", dir.file("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("link.txt", dir.file("chain.txt").c_str()), 0);
    ASSERT_EQ(symlink("real/new.txt", dir.file("dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink("loop.txt", dir.file("loop.txt").c_str()), 0);
    std::string error;
    // The temporary file is made in "real", beside the file finally reached, and renamed there.
    // Renaming onto "chain.txt" would have replaced the link itself.
    ASSERT_TRUE(write_text(dir.file("chain.txt"), "through two links", &error)) << error;
    EXPECT_EQ(read_file(dir.file("real/old.txt")), "through two links");
    ASSERT_TRUE(write_text(dir.file("dangling.txt"), "made", &error)) << error;
    EXPECT_EQ(read_file(dir.file("real/new.txt")), "made");
    for (const char *link : {"link.txt", "chain.txt", "dangling.txt"}) {
        struct stat info {};
        ASSERT_EQ(lstat(dir.file(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link << " stays a link";
    }
    // The loop already fails the first stat() in open(), before links are followed by hand, so the
    // message is just the name and the system's text.
    EXPECT_FALSE(write_text(dir.file("loop.txt"), "x", &error));
    EXPECT_EQ(error, dir.file("loop.txt") + ": " + std::strerror(ELOOP));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"chain.txt", "dangling.txt", "link.txt",
                                                            "loop.txt", "real"}));
    EXPECT_EQ(names_in(dir.file("real")), (std::set<std::string>{"new.txt", "old.txt"}));
}

TEST(OutputFile, TemporaryNamesFitTheFileSystem) {
    // The limit is 255 bytes for the file name alone; the directory does not count. A base of 247
    // fits exactly (1 dot + 247 + 7 for the suffix = 255), while one of 255 would make 263 and is
    // cut to 247.
    struct Case {
        std::string directory, base, expected;
    } cases[] = {
        {"dir", "study.hdr", "dir/.study.hdr.XXXXXX"},
        {".", "study.img", "./.study.img.XXXXXX"},
        {"d", std::string(255, 'n'), "d/." + std::string(247, 'n') + ".XXXXXX"},
        {"a.b", std::string(247, 'n'), "a.b/." + std::string(247, 'n') + ".XXXXXX"},
        {"a.b", std::string(246, 'n'), "a.b/." + std::string(246, 'n') + ".XXXXXX"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(velmor_support::temporary_template(c.directory, c.base), c.expected) << c.base.size();
}

TEST(SameFile, FollowsLinksAndComparesDeviceAndInode) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir.file("a"), "a"));
    // Has the same contents as "a" but is a file of its own, so equal bytes must not count as the
    // same file.
    ASSERT_TRUE(write_file(dir.file("b"), "a"));
    ASSERT_EQ(symlink("a", dir.file("link").c_str()), 0);
    ASSERT_EQ(link(dir.file("a").c_str(), dir.file("hard").c_str()), 0);
    using velmor_support::same_file;
    EXPECT_TRUE(same_file(dir.file("a"), dir.file("link")));
    EXPECT_TRUE(same_file(dir.file("hard"), dir.file("link")));
    EXPECT_TRUE(same_file(dir.file("a"), dir.path() + "/./a"));
    EXPECT_FALSE(same_file(dir.file("a"), dir.file("b")));
    // An existing file has an empty last component in its identity and a missing one does not, so
    // the two can never be equal.
    EXPECT_FALSE(same_file(dir.file("a"), dir.file("missing")));
    EXPECT_TRUE(same_file(dir.file("missing"), dir.file("missing")));
}

// A name not made yet is the folder it would be made in and its last
// component, links followed: no text comparison.
TEST(SameFile, NamesNotMadeYetCompareByFolderAndLastComponent) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(".", dir.file("alias").c_str()), 0);
    ASSERT_EQ(symlink("x.dcm", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink("dangling", dir.file("chain").c_str()), 0);
    ASSERT_EQ(symlink("sub/x.dcm", dir.file("into_sub").c_str()), 0);
    // "x.dcm" is not made, so its identity comes from its folder; "alias" leads back to the same
    // folder, and a trailing slash is dropped. "sub" exists and is compared by its inode. With
    // "nowhere" even the folder is missing, so only the texts are compared and "nowhere/./x.dcm"
    // counts as different.
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {dir.file("x.dcm"), dir.path() + "/./x.dcm", true},
        {dir.file("x.dcm"), dir.file("alias/x.dcm"), true},
        {dir.file("x.dcm"), dir.file("alias/alias/./x.dcm"), true},
        {dir.file("x.dcm"), dir.file("sub/../x.dcm"), true},
        {dir.file("x.dcm"), dir.file("sub/x.dcm"), false},
        {dir.file("x.dcm"), dir.file("x.dcm/"), true},
        {dir.file("x.dcm"), dir.file("dangling"), true},
        {dir.file("x.dcm"), dir.file("chain"), true},
        {dir.file("sub/x.dcm"), dir.file("into_sub"), true},
        {dir.file("x.dcm"), dir.file("y.dcm"), false},
        {dir.file("sub"), dir.file("sub/"), true},
        {dir.file("nowhere/x.dcm"), dir.file("nowhere/x.dcm"), true},
        {dir.file("nowhere/x.dcm"), dir.file("nowhere/./x.dcm"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(velmor_support::same_file(c.first, c.second), c.same) << c.first << " " << c.second;
    // A name relative to the working folder, against its absolute spelling.
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    // The working folder is shared by the whole process. The checks up to the chdir back are
    // EXPECTs, so a failing one does not leave later tests in this folder.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_TRUE(velmor_support::same_file("./x.dcm", dir.file("alias/x.dcm")));
    EXPECT_TRUE(velmor_support::same_file("x.dcm", "sub/../x.dcm"));
    EXPECT_FALSE(velmor_support::same_file("x.dcm", "sub/x.dcm"));
    ASSERT_EQ(chdir(here), 0);
}

TEST(SameFile, FindsTheFileOfARunThatANameLeadsTo) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file(dir.file("in.dcm"), "in"));
    ASSERT_EQ(symlink(".", dir.file("alias").c_str()), 0);
    const std::vector<velmor_support::RunFile> files = {
        {"input file", dir.file("in.dcm")}, {"output file", ""}, {"log file", dir.file("run.log")}};
    using velmor_support::find_same_file;
    // The result points into `files` itself, so it is compared by address and holds only while the
    // vector is unchanged.
    EXPECT_EQ(find_same_file(dir.file("alias/in.dcm"), files), &files[0]);
    // The log is not made yet and is still found, by its folder and last component.
    EXPECT_EQ(find_same_file(dir.file("./run.log"), files), &files[2]);
    EXPECT_EQ(find_same_file(dir.file("out.dcm"), files), nullptr);
    // An empty name has no identity and is compared as text. It would equal the empty "output
    // file" entry if find_same_file() did not pass over entries without a name.
    EXPECT_EQ(find_same_file("", files), nullptr) << "a role without a file is none";
}

}  // namespace
