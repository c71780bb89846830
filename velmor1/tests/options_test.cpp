// Option tables: scanning, counting and building name/value tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "velmor_testing/case_name.h"
#include "velmor1.h"

namespace {

// Checks the code that turns option text such as "f=3,c=9" into names and values kept in an OPTS
// table. One of the initOPTS functions must set the table up first; then getnextopt finds single
// options, vallen and copyval handle a value, and buildoptstable does the whole scan. The table
// remembers the scan position and the letters already found, so reinitOPTS comes before building
// again. The arrays stay with the table until it is rebuilt or freed, which the guard here does
// even when an assertion ends a test early.
struct Table {
    OPTS opts{};
    ~Table() { freeOPTS(&opts); }
};

// For a positive result, both vectors must hold that many entries, since the test indexes them up
// to it. For zero or an error they are not read.
struct BuildCase {
    const char *letters;
    bool command_line_style;  // initOPTS_L1, else initOPTS_L2
    const char *text;
    int32_t result;
    std::vector<std::string> names;
    std::vector<std::string> values;
};

class BuildTable : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildTable, GivesEntriesOrCode) {
    const BuildCase &c = GetParam();
    Table table;
    const intptr_t init = c.command_line_style ? initOPTS_L1(&table.opts, c.letters)
                                               : initOPTS_L2(&table.opts, c.letters);
    // Setup returns the table's own address as an integer, which is why other tests merely check
    // for a value above zero.
    ASSERT_EQ(init, reinterpret_cast<intptr_t>(&table.opts));
    ASSERT_EQ(reinitOPTS(&table.opts), 0);
    char **names = nullptr;
    char **values = nullptr;
    ASSERT_EQ(buildoptstable(&table.opts, c.text, &names, &values), c.result) << c.text;
    if (c.result <= 0) return;
    ASSERT_NE(names, nullptr);
    ASSERT_NE(values, nullptr);
    for (int32_t i = 0; i < c.result; ++i) {
        // The expected side is a std::string, so the characters are compared and not the pointers.
        EXPECT_EQ(names[i], c.names[size_t(i)]) << c.text << " entry " << i;
        EXPECT_EQ(values[i], c.values[size_t(i)]) << c.text << " entry " << i;
    }
}

// In the comma style each item must start with a known letter, so "x=1" is -12. In the
// command-line style an option starts at '-' and other words are skipped: "junk" is passed over
// and "no options" gives 0. A '-' inside a value does not start a new option, so "x-y" stays
// whole. Names keep the case of the text, as "C=7" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildTable,
    ::testing::Values(
        BuildCase{"mfci", false, "m=0,f=3,c=9,i=1", 4, {"m", "f", "c", "i"}, {"0", "3", "9", "1"}},
        BuildCase{"mfci", false, "m=0, f=3", -12, {}, {}},  // blank after the comma
        BuildCase{"mfci", false, "f=3,f=4", -13, {}, {}},
        BuildCase{"mfci", false, "x=1", -12, {}, {}},
        BuildCase{"mfci", false, "", -101, {}, {}},
        BuildCase{"mfci", false, "c5", 1, {"c"}, {"5"}},      // assignment is optional
        BuildCase{"mfci", false, "c=5,", 1, {"c"}, {"5"}},    // ends after a separator
        BuildCase{"mfci", false, "c= 5", -12, {}, {}},        // the blank is a separator
        BuildCase{"mfci", false, "C=7", 1, {"C"}, {"7"}},     // letters ignore case
        BuildCase{"c", false, "c=", 1, {"c"}, {""}},
        BuildCase{"ab", true, "-a:1 -b:2", 2, {"a", "b"}, {"1", "2"}},
        BuildCase{"ab", true, "-a:1 junk -b:2", 2, {"a", "b"}, {"1", "2"}},
        BuildCase{"ab", true, "-a 1", 1, {"a"}, {""}},
        BuildCase{"ab", true, "-a:x-y", 1, {"a"}, {"x-y"}},
        BuildCase{"ab", true, "-a:1\t-b:2", 2, {"a", "b"}, {"1", "2"}},
        BuildCase{"ab", true, "no options", 0, {}, {}}),
    [](const ::testing::TestParamInfo<BuildCase> &info) {
        return velmor_testing::case_name(info.index, std::string(info.param.letters) + " " + info.param.text);
    });

TEST(Options, NullAndUninitialisedTables) {
    EXPECT_EQ(initOPTS(nullptr, "a", 0, '=', ",", 0, '@'), -1);
    EXPECT_EQ(reinitOPTS(nullptr), -1);
    EXPECT_EQ(getnextopt(nullptr, "a", nullptr, nullptr), -1);
    EXPECT_EQ(vallen(nullptr, "a", nullptr), -1);
    EXPECT_EQ(copyval(nullptr, "a", nullptr, 0, nullptr), -1);
    EXPECT_EQ(noptsfound(nullptr, "a"), -1);
    EXPECT_EQ(allocOPTStable(nullptr, 1), -1);
    EXPECT_EQ(buildoptstable(nullptr, "a", nullptr, nullptr), -1);
    EXPECT_EQ(freeOPTStable(nullptr), -1);
    EXPECT_EQ(freeOPTbufs(nullptr), -1);
    EXPECT_EQ(freeOPTS(nullptr), -1);

    // A zero-filled table counts as not initialised and gives -2, distinct from the -1 for a null
    // pointer.
    OPTS opts{};
    EXPECT_EQ(reinitOPTS(&opts), -2);
    EXPECT_EQ(getnextopt(&opts, "a", nullptr, nullptr), -2);
    EXPECT_EQ(buildoptstable(&opts, "a", nullptr, nullptr), -2);
    EXPECT_EQ(freeOPTS(&opts), -2);
}

TEST(Options, TooLongListsLeaveTheTableUninitialised) {
    OPTS opts{};
    // Eleven separators are one over the limit of ten, and the 101 letters below are one over a
    // hundred. After either failure a scan must report -2 and not work with a half-filled table.
    EXPECT_EQ(initOPTS(&opts, "ab", 0, '=', "12345678901", 0, '@'), -11);
    EXPECT_EQ(getnextopt(&opts, "a=1", nullptr, nullptr), -2);
    const std::string letters(101, 'x');
    EXPECT_EQ(initOPTS(&opts, letters.c_str(), 0, '=', ",", 0, '@'), -12);
    EXPECT_EQ(getnextopt(&opts, "a=1", nullptr, nullptr), -2);
    // The limits themselves are fine.
    EXPECT_GT(initOPTS(&opts, std::string(100, 'x').c_str(), 0, '=', "1234567890", 0, '@'), 0);
    EXPECT_EQ(freeOPTS(&opts), 0);
}

TEST(Options, ScanStepByStep) {
    Table table;
    ASSERT_GT(initOPTS_L2(&table.opts, "mfci"), 0);
    const char *text = "f=3,c=9";
    char letter = 0;
    char *value = nullptr;
    ASSERT_EQ(getnextopt(&table.opts, text, &letter, &value), 1);
    EXPECT_EQ(letter, 'f');
    // The value points into the scanned text and is not a copy, so it has no terminator of its
    // own: from here the text reads "3,c=9". vallen supplies the length, 1, and the place where
    // the value ends.
    EXPECT_EQ(value, text + 2);
    char *end = nullptr;
    EXPECT_EQ(vallen(&table.opts, value, &end), 1);
    EXPECT_EQ(end, text + 3);
    // The scan goes on from the value just found, and the same variable then receives the next
    // one. Once "9" is the last value, a further call gives -11.
    ASSERT_EQ(getnextopt(&table.opts, value, &letter, &value), 2);
    EXPECT_EQ(letter, 'c');
    EXPECT_EQ(table.opts.last_index, 2);
    EXPECT_EQ(getnextopt(&table.opts, value, &letter, &value), -11);

    // Counting resets the scan after reaching the end.
    ASSERT_EQ(reinitOPTS(&table.opts), 0);
    EXPECT_EQ(noptsfound(&table.opts, text), 2);
    EXPECT_EQ(table.opts.scan_start, nullptr);
    EXPECT_EQ(table.opts.last_index, -1);
    // A scan error is returned and leaves the state where it happened.
    EXPECT_EQ(noptsfound(&table.opts, "f=1,f=2"), -13);
    EXPECT_NE(table.opts.scan_start, nullptr);
}

// With the repeat flag set, both entries are kept in the order of the text. A table from
// initOPTS_L2 answers a repeated letter with -13.
TEST(Options, RepeatsAllowedWhenAsked) {
    Table table;
    ASSERT_GT(initOPTS(&table.opts, "ab", 0, '=', ",", 1, '@'), 0);
    EXPECT_EQ(buildoptstable(&table.opts, "a=1,a=2", nullptr, nullptr), 2);
    EXPECT_STREQ(table.opts.values[1], "2");
}

// There is no separator and no assignment sign here, so only the next '/' can end a value:
// "/a12/b34" splits into 12 and 34.
TEST(Options, TableWithoutSeparatorsEndsValuesAtThePrefix) {
    Table table;
    ASSERT_GT(initOPTS(&table.opts, "ab", '/', 0, nullptr, 0, '@'), 0);
    char **values = nullptr;
    ASSERT_EQ(buildoptstable(&table.opts, "/a12/b34", nullptr, &values), 2);
    EXPECT_STREQ(values[0], "12");
    EXPECT_STREQ(values[1], "34");
}

TEST(Options, CopyValueStopsAtTheMaximum) {
    Table table;
    ASSERT_GT(initOPTS_L2(&table.opts, "c"), 0);
    const char *value = "12345";
    // The x filling shows that copyval writes a terminator after the two copied characters, so a
    // buffer needs room for the maximum plus one. The second copy ends earlier, at the comma.
    char buffer[8] = "xxxxxxx";
    char *end = nullptr;
    EXPECT_EQ(copyval(&table.opts, value, buffer, 2, &end), 2);
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(end, value + 2);
    EXPECT_EQ(copyval(&table.opts, "7,8", buffer, 5, nullptr), 1);
    EXPECT_STREQ(buffer, "7");
}

TEST(Options, RebuildReplacesAndFreeReleases) {
    OPTS opts{};
    ASSERT_GT(initOPTS_L2(&opts, "mfci"), 0);
    ASSERT_EQ(buildoptstable(&opts, "m=0,f=1", nullptr, nullptr), 2);
    // Without this reset the table would still hold the position and letters of the first scan.
    // The second build then replaces the two old entries by a single one.
    ASSERT_EQ(reinitOPTS(&opts), 0);
    ASSERT_EQ(buildoptstable(&opts, "c=3", nullptr, nullptr), 1);
    EXPECT_EQ(opts.entries, 1);
    EXPECT_STREQ(opts.names[0], "c");
    // Allocating directly also replaces the arrays, and the new entries start out null until
    // something fills them.
    EXPECT_EQ(allocOPTStable(&opts, 3), 0);
    EXPECT_EQ(opts.entries, 3);
    EXPECT_EQ(opts.names[2], nullptr);
    // This drops just the arrays; the table stays initialised, so freeOPTS still succeeds once. A
    // second freeOPTS finds the cleared flag and returns -2.
    EXPECT_EQ(freeOPTStable(&opts), 0);
    EXPECT_EQ(opts.entries, 0);
    EXPECT_EQ(opts.names, nullptr);
    EXPECT_EQ(freeOPTS(&opts), 0);
    EXPECT_EQ(opts.initialised, 0);
    EXPECT_EQ(freeOPTS(&opts), -2);
}

TEST(Options, TabbedStringDropsTheLastCharacter) {
    // Writable arrays are used because the function takes char ** and a string literal cannot be
    // stored as a plain char *.
    char name_c[] = "c", name_m[] = "m", five[] = "5", zero[] = "0";
    char *names[] = {name_c, name_m};
    char *values[] = {five, zero};
    EXPECT_EQ(gettabbedoptsstr(names, values, 0, nullptr, nullptr), nullptr);

    struct Case {
        int32_t count;
        const char *name_separator;
        const char *entry_separator;
        const char *expected;
    };
    // Null separators stand for '=' and a tab. Only the first character of a longer separator is
    // used, so "==" and ",," give "c=5,m=0". No separator follows the last entry, as the single
    // "c=5" shows.
    for (const Case &c : {Case{2, nullptr, nullptr, "c=5\tm=0"}, Case{1, nullptr, nullptr, "c=5"},
                          Case{2, ":", ";", "c:5;m:0"}, Case{2, "==", ",,", "c=5,m=0"}}) {
        char *text = gettabbedoptsstr(names, values, c.count, c.name_separator, c.entry_separator);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
        std::free(text);
    }
}

}  // namespace
