// Codec maps: reading map files, lookups, and the default and user maps.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "velmor_testing/files.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor1.h"

using velmor_testing::ScopedCwd;
using velmor_testing::ScopedEnv;
using velmor_testing::ScratchDir;
using velmor_testing::write_file;

namespace {

using Entry = std::array<std::string, 4>;

// Ties the map's release to scope, so a failed assertion does not leak the entries. The destructor
// also runs after a test has freed the map itself, which works because freeing leaves it empty.
struct Map {
    CodecMap map{};
    Map() { initCodecMap(&map); }
    ~Map() { freeCodecMap(&map); }
    // Copies the texts into strings, so entries compare by content and not by pointer.
    std::vector<Entry> entries() const {
        std::vector<Entry> list;
        for (int32_t i = 0; i < map.count; ++i) {
            const CodecMapEntry *e = map.entries[i];
            list.push_back({e->uid, e->codec, e->library, e->fourth});
        }
        return list;
    }
};

struct FileCase {
    const char *name;
    std::string content;
    // -2 is for a file with nothing but comments, or nothing at all. A first line that is too
    // short still gives 0, though no entry is added.
    int32_t result;
    std::vector<Entry> entries;
};

class MapFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(MapFile, ReadsEntriesUpToTheFirstShortLine) {
    const FileCase &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("test.map"), c.content);
    Map map;
    EXPECT_EQ(loadCodecMapFile(&map.map, dir.file("test.map").c_str()), c.result);
    EXPECT_EQ(map.entries(), c.entries);
}

// With "1 a b " in front the line has 606 characters: the first piece of 499 takes 493 of these,
// and the remaining 107 form a line of one word.
const std::string kLongFourth(600, 'f');

INSTANTIATE_TEST_SUITE_P(
    Cases, MapFile,
    ::testing::Values(
        FileCase{"Empty", "", -2, {}},
        FileCase{"OnlyComments", "# one\n#two\n", -2, {}},
        FileCase{"TwoEntries", "1.2 native builtin a\n1.3\tpng\tBUILTIN\tb extra words\n", 0,
                 {{"1.2", "native", "builtin", "a"}, {"1.3", "png", "BUILTIN", "b"}}},
        FileCase{"ShortSecondLineStops", "1 a b c\n2 d e\n3 f g h\n", 0, {{"1", "a", "b", "c"}}},
        FileCase{"EmptyLineStops", "1 a b c\n\n3 f g h\n", 0, {{"1", "a", "b", "c"}}},
        FileCase{"CommentsAnywhere", "#x\n1 a b c\n# y\n2 d e f\n#\n", 0,
                 {{"1", "a", "b", "c"}, {"2", "d", "e", "f"}}},
        FileCase{"IndentedHashIsAnEntry", " # a b c\n", 0, {{"#", "a", "b", "c"}}},
        FileCase{"CarriageReturns", "1 a b c\r\n2 d e f\r\n", 0,
                 {{"1", "a", "b", "c"}, {"2", "d", "e", "f"}}},
        FileCase{"FirstLineShort", "1 a b\n2 d e f\n", 0, {}},
        // A line longer than 499 characters is read in pieces: the rest of it
        // is a short line that ends the map; a word keeps 127 characters.
        FileCase{"LongLine", "1 a b " + kLongFourth + "\n2 d e f\n", 0,
                 {{"1", "a", "b", std::string(127, 'f')}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MapFile, MissingFile) {
    Map map;
    // A file that cannot be opened gives -1, distinct from the -2 of a file without entries.
    EXPECT_EQ(loadCodecMapFile(&map.map, "/nonexistent/velmor1/test.map"), -1);
    EXPECT_EQ(map.map.count, 0);
}

TEST(MapLookups, IgnoreCaseAndTakeTheFirstMatch) {
    Map map;
    EXPECT_EQ(getNameForUID(&map.map, "1.2"), nullptr);
    // The first two UIDs differ only in case and the first and third codec names likewise, so
    // every lookup below has a later match that must not win.
    ASSERT_EQ(addCodecToCodecMap(&map.map, "1.2.ABC", "GZIP", "Mirtle", "x"), 0);
    ASSERT_EQ(addCodecToCodecMap(&map.map, "1.2.abc", "other", "second", "y"), 0);
    ASSERT_EQ(addCodecToCodecMap(&map.map, "1.3", "gzip", "third", "z"), 0);
    EXPECT_STREQ(getNameForUID(&map.map, "1.2.abc"), "GZIP");
    EXPECT_STREQ(getLibForUID(&map.map, "1.2.ABC"), "Mirtle");
    EXPECT_STREQ(getUIDForName(&map.map, "gzip"), "1.2.ABC");
    EXPECT_STREQ(getLibForName(&map.map, "gZip"), "Mirtle");
    // "1.2" is only the beginning of stored UIDs; a lookup needs the whole text to match.
    EXPECT_EQ(getNameForUID(&map.map, "1.2"), nullptr);
    EXPECT_EQ(getLibForName(&map.map, nullptr), nullptr);
    // A null map and a null text both count as no match.
    EXPECT_EQ(getNameForUID(nullptr, "1.3"), nullptr);
    freeCodecMap(&map.map);
    EXPECT_EQ(map.map.entries, nullptr);
    EXPECT_EQ(map.map.count, 0);
    // A released map is reusable.
    ASSERT_EQ(addCodecToCodecMap(&map.map, "1.4", "n", "l", "f"), 0);
    EXPECT_STREQ(getNameForUID(&map.map, "1.4"), "n");
}

struct MapDirs {
    ScratchDir definitions;
    ScratchDir user;
    ScratchDir work;
    // UID 9.9 is in both the default and the user map, 9.10 only in the user's, and 9.11 only in
    // the working directory's. Which of them a lookup finds tells which files were read.
    MapDirs() {
        write_file(definitions.file("defcodec.map"),
                   "# default\n1.2.840.10008.1.2 native builtin x\n9.9 default-codec lib y\n");
        write_file(user.file("usrcodec.map"), "9.9 user-codec lib y\n9.10 user-only lib z\n");
        write_file(work.file("usrcodec.map"), "9.11 cwd-codec lib z\n");
    }
};

TEST(LoadCodecMap, DefaultEntriesWinOverTheUsersAndTheUserAddsNewOnes) {
    MapDirs dirs;
    ScopedEnv def("VELMOR_DEF_PATH", dirs.definitions.path());
    ScopedEnv user("VELMOR_USER_CODEC_PATH", dirs.user.path());
    // The working directory holds a user map of its own, so the 9.11 check can show that it is
    // passed over.
    ScopedCwd cwd(dirs.work.path());
    Map map;
    EXPECT_EQ(loadCodecMap(&map.map), 0);
    // Both maps define 9.9. Lookups take the first match, so the default entries have to be added
    // before the user's.
    EXPECT_STREQ(getNameForUID(&map.map, "9.9"), "default-codec");
    EXPECT_STREQ(getNameForUID(&map.map, "9.10"), "user-only");
    EXPECT_EQ(getNameForUID(&map.map, "9.11"), nullptr);  // the variable names the user map
}

TEST(LoadCodecMap, WithoutTheUserVariableTheWorkingDirectoryMapIsRead) {
    MapDirs dirs;
    ScopedEnv def("VELMOR_DEF_PATH", dirs.definitions.path());
    ScopedEnv user("VELMOR_USER_CODEC_PATH", std::nullopt);
    // The file in the working directory is read only because the variable is unset; the test above
    // has the same file in place and does not see it.
    ScopedCwd cwd(dirs.work.path());
    Map map;
    EXPECT_EQ(loadCodecMap(&map.map), 0);
    EXPECT_STREQ(getNameForUID(&map.map, "9.11"), "cwd-codec");
}

TEST(LoadCodecMap, DefinitionDirectoryWithoutDefaultMapGivesTwoButReadsTheUserMap) {
    MapDirs dirs;
    ScratchDir empty;
    ScopedEnv def("VELMOR_DEF_PATH", empty.path());
    ScopedEnv user("VELMOR_USER_CODEC_PATH", dirs.user.path());
    Map map;
    // 2 reports the missing default map but does not stop the load, so the map is filled despite a
    // non-zero result.
    EXPECT_EQ(loadCodecMap(&map.map), 2);
    // The same UID gives "default-codec" when the default map is there; without it nothing comes
    // before the user's entry.
    EXPECT_STREQ(getNameForUID(&map.map, "9.9"), "user-codec");
}

TEST(LoadCodecMap, WithoutVariablesTheShippedDefaultMapIsFound) {
    ScratchDir work;
    ScopedEnv def("VELMOR_DEF_PATH", std::nullopt);
    ScopedEnv user("VELMOR_USER_CODEC_PATH", std::nullopt);
    // An empty working directory keeps a stray usrcodec.map from adding entries. The 0 below also
    // shows that a missing user map is no error.
    ScopedCwd cwd(work.path());
    Map map;
    // Fatal, because without a loaded map each lookup below would fail as well and hide the cause.
    ASSERT_EQ(loadCodecMap(&map.map), 0);
    struct Expected {
        const char *uid;
        const char *codec;
        const char *library;
    };
    for (const Expected &e : {Expected{"1.2.840.10008.1.2", "native", "builtin"},
                              Expected{"1.2.840.10008.1.2.1", "native", "builtin"},
                              Expected{"1.2.840.10008.1.2.2", "native", "builtin"},
                              Expected{UID_VELMOR_PNG, "png", "builtin"},
                              Expected{UID_GZIP, "gzip", "mirtle"},
                              Expected{UID_JPEG_LOSSLESS_SV1, "ljpeg1", "fenlow"}}) {
        // The UID is added to the message because all rows share these two lines.
        EXPECT_STREQ(getNameForUID(&map.map, e.uid), e.codec) << e.uid;
        EXPECT_STREQ(getLibForUID(&map.map, e.uid), e.library) << e.uid;
    }
}

}  // namespace
