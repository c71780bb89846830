// File masks and the directory walk, on a temporary tree with names with and
// without dots, in mixed case, and with subdirectories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor1.h"

using velmor_testing::ScratchDir;
using velmor_testing::write_file;

namespace {

// Checks the directory walk, the joining of paths and the splitting of mask lists. A walk is state
// shared by the dir_ functions and not held by the caller: dir_open returns the first matching
// name, dir_next the following ones until null, and dir_getfiletype describes the entry returned
// last. Only one walk exists at a time, so a guard object closes it even when an assertion leaves
// a test early. Most name checks run on a fresh temporary tree and compare complete lists, which
// pins the order as well as the choice of names.
struct Tree {
    ScratchDir dir;
    Tree() {
        for (const char *name : {"a.dcm", "B.DCM", "noext", "c.gif", "D.GIF", "e.gif.gif", "f.gifx",
                                 "g.dcm.bak"}) {
            write_file(dir.file(name), "x");
        }
        std::filesystem::create_directory(dir.file("sub"));
        // A directory whose name looks like a file keeps the mask and the type filter apart:
        // "*.dcm" finds it with DIR_ANY but not with DIR_FILES.
        std::filesystem::create_directory(dir.file("Series.dcm"));
    }
};

// Declare it before the first dir_open. Closing a walk that found nothing, or one that is already
// closed, happens in these tests and has to be harmless.
struct Walk {
    ~Walk() { dir_close(); }
};

// The directory is taken by value because dir_open may shorten the text it is given, and the
// caller's string must stay as it was.
std::vector<std::string> walk_names(std::string directory, const char *mask, const char *excluded,
                                    int32_t type, std::vector<uint32_t> *attributes = nullptr) {
    Walk walk;
    std::vector<std::string> names;
    for (const char *name = dir_open(directory.data(), mask, excluded, type); name;
         name = dir_next()) {
        names.emplace_back(name);
        // The type belongs to the current entry, so it has to be read before the loop calls
        // dir_next.
        if (attributes) attributes->push_back(dir_getfiletype());
    }
    return names;
}

using Names = std::vector<std::string>;

struct WalkCase {
    const char *name;
    const char *mask;
    const char *excluded;
    int32_t type;
    Names expected;
};

class DirectoryWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(DirectoryWalk, SortedWantedEntries) {
    const WalkCase &c = GetParam();
    Tree tree;
    EXPECT_EQ(walk_names(tree.dir.path(), c.mask, c.excluded, c.type), c.expected);
}

// Names sort by character code, so upper case comes before lower case: "D.GIF" stands ahead of
// "a.dcm". The exclusion ignores case, as "D.GIF" goes with ".gif". "e.gif.gif" stays because its
// first ".gif" covers positions 1 to 4 of a name nine characters long, and "f.gifx" stays because
// an x follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryWalk,
    ::testing::Values(
        // "*.*" matches every name, with a dot or without.
        WalkCase{"AllFiles", "*.*", nullptr, DIR_FILES,
                 Names{"B.DCM", "D.GIF", "a.dcm", "c.gif", "e.gif.gif", "f.gifx", "g.dcm.bak",
                       "noext"}},
        WalkCase{"Star", "*", nullptr, DIR_FILES,
                 Names{"B.DCM", "D.GIF", "a.dcm", "c.gif", "e.gif.gif", "f.gifx", "g.dcm.bak",
                       "noext"}},
        WalkCase{"Directories", "*.*", nullptr, DIR_DIRECTORIES, Names{"Series.dcm", "sub"}},
        WalkCase{"Everything", "*.dcm", nullptr, DIR_ANY, Names{"B.DCM", "Series.dcm", "a.dcm"}},
        WalkCase{"MaskIgnoresCase", "*.DcM", nullptr, DIR_FILES, Names{"B.DCM", "a.dcm"}},
        WalkCase{"QuestionMark", "?.gif", nullptr, DIR_FILES, Names{"D.GIF", "c.gif"}},
        // The excluded suffix: its first occurrence must end the name.
        WalkCase{"Excluded", "*.*", ".gif", DIR_FILES,
                 Names{"B.DCM", "a.dcm", "e.gif.gif", "f.gifx", "g.dcm.bak", "noext"}},
        WalkCase{"NothingMatches", "*.img", nullptr, DIR_FILES, Names{}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DirectoryWalk, AttributesMarkDirectories) {
    Tree tree;
    std::vector<uint32_t> attributes;
    const Names names = walk_names(tree.dir.path(), "*.*", nullptr, DIR_ANY, &attributes);
    // Fatal on a mismatch, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(names.size(), attributes.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const bool is_directory = names[i] == "sub" || names[i] == "Series.dcm";
        EXPECT_EQ((attributes[i] & DIR_ATTRIBUTE_DIRECTORY) != 0, is_directory) << names[i];
    }
}

TEST(DirectoryWalk, OnlySubdirectories) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("one"));
    std::filesystem::create_directory(dir.file("two"));
    std::string path = dir.path();
    Walk walk;
    // Directories do not count as files, so this open finds nothing. The next one follows without
    // a dir_close and has to start afresh.
    EXPECT_EQ(dir_open(path.data(), "*.*", nullptr, DIR_FILES), nullptr);
    const char *first = dir_open(path.data(), "*.*", nullptr, DIR_ANY);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "one");
}

TEST(DirectoryWalk, SnapshotDoesNotSeeFilesCreatedDuringTheWalk) {
    Tree tree;
    std::string path = tree.dir.path();
    Walk walk;
    Names names;
    // Each new name, such as "new_a.dcm", matches the mask as well. A walk that read the directory
    // as it went could return these names and keep feeding itself; with the snapshot, just the
    // eight files of the tree are seen.
    for (const char *name = dir_open(path.data(), "*.*", nullptr, DIR_FILES); name; name = dir_next()) {
        names.emplace_back(name);
        write_file(tree.dir.file(std::string("new_") + name), "x");
    }
    EXPECT_EQ(names.size(), 8u);
}

TEST(DirectoryWalk, TrailingSlashAndEndOfWalk) {
    Tree tree;
    std::string path = tree.dir.path() + "/";
    Walk walk;
    EXPECT_STREQ(dir_open(path.data(), "a.*", nullptr, DIR_FILES), "a.dcm");
    // c_str() stops at the zero that dir_open wrote over the slash, whereas the std::string object
    // still has its old length and would compare unequal.
    EXPECT_STREQ(path.c_str(), tree.dir.path().c_str());  // the trailing '/' went from the caller's text
    // Asking again after the end keeps giving null, and after dir_close the type reads as 0.
    EXPECT_EQ(dir_next(), nullptr);
    EXPECT_EQ(dir_next(), nullptr);
    dir_close();
    EXPECT_EQ(dir_next(), nullptr);
    EXPECT_EQ(dir_getfiletype(), 0u);
}

TEST(DirectoryWalk, MissingDirectoryFindsNothing) {
    std::string path = "/nonexistent/velmor1/directory";
    Walk walk;
    EXPECT_EQ(dir_open(path.data(), "*.*", nullptr, DIR_ANY), nullptr);
    EXPECT_EQ(dir_next(), nullptr);
}

TEST(DirectoryWalk, SecondOpenReplacesTheFirstWalk) {
    Tree tree;
    std::string path = tree.dir.path();
    Walk walk;
    // "a.dcm" is still to come in this walk when the second open replaces it, so it must not turn
    // up among the gif names.
    EXPECT_STREQ(dir_open(path.data(), "*.dcm", nullptr, DIR_FILES), "B.DCM");
    EXPECT_STREQ(dir_open(path.data(), "*.gif", nullptr, DIR_FILES), "D.GIF");
    EXPECT_STREQ(dir_next(), "c.gif");
    EXPECT_STREQ(dir_next(), "e.gif.gif");
    EXPECT_EQ(dir_next(), nullptr);
}

TEST(DirectoryConcat, JoinsWithOneSlash) {
    struct Case {
        const char *directory;
        const char *name;
        const char *joined;
        const char *directory_after;
    };
    // At most one trailing slash is removed before one is inserted: "a//" becomes "a/" and the
    // result is "a//x". An empty directory adds no slash, so the name stays relative, while an
    // empty name still leaves the slash at the end.
    for (const Case &c : {Case{"/data/", "x.dcm", "/data/x.dcm", "/data"},
                          Case{"/data", "x.dcm", "/data/x.dcm", "/data"},
                          Case{"", "x.dcm", "x.dcm", ""},
                          Case{"/", "x", "/x", "/"},  // the root stays the root
                          Case{"a//", "x", "a//x", "a/"},
                          Case{"rel/dir", "", "rel/dir/", "rel/dir"}}) {
        // dir_concat edits its first argument in place, so it gets a copy and not the string
        // literal of the case.
        std::string directory = c.directory;
        directory.push_back('\0');  // room for the text the function may shorten
        char *joined = dir_concat(directory.data(), c.name);
        ASSERT_NE(joined, nullptr) << c.directory;
        EXPECT_STREQ(joined, c.joined);
        EXPECT_STREQ(directory.c_str(), c.directory_after);
        std::free(joined);
    }
    char directory[] = "/data";
    EXPECT_EQ(dir_concat(nullptr, "x"), nullptr);
    EXPECT_EQ(dir_concat(directory, nullptr), nullptr);
}

TEST(FileMasks, OneMaskPerListItem) {
    struct Case {
        const char *list;
        char separator;
        std::vector<std::string> masks;
    };
    // Each mask is the given stem, a dot and the item, and a dot already leading the item is not
    // doubled: "dcm" and ".img" give "*.dcm" and "*.img". An empty item in the middle gives "*.",
    // but a separator at the end of the list adds no further mask.
    for (const Case &c : {Case{"dcm,.img,", ',', {"*.dcm", "*.img"}},
                          Case{"dcm", ',', {"*.dcm"}},
                          Case{".*", ',', {"*.*"}},
                          Case{"a,,b", ',', {"*.a", "*.", "*.b"}},
                          Case{"dcm;img", ';', {"*.dcm", "*.img"}},
                          Case{"", ',', {}}}) {
        std::string list = c.list;
        // The function moves this pointer through the list from call to call, so the string behind
        // it must stay alive until the loop ends.
        char *cursor = list.data();
        char mask[64];
        std::vector<std::string> masks;
        int32_t result;
        while ((result = nextfilemask(mask, "*", &cursor, c.separator)) == 0) masks.emplace_back(mask);
        // The loop stops at any nonzero result, so this separates the end of the list, 2, from an
        // error such as the 1 for a missing buffer.
        EXPECT_EQ(result, 2) << c.list;
        EXPECT_EQ(masks, c.masks) << c.list;
    }
    std::string list = "dcm";
    char *cursor = list.data();
    EXPECT_EQ(nextfilemask(nullptr, "*", &cursor, ','), 1);
}

}  // namespace
