// The row view on module tables built by hand: modules, rows, walks across
// items with and without the rows that end an item, sequence listings, the
// row questions and the translator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "row_objects.h"
#include "row_tables.h"
#include "row_view.h"

namespace scrivel {
namespace {

using row_view_test::DictionaryApp;
using row_view_test::RowTables;

constexpr uint32_t kPatientName = 0x00100010u;
constexpr uint32_t kPatientId = 0x00100020u;
constexpr uint32_t kReferencedImages = 0x00081140u;   // SQ
constexpr uint32_t kReferencedStudies = 0x00081110u;  // SQ
constexpr uint32_t kPurposeCodes = 0x0040A170u;       // SQ
constexpr uint32_t kClassUid = 0x00081150u;
constexpr uint32_t kInstanceUid = 0x00081155u;
constexpr uint32_t kCodeValue = 0x00080100u;

// One module: Patient's Name; Referenced Image Sequence with two items
// (class and instance UID in the first; class UID and a nested sequence of
// one item with a code value in the second); Patient ID; Referenced Study
// Sequence with an item of one row and an item without rows. Then an empty
// private module. With `item_ends` each item's rows end with an end row.
struct Tables {
    explicit Tables(bool item_ends) {
        module = rows.module("C.7-1", "Patient");
        name = rows.row(module, kPatientName, "Patient's Name");
        images = rows.row(module, kReferencedImages, "Referenced Image Sequence");
        first = rows.item(images);
        a1 = rows.row(first, kClassUid, "a1");
        b1 = rows.row(first, kInstanceUid, "b1");
        if (item_ends) end1 = rows.item_end(first);
        second = rows.item(images);
        a2 = rows.row(second, kClassUid, "a2");
        nested = rows.row(second, kPurposeCodes, "nested");
        AbcRow *inner = rows.item(nested);
        code = rows.row(inner, kCodeValue, "code");
        if (item_ends) {
            rows.item_end(inner);
            end2 = rows.item_end(second);
        }
        id = rows.row(module, kPatientId, "Patient ID");
        studies = rows.row(module, kReferencedStudies, "Referenced Study Sequence");
        AbcRow *study = rows.item(studies);
        study_row = rows.row(study, kClassUid, "study");
        if (item_ends) rows.item_end(study);
        rows.item(studies);  // an item without rows
        private_module = rows.module("P.R.I.V.A.T.E", "P.R.I.V.A.T.E");
        for (AbcRow *row : {name, images, a1, b1, a2, nested, code, id, studies, study_row}) row->text = row->name;
    }
    RowTables rows;
    AbcModule *module, *private_module;
    AbcRow *name, *images, *first, *a1, *b1, *end1 = nullptr, *second, *a2, *nested, *code,
        *end2 = nullptr, *id, *studies, *study_row;
};

class RowView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_.loaded()) << "the tag dictionary cannot be loaded";
        last_row() = nullptr;
    }
    void TearDown() override { last_row() = nullptr; }

    // The second text of the row walk A reaches, "none" when it finds none.
    std::string walk_a(AbcRow *start, unsigned long n) {
        RowInfo info;
        if (element_info(app_.get(), start, n, info) != 0) return "none";
        return info.text;
    }

    DictionaryApp app_;
};

TEST_F(RowView, ModulesStopBeforeAnEmptyPrivateModule) {
    Tables tables(false);
    AbcModule *cursor = nullptr;
    const char *name = nullptr;
    ASSERT_EQ(module_first(tables.rows.table(), cursor, name), 0);
    EXPECT_EQ(cursor, tables.module);
    EXPECT_STREQ(name, "Patient");
    EXPECT_EQ(module_next(cursor, name), 1);
    EXPECT_EQ(cursor, tables.private_module);  // moved onto it, yet not listed
    EXPECT_EQ(module_next(cursor, name), 1);
    EXPECT_EQ(cursor, tables.private_module);  // the last module: kept

    // A private module with rows is listed; an empty ordinary module too.
    RowTables other;
    AbcModule *empty = other.module("C.7-2", "Clinical Trial Subject");
    AbcModule *held = other.module("P.R.I.V.A.T.E", "P.R.I.V.A.T.E");
    other.row(held, 0x00091001u, "Private");
    ASSERT_EQ(module_first(other.table(), cursor, name), 0);
    EXPECT_EQ(cursor, empty);
    ASSERT_EQ(module_next(cursor, name), 0);
    EXPECT_STREQ(name, "P.R.I.V.A.T.E");
    EXPECT_EQ(module_next(cursor, name), 1);
    EXPECT_EQ(cursor, held);

    RowTables none;
    EXPECT_EQ(module_first(none.table(), cursor, name), 1);
    EXPECT_EQ(module_first(nullptr, cursor, name), 1);
}

TEST_F(RowView, ModuleRowsShowEachRow) {
    Tables tables(false);
    ElementNode held{};
    char value[] = "DOE^JOHN";
    held.value = value;
    held.group = 0x0010;
    held.element = 0x0010;
    held.length = 8;
    held.vr = VR_PN;
    tables.name->node = &held;
    std::strcpy(tables.name->type, "2");

    AbcRow *cursor = nullptr;
    RowText text;
    ASSERT_EQ(module_rows(app_.get(), tables.rows.table(), 0, cursor, text), 0);
    EXPECT_EQ(cursor, tables.name);
    EXPECT_STREQ(text.tag, "0010 0010");
    EXPECT_STREQ(text.name, "Patient's Name");
    EXPECT_STREQ(text.type, "2");
    EXPECT_EQ(text.value, "DOE^JOHN");
    EXPECT_EQ(text.element_flag, 1);

    // A sequence row shows its fixed text even without its element.
    ASSERT_EQ(row_next(app_.get(), cursor, text), 0);
    EXPECT_STREQ(text.tag, "0008 1140");
    EXPECT_EQ(text.value, "SQ tag. Double click to edit!");
    EXPECT_EQ(text.element_flag, 0);
    ASSERT_EQ(row_next(app_.get(), cursor, text), 0);
    EXPECT_EQ(text.value, "");  // an absent element: empty value, flag 0
    EXPECT_EQ(text.element_flag, 0);
    ASSERT_EQ(row_next(app_.get(), cursor, text), 0);
    EXPECT_EQ(row_next(app_.get(), cursor, text), 1);
    EXPECT_EQ(cursor, tables.studies);

    EXPECT_EQ(module_rows(app_.get(), tables.rows.table(), 1, cursor, text), 1);  // no rows
    EXPECT_EQ(module_rows(app_.get(), tables.rows.table(), 2, cursor, text), 1);  // no module
    EXPECT_EQ(cursor, tables.studies);

    AbcRow pixels{};
    pixels.tag = 0x7FE00010u;
    element_row(app_.get(), &pixels, text);
    EXPECT_STREQ(text.tag, "7FE0 0010");  // upper-case digits
}

// The answers and tag texts of sequence_next_row from `cursor` until it answers 2.
std::vector<std::pair<int, std::string>> listing(AppData *app, AbcRow *cursor) {
    std::vector<std::pair<int, std::string>> answers;
    RowText text;
    for (int call = 0; call < 20; ++call) {
        const int answer = sequence_next_row(app, cursor, text);
        answers.emplace_back(answer, text.tag);
        if (answer == 2) break;
    }
    return answers;
}

TEST_F(RowView, SequenceListingWithoutItemEndRows) {
    Tables tables(false);
    // Two items: the end-of-item row between them comes from the listing.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "0008 1150"}, {0, "0008 1155"}, {1, "FFFF E00D"}, {0, "0008 1150"}, {2, "0040 A170"}};
    EXPECT_EQ(listing(app_.get(), tables.a1), expected);
}

TEST_F(RowView, SequenceListingWithItemEndRows) {
    Tables tables(true);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "0008 1150"}, {0, "0008 1155"}, {1, "FFFF E00D"}, {0, "0008 1150"}, {0, "0040 A170"},
        {2, "FFFF E00D"}};
    EXPECT_EQ(listing(app_.get(), tables.a1), expected);

    AbcRow *cursor = tables.end1;
    RowText text;
    ASSERT_EQ(sequence_next_row(app_.get(), cursor, text), 1);
    EXPECT_STREQ(text.name, "---------------");
    EXPECT_STREQ(text.type, "---");
    EXPECT_EQ(text.value, "---------------");
    EXPECT_EQ(text.element_flag, 0);
    EXPECT_EQ(cursor, tables.a2);
}

TEST_F(RowView, SequenceListingKeepsItsPlaceAcrossOtherWalks) {
    Tables tables(false);
    AbcRow *cursor = tables.b1;
    RowText text;
    ASSERT_EQ(sequence_next_row(app_.get(), cursor, text), 0);  // the first item's last row
    // A row question in between walks elsewhere.
    EXPECT_EQ(walk_a(tables.study_row, 0), "study");
    ASSERT_EQ(sequence_next_row(app_.get(), cursor, text), 1);
    EXPECT_STREQ(text.tag, "FFFF E00D");
    EXPECT_EQ(cursor, tables.a2);

    // A cursor of none continues after the last row a walk passed.
    last_row() = tables.b1;
    cursor = nullptr;
    ASSERT_EQ(sequence_next_row(app_.get(), cursor, text), 1);
    EXPECT_EQ(cursor, tables.a2);
}

TEST_F(RowView, SequenceListingEndsAtTheModulesLastRow) {
    Tables tables(false);
    AbcRow *cursor = tables.name;
    RowText text;
    EXPECT_EQ(sequence_next_row(app_.get(), cursor, text), 0);
    EXPECT_EQ(cursor, tables.images);
    cursor = tables.studies;
    EXPECT_EQ(sequence_next_row(app_.get(), cursor, text), 2);
    EXPECT_EQ(cursor, tables.studies);
    // The item without rows after the study item: one more end-of-item row, then the end.
    cursor = tables.study_row;
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "0008 1150"}, {2, "FFFF E00D"}};
    EXPECT_EQ(listing(app_.get(), cursor), expected);
}

TEST_F(RowView, WalkACountsItemEndRowsAndStopsAtTheLastRow) {
    struct Case {
        bool item_ends;
        unsigned long n;
        const char *reached;
    };
    const Case cases[] = {
        {false, 0, "a1"}, {false, 1, "b1"}, {false, 2, "a2"}, {false, 3, "nested"}, {false, 4, "none"},
        {true, 1, "b1"},  {true, 2, ""},    {true, 3, "a2"},  {true, 4, "nested"},  {true, 5, ""},
        {true, 6, "none"},
    };
    for (const Case &c : cases) {
        Tables tables(c.item_ends);
        EXPECT_EQ(walk_a(tables.a1, c.n), c.reached) << c.item_ends << " " << c.n;
    }
    Tables tables(false);
    EXPECT_EQ(walk_a(tables.name, 2), "Patient ID");
    EXPECT_EQ(walk_a(tables.name, 3), "Referenced Study Sequence");
    EXPECT_EQ(walk_a(tables.name, 4), "none");  // past the module's last row: no module as a row
    EXPECT_EQ(walk_a(nullptr, 0), "none");
}

TEST_F(RowView, EnteringASequenceStepsOverItemEndRows) {
    for (bool item_ends : {false, true}) {
        Tables tables(item_ends);
        struct Case {
            AbcRow *start;
            unsigned long n;
            int answer;
            AbcRow *out;
        };
        const Case cases[] = {
            {tables.name, 1, 0, tables.a1},         {tables.name, 3, 0, tables.study_row},
            {tables.name, 0, 1, nullptr},           // not a sequence
            {tables.name, 4, 1, nullptr},           // past the module's last row
            {tables.a1, 3, 0, tables.code},         // on into the second item
            {tables.a1, 4, 1, nullptr},
        };
        for (const Case &c : cases) {
            AbcRow *out = nullptr;
            EXPECT_EQ(row_enter_sequence(c.start, c.n, out), c.answer) << item_ends << " " << c.n;
            EXPECT_EQ(out, c.out) << item_ends << " " << c.n;
        }
    }
    // A sequence whose first item holds no rows is not entered.
    RowTables rows;
    AbcModule *module = rows.module("M", "M");
    AbcRow *sequence = rows.row(module, kReferencedImages);
    rows.item(sequence);
    AbcRow *out = nullptr;
    EXPECT_EQ(row_enter_sequence(sequence, 0, out), 1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RowView, FindingAnItem) {
    Tables tables(false);
    struct Case {
        AbcRow *from;
        uint32_t tag;
        int16_t n;
        int answer;
        AbcRow *cursor;
    };
    const Case cases[] = {
        {tables.name, kReferencedImages, 0, 0, tables.a1},
        {tables.name, kReferencedImages, 1, 0, tables.a1},
        {tables.name, kReferencedImages, 2, 0, tables.a2},
        {tables.name, kReferencedImages, 3, 1, tables.name},     // beyond the last item
        {tables.name, kReferencedImages, -1, 1, tables.name},
        {tables.id, kReferencedImages, 1, 1, tables.id},          // only rows after the cursor
        {tables.name, kPatientId, 1, 1, tables.name},             // not a sequence
        {tables.name, kReferencedStudies, 1, 0, tables.study_row},
        {tables.name, kReferencedStudies, 2, 1, tables.name},     // an item without rows
        {tables.name, 0x00091001u, 1, 1, tables.name},
    };
    for (const Case &c : cases) {
        AbcRow *cursor = c.from;
        EXPECT_EQ(row_find_item(cursor, uint16_t(c.tag >> 16), uint16_t(c.tag), c.n), c.answer)
            << std::hex << c.tag << " " << c.n;
        EXPECT_EQ(cursor, c.cursor) << std::hex << c.tag << " " << c.n;
    }
}

TEST_F(RowView, UpGoesToTheFirstRowOfTheEnclosingList) {
    Tables tables(true);
    struct Case {
        AbcRow *from;
        AbcRow *to;
    };
    const Case cases[] = {
        {tables.code, tables.a1},    // nested: the first row of the outer sequence's first item
        {tables.a2, tables.name},    // in a top-level sequence: the module's first row
        {tables.id, tables.name},    // top level: the module's first row
    };
    for (const Case &c : cases) {
        AbcRow *cursor = c.from;
        row_up(cursor);
        EXPECT_EQ(cursor, c.to) << c.from->name;
    }
    EXPECT_EQ(enclosing_sequence(tables.id), nullptr);
    EXPECT_EQ(enclosing_item(tables.id), nullptr);
    EXPECT_EQ(enclosing_sequence(tables.a2), tables.images);
    EXPECT_EQ(enclosing_item(tables.a2), tables.second);
    EXPECT_EQ(enclosing_sequence(tables.code), tables.nested);
    EXPECT_EQ(enclosing_sequence(tables.second), nullptr);  // an item row lies in no item
}

TEST_F(RowView, RowInformationTexts) {
    struct Case {
        uint32_t tag;
        const char *vr;
        const char *vm;
    };
    const Case cases[] = {
        {0x00181600u, "CS", "1-3"},           // "1-3"
        {0x00081048u, "PN", "1-n"},           // Physician(s) of Record
        {0x00080008u, "CS", "n"},             // Image Type, "2-n"
        {0x00280030u, "DS", "2"},             // Pixel Spacing
        {0x00280106u, "US or SS", "1"},       // Smallest Image Pixel Value
        {0x00281101u, "US\\US or SS\\US", "3"},  // Red Palette Color LUT Descriptor
        {0x7FE00010u, "OW or OB", "1"},
    };
    for (const Case &c : cases) {
        RowTables rows;
        AbcRow *row = rows.row(rows.module("M", "M"), c.tag);
        row->text = "the second text";
        RowInfo info;
        ASSERT_EQ(element_info(app_.get(), row, 0, info), 0);
        EXPECT_EQ(info.vr, c.vr) << std::hex << c.tag;
        EXPECT_EQ(info.vm, c.vm) << std::hex << c.tag;
        EXPECT_STREQ(info.text, "the second text");
        EXPECT_EQ(last_row(), row);
    }
}

TEST_F(RowView, TagKinds) {
    struct Case {
        const char *tag;
        int kind;
    };
    const Case cases[] = {
        {"0008 1140", 3}, {"0010 0010", 1}, {"0008 0008", 2}, {"0018 1600", 2}, {"0009 1001", 1}, {"", 0},
        {"zz", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(tag_kind(app_.get(), c.tag), c.kind) << c.tag;
}

TEST(TranslateChars, EachCharacterByItsFirstPositionInFrom) {
    struct Case {
        const char *from, *to, *text, *expected;
    };
    const Case cases[] = {
        {"ab", "x", "abc", "xbc"},          // b has no counterpart in to
        {"abc", "xyz", "cabbage", "zxyyxge"},
        {"aa", "xy", "a", "x"},             // the first position counts
        {"", "x", "abc", "abc"},
        {"^", " ", "DOE^JOHN", "DOE JOHN"},
        {"\xE9", "e", "caf\xE9", "cafe"},  // Latin-1 bytes
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        translate_chars(c.from, c.to, text);
        EXPECT_EQ(text, c.expected) << c.from << " " << c.to << " " << c.text;
    }
}

}  // namespace
}  // namespace scrivel
