// The string pool, the definition-file scanner and the dictionary tables.
#include <cstring>
#include <string>

#include "dstrbuf.h"
#include "parsedef.h"
#include "test_support.h"

using namespace acrtest;

namespace {

// Texts go into fixed-size chunks, each text followed by its zero byte. The test walks through
// three placements: a short text in chunk 0, a chunk-sized text that needs a new chunk, and a
// short text that goes back to chunk 0.
TEST(StringPool, FirstFitChunksAndLimits) {
    DStrBuf *pool = dstrbuf_new(4096);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->chunk_count, 1);
    EXPECT_EQ(pool->used[0], 1u);  // the shared empty string
    EXPECT_EQ(dstrbuf_add(pool, ""), pool->chunks[0]);
    EXPECT_EQ(dstrbuf_add(pool, nullptr), nullptr);

    const char *short_text = dstrbuf_add(pool, "Rows");
    ASSERT_NE(short_text, nullptr);
    EXPECT_STREQ(short_text, "Rows");
    // The shared empty string takes 1 byte and "Rows" takes 4 plus its zero, so 1 + 5 = 6. Texts
    // are packed without alignment padding.
    EXPECT_EQ(pool->used[0], 6u);

    const std::string fits(4095, 'a');      // with its zero: exactly one chunk
    const std::string too_long(4096, 'b');  // one byte too many
    const char *big = dstrbuf_add(pool, fits.c_str());
    ASSERT_NE(big, nullptr);
    // Chunk 0 has 4096 - 6 = 4090 bytes left, too few for the 4096 needed, so a second chunk is
    // added and filled to its last byte.
    EXPECT_EQ(pool->chunk_count, 2);
    EXPECT_EQ(big, pool->chunks[1]);
    EXPECT_EQ(dstrbuf_add(pool, too_long.c_str()), nullptr);

    // A short text still fits into the first chunk (first fit).
    const char *later = dstrbuf_add(pool, "Columns");
    // Chunk 1 is full, so a pool that looked at its newest chunk alone would have to add a third.
    // The range check accepts any place inside chunk 0.
    EXPECT_GE(later, pool->chunks[0]);
    EXPECT_LT(later, pool->chunks[0] + 4096);
    dstrbuf_free(&pool);
    EXPECT_EQ(pool, nullptr);
    dstrbuf_free(&pool);  // a null pool is accepted
}

class DefinitionFile : public ::testing::Test {
protected:
    // The tables are global to the process, so records left behind here would show up in the
    // counts of the next test.
    void TearDown() override { acr_def_free(); }
    // Selector 1 fills the main table and 0 the second one. The tables are not emptied first: a
    // test that parses twice calls acr_def_free in between.
    int16_t parse(const std::string &text, int16_t selector = 1) {
        path_ = dir_.file("test.def");
        write_file(path_, text);
        return acr_def_parse(path_.c_str(), selector);
    }
    const AcrDefTable &table() { return *acr_def_main_table(); }
    ScratchDir dir_;
    std::string path_;
};

// A row may expect result -1 together with a count above 0, because records completed before the
// syntax error stay in the table.
struct ParseCase {
    const char *what;
    std::string text;
    int16_t result;
    int16_t count;
    const char *error;
};

TEST_F(DefinitionFile, SyntaxTable) {
    // The record has no comma of its own, so that a row decides what follows the right brace.
    const std::string record = "{0x00080010, \"Recognition Code\", \"AT\", \"S\", \"four\", \"five\"}";
    // The comma after the brace is what stores a record. With ", junk" the record is already
    // counted when the scan fails on the missing left brace (-1, count 1); with " x" the comma is
    // missing and the count stays 0. A record that ends the file without a comma is dropped, yet
    // the parse returns 0.
    const ParseCase cases[] = {
        {"one record with comma", record + ",\n", 0, 1, ""},
        {"last record without comma is not stored", record + ",\n" + record + "\n", 0, 1, ""},
        {"trailing comma, comments and blanks", record + ",\n# end\n\n  \t\n", 0, 1, ""},
        {"empty file", "", 0, 0, ""},
        {"only comments", "# a\n   # b\n", 0, 0, ""},
        {"text after the last comma", record + ", junk", -1, 1, "'{' (left brace) expected"},
        {"text right after the brace", record + " x", -1, 0, "',' (comma) expected"},
        {"upper-case X", "{0X00080010, \"a\", \"AT\", \"S\", \"\", \"\"},", -1, 0,
         "hexadecimal value with 0x prefix expected"},
        {"tag beyond 32 bits", "{0x100080010, \"a\", \"AT\", \"S\", \"\", \"\"},", -1, 0,
         "hexadecimal value with 0x prefix expected"},
        {"missing comma after tag", "{0x00080010 \"a\", \"AT\", \"S\", \"\", \"\"},", -1, 0,
         "',' (comma) expected"},
        {"unquoted name", "{0x00080010, a, \"AT\", \"S\", \"\", \"\"},", -1, 0,
         "character string between \"s (double quote) expected"},
        {"missing right brace", "{0x00080010, \"a\", \"AT\", \"S\", \"\", \"\",},", -1, 0,
         "'}' (right brace) expected"},
        {"end of file inside a record", "{0x00080010, \"a\", \"AT\"", -1, 0, "',' (comma) expected"},
        {"end of file inside a string", "{0x00080010, \"abc", -1, 0,
         "character string between \"s (double quote) expected"},
    };
    for (const ParseCase &c : cases) {
        // TearDown runs once after the whole loop, so the tables are emptied here to let the count
        // belong to this row alone.
        acr_def_free();
        EXPECT_EQ(parse(c.text), c.result) << c.what;
        EXPECT_EQ(table().count, c.count) << c.what;
        EXPECT_STREQ(acr_def_last_error(), c.error) << c.what;
    }
}

TEST_F(DefinitionFile, RecordSpreadOverLinesEqualsOneLine) {
    ASSERT_EQ(parse("{0x00280010,\"Rows\",\"BI\",\"S\",\"x\",\"y\"},"), 0);
    const AcrDefEntry one = table().entries[0];
    // The texts are copied into strings before acr_def_free, so the later comparison does not rest
    // on storage that the dictionary has released. Tag and code are plain numbers in the copied
    // struct.
    const std::string one_name = one.name, one_text4 = one.text4;
    acr_def_free();
    // Line ends, tabs, blank lines and comments stand between the tokens, even between the right
    // brace and the comma that stores the record.
    ASSERT_EQ(parse("# comment\n{\n  0x00280010 # tag\n ,\n\n \"Rows\"\t, \"BI\" ,\n"
                    "# between\n \"S\",\"x\",\n\"y\"\n}\n,\n"),
              0);
    ASSERT_EQ(table().count, 1);
    const AcrDefEntry &two = table().entries[0];
    EXPECT_EQ(two.tag, one.tag);
    EXPECT_EQ(two.vr, one.vr);
    EXPECT_EQ(std::string(two.name), one_name);
    EXPECT_EQ(std::string(two.text4), one_text4);
}

TEST_F(DefinitionFile, StringsAndCodes) {
    // 2005 characters is the longest text a field takes; 2006 is the first length that fails.
    const std::string name2005(2005, 'n');
    const std::string name2006(2006, 'n');
    // Neither an unknown code nor a line end inside quotes is a syntax error: "XX" is stored as
    // ACR_VR_UNKNOWN, and the text keeps its line end.
    ASSERT_EQ(parse("{0x00100010, \"" + name2005 + "\", \"BIX\", \"M\", \"\", \"two\nlines\"},\n"
                    "{0x00100020, \"id\", \"XX\", \"S\", \"\", \"\"},\n"),
              0);
    ASSERT_EQ(table().count, 2);
    EXPECT_EQ(std::string(table().entries[0].name), name2005);
    EXPECT_EQ(table().entries[0].vr, ACR_VR_BI);  // only two characters are compared
    EXPECT_STREQ(table().entries[0].text5, "two\nlines");
    EXPECT_EQ(table().entries[1].vr, ACR_VR_UNKNOWN);
    EXPECT_STREQ(table().entries[1].text4, "");

    acr_def_free();
    // The name that is one character too long fails the parse and is not cut to fit, so no record
    // is stored.
    EXPECT_EQ(parse("{0x00100010, \"" + name2006 + "\", \"AT\", \"S\", \"\", \"\"},\n"), -1);
    EXPECT_EQ(table().count, 0);
}

TEST_F(DefinitionFile, FirstDefinitionWinsAndOverlaysShareGroup6000) {
    // Both records for (0010,0010) parse without an error; the duplicate shows its effect in the
    // lookup, which returns the earlier one.
    ASSERT_EQ(parse("{0x60000010, \"Overlay Rows\", \"BI\", \"S\", \"\", \"\"},\n"
                    "{0x00100010, \"first\", \"AT\", \"S\", \"\", \"\"},\n"
                    "{0x00100010, \"second\", \"AN\", \"M\", \"\", \"\"},\n"),
              0);
    const char *name = nullptr;
    acr_def_name(0x0010, 0x0010, &name);
    EXPECT_STREQ(name, "first");
    // The groups cover both ends of the range that shares the entries of 0x6000. The next block,
    // 0x6100, is looked up below and finds nothing.
    for (uint16_t group : {0x6000, 0x6002, 0x60FF}) {
        int32_t vr = -7;
        acr_def_vr(group, 0x0010, &vr);
        EXPECT_EQ(vr, ACR_VR_BI) << std::hex << group;
    }
    int32_t vr = -7;
    acr_def_vr(0x6100, 0x0010, &vr);
    EXPECT_EQ(vr, ACR_VR_UNKNOWN);
    // The pointer still holds "first" from the lookup above, so the null shows that a failed
    // lookup overwrites its output.
    acr_def_multiplicity(0x6100, 0x0010, &name);
    EXPECT_EQ(name, nullptr);
}

TEST_F(DefinitionFile, SecondTableIsNotLookedUp) {
    // The selector 0 puts the record into the second table, which the lookup functions do not
    // consult: the tag is stored and still comes back as unknown.
    ASSERT_EQ(parse("{0x00280061, \"Compression Originator\", \"AT\", \"S\", \"\", \"\"},", 0), 0);
    EXPECT_EQ(acr_def_second_table()->count, 1);
    int32_t vr = 0;
    acr_def_vr(0x0028, 0x0061, &vr);
    EXPECT_EQ(vr, ACR_VR_UNKNOWN);
    // A second table that cannot be opened is no failure; a main one is.
    EXPECT_EQ(acr_def_parse(dir_.file("missing.def").c_str(), 0), 0);
    EXPECT_EQ(acr_def_parse(dir_.file("missing.def").c_str(), 1), -1);
}

TEST_F(DefinitionFile, GrowsInStepsOfTwenty) {
    std::string text;
    for (int i = 0; i < 45; ++i) {
        char record[96];
        // The counter gives a distinct tag for each record: i = 44 becomes 0x0018002c with the
        // name "e44".
        std::snprintf(record, sizeof record, "{0x0018%04x, \"e%d\", \"AN\", \"S\", \"\", \"\"},\n", i, i);
        text += record;
    }
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(table().count, 45);
    // Capacity goes 20, 40, 60. The 41st record needs the third step, and 45 records leave 15
    // places free.
    EXPECT_EQ(table().capacity, 60);
}

TEST(Scanner, ReadersAndSkippers) {
    ScratchDir dir;
    const std::string path = dir.file("scan.txt");
    write_file(path, "  # comment\n -12 0x1F \"q\" 99999 ,");
    FILE *stream = std::fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    DefScanner *scanner = parsedef_open(stream);
    // The start value differs from both results, so the -12 read first and the 0 left by the
    // failing read below are seen to be written.
    int16_t number = 5;
    // The reader skips blanks and the whole comment line before it reaches the number.
    EXPECT_EQ(parsedef_short(scanner, &number), 1);
    EXPECT_EQ(number, -12);
    uint32_t hex = 0;
    EXPECT_EQ(parsedef_hex(scanner, &hex), 1);
    EXPECT_EQ(hex, 0x1Fu);
    char text[8];
    // The limit counts characters without the closing zero, so a buffer of 8 goes with a limit of
    // 7. The long-line test pairs 2006 with 2005 in the same way.
    EXPECT_EQ(parsedef_string(scanner, text, 7), 1);
    EXPECT_STREQ(text, "q");
    EXPECT_EQ(parsedef_short(scanner, &number), 0);  // does not fit 16 bits
    EXPECT_EQ(number, 0);
    EXPECT_EQ(parsedef_expect(scanner, ','), -1);    // the rest of the piece was dropped
    parsedef_close(&scanner);
    EXPECT_EQ(scanner, nullptr);
    // Closing the scanner leaves the stream open; it belongs to the caller, who closes it
    // afterwards.
    std::fclose(stream);
}

TEST(Scanner, LongLinesArriveInPieces) {
    ScratchDir dir;
    const std::string path = dir.file("long.txt");
    const std::string body(600, 'x');
    // With its quotes the line has 602 characters and no line end. The string reader has to join
    // the pieces without losing or doubling a character at a seam.
    write_file(path, "\"" + body + "\"");
    FILE *stream = std::fopen(path.c_str(), "r");
    DefScanner *scanner = parsedef_open(stream);
    std::vector<char> text(2006);
    EXPECT_EQ(parsedef_string(scanner, text.data(), 2005), 1);
    EXPECT_EQ(std::string(text.data()), body);
    parsedef_close(&scanner);
    std::fclose(stream);
}

TEST_F(DictionaryTest, ProjectDefinitionFiles) {
    const AcrDefTable *table = acr_def_main_table();
    // The sizes are lower bounds, so that entries can be added to the definition files without a
    // change here.
    EXPECT_GT(table->count, 500);
    EXPECT_GT(acr_def_second_table()->count, 20);
    struct Expect {
        uint16_t group, element;
        int32_t vr;
        char multiplicity;
    };
    const Expect cases[] = {
        {0x0008, 0x0000, ACR_VR_BD, 'S'}, {0x0008, 0x0001, ACR_VR_BD, 'S'},
        {0x0000, 0x0001, ACR_VR_BD, 'S'}, {0x0008, 0x0010, ACR_VR_AT, 'S'},
        {0x0010, 0x0010, ACR_VR_AT, 'S'}, {0x0018, 0x0050, ACR_VR_AN, 'S'},
        {0x0020, 0x0030, ACR_VR_AN, 'M'}, {0x0028, 0x0010, ACR_VR_BI, 'S'},
        {0x0028, 0x0100, ACR_VR_BI, 'S'}, {0x0028, 0x1050, ACR_VR_AN, 'M'},
        {0x4000, 0x0010, ACR_VR_AT, 'M'}, {0x6000, 0x3000, ACR_VR_BI, 'S'},
        {0x6002, 0x0050, ACR_VR_BI, 'M'}, {0x7FE0, 0x0010, ACR_VR_BI, 'S'},
        {0x7FE0, 0x0000, ACR_VR_BD, 'S'}, {0x0018, 0x6030, ACR_VR_BD, 'S'},
    };
    for (const Expect &c : cases) {
        // Both outputs are reset for each row, so a lookup that wrote nothing could not pass with
        // the result of the row before.
        int32_t vr = -9;
        const char *multiplicity = nullptr;
        acr_def_vr(c.group, c.element, &vr);
        acr_def_multiplicity(c.group, c.element, &multiplicity);
        EXPECT_EQ(vr, c.vr) << std::hex << c.group << "," << c.element;
        // This has to be an ASSERT, since the next line reads through the pointer.
        ASSERT_NE(multiplicity, nullptr);
        EXPECT_EQ(multiplicity[0], c.multiplicity) << std::hex << c.group << "," << c.element;
    }
    // Only (0000,0001) and (0008,0001) decide lengths to end.
    int32_t vr = 0;
    acr_def_vr(0x0010, 0x0001, &vr);
    EXPECT_EQ(vr, ACR_VR_UNKNOWN);
    acr_def_vr(0x0008, 0x0018, &vr);  // SQ, OB, FL and FD tags are left out
    const char *name = nullptr;
    acr_def_name(0x0008, 0x1140, &name);  // a sequence
    EXPECT_EQ(name, nullptr);
}

TEST(DictionaryLoad, MissingFileFailsAndFreeEmpties) {
    ScratchDir dir;
    // The variable points the loader at an empty scratch directory, so the first load fails for
    // want of acr.def.
    setenv("VELMOR_DEF_PATH", dir.path().c_str(), 1);
    acr_def_free();
    EXPECT_EQ(acr_def_load(0), -1);
    // acr2.def with a syntax error fails the load, the main table stays usable.
    write_file(dir.file("acr.def"), "{0x00280010, \"Rows\", \"BI\", \"S\", \"\", \"\"},\n");
    write_file(dir.file("acr2.def"), "nonsense");
    EXPECT_EQ(acr_def_load(0), -1);
    EXPECT_EQ(acr_def_count(), 1);
    acr_def_free();
    EXPECT_EQ(acr_def_count(), 0);
    // A capacity of 0 shows that the entry array itself is given up, not just its count reset.
    EXPECT_EQ(acr_def_main_table()->capacity, 0);
    // flag non-zero: acr2.def is not read.
    EXPECT_EQ(acr_def_load(1), 0);
    EXPECT_EQ(acr_def_second_table()->count, 0);
    acr_def_free();
    acr_def_free();  // on an empty dictionary too
}

}  // namespace
