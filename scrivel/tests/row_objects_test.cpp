// The row view on real objects: every element an object holds shows as a row
// with its element flag, and edits at a row change only what they name, as
// pydicom reads the saved file back.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "row_objects.h"
#include "row_view.h"
#include "velmor_testing/scratch_dir.h"

namespace scrivel {
namespace {

using row_view_test::DictionaryApp;
using row_view_test::TabledObject;

std::string flat_elements_script() {
    return velmor_testing::source_dir() + "/scrivel/tests/tools/flat_elements.py";
}

std::string hex_of(const std::string &bytes) {
    std::string hex;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex;
}

bool is_text_vr(int32_t vr) {
    switch (vr) {
    case VR_AE: case VR_AS: case VR_CS: case VR_DA: case VR_DS: case VR_DT: case VR_IS: case VR_LO:
    case VR_LT: case VR_PN: case VR_SH: case VR_ST: case VR_TM: case VR_UI:
        return true;
    default:
        return false;
    }
}

std::string tag_path(const char *tag_text) {
    std::string path = tag_text;
    path.erase(4, 1);  // "GGGG EEEE" -> "GGGGEEEE"
    return path;
}

// What the row view shows of an object: for each row with an element its
// path (as flat_elements.py writes it) and value text; sequences entered item
// by item through row_find_item and listed with sequence_next_row.
class ShownRows {
public:
    explicit ShownRows(AppData *app) : app_(app) {}

    void module(AbcRow *cursor, RowText &text) {
        do {
            row(cursor, text, "");
        } while (row_next(app_, cursor, text) == 0);
    }

    std::map<std::string, std::string> rows;  // path -> value text

private:
    void row(AbcRow *shown, const RowText &text, const std::string &prefix) {
        if (!text.element_flag) return;
        const std::string path = prefix + tag_path(text.tag);
        // An attribute two modules list (Image Type) shows in both.
        const auto [at, first] = rows.emplace(path, text.value);
        if (!first) {
            EXPECT_EQ(at->second, text.value) << path;
        }
        if (!is_item_row(shown->child)) return;
        const uint16_t group = uint16_t(shown->tag >> 16), element = uint16_t(shown->tag);
        for (int16_t item = 1; item < 1000; ++item) {
            AbcRow *cursor = shown;
            if (row_find_item(cursor, group, element, item) != 0) break;
            const std::string item_prefix = path + "/" + std::to_string(item) + "/";
            RowText inner;
            for (;;) {
                AbcRow *at = cursor;
                const int16_t answer = sequence_next_row(app_, cursor, inner);
                if (answer == 1) break;
                row(at, inner, item_prefix);
                if (answer == 2) break;
            }
        }
    }

    static bool is_item_row(const AbcRow *row) { return row && row->tag == 0xFFFEE000u; }

    AppData *app_;
};

struct Expected {
    std::string vr;
    std::string hex;
};

std::map<std::string, Expected> pydicom_elements(const std::string &file) {
    std::map<std::string, Expected> elements;
    std::istringstream lines(row_view_test::python_file_output(flat_elements_script(), {"list", file}));
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t'), second = line.find('\t', tab + 1);
        elements[line.substr(0, tab)] = {line.substr(tab + 1, second - tab - 1), line.substr(second + 1)};
    }
    return elements;
}

void check_every_element_is_a_row(const std::string &file) {
    SCOPED_TRACE(file);
    DictionaryApp app;
    ASSERT_TRUE(app.loaded());
    TabledObject object;
    ASSERT_TRUE(object.open(app.get(), file));
    ShownRows shown(app.get());
    const AbcClass *table = object.table();
    unsigned long n = 0;
    for (const AbcModule *module = table->modules; module; module = module->next, ++n) {
        AbcRow *cursor = nullptr;
        RowText text;
        if (module_rows(app.get(), table, n, cursor, text) == 0) shown.module(cursor, text);
    }
    std::map<std::string, Expected> expected = pydicom_elements(file);
    ASSERT_FALSE(expected.empty());
    for (const auto &[path, value] : expected) {
        const auto row = shown.rows.find(path);
        if (row == shown.rows.end()) {
            ADD_FAILURE() << path << " has no row with its element";
            continue;
        }
        int32_t vr = VR_UNKNOWN;
        getVR(app.get(), uint32_t(std::stoul(path.substr(path.size() - 8), nullptr, 16)), &vr);
        if (value.vr.size() == 2 && is_text_vr(vr) && value.vr != "UN") {
            std::string bytes;
            for (size_t i = 0; i + 1 < value.hex.size(); i += 2)
                bytes += char(std::stoi(value.hex.substr(i, 2), nullptr, 16));
            EXPECT_EQ(hex_of(row->second), hex_of(bytes.substr(0, bytes.find('\0')))) << path;
        }
    }
    for (const auto &[path, value] : shown.rows) {
        if (path.compare(0, 4, "0002") == 0) continue;  // pydicom keeps the meta header apart
        EXPECT_TRUE(expected.count(path)) << path << " is shown but pydicom does not read it";
    }
}

TEST(RowObjects, EveryElementOfPydicomsFilesIsARow) {
    for (const char *name : {"CT_small.dcm", "MR_small_bigendian.dcm"}) {
        const std::string file = row_view_test::pydicom_file(name);
        if (file.empty()) GTEST_SKIP() << "pydicom's " << name << " is not installed";
        check_every_element_is_a_row(file);
    }
}

TEST(RowObjects, EveryElementOfTheSamplesIsARow) {
    VELMOR_SKIP_WITHOUT_SAMPLES();
    const std::string folder = velmor_testing::sample_dir() + "/dicom/";
    for (const char *name : {"nm/NM-MONO2-16-13x-heart.dcm", "nm/barphantom.dcm", "nm/Jaszack.dcm",
                             "other/CR-MONO1-10-chest"})
        check_every_element_is_a_row(folder + name);
}

// The module of that name, its first row, and the row number of `tag` in it.
struct ModuleRow {
    AbcRow *first = nullptr;
    unsigned long n = 0;
};

ModuleRow module_row(const AbcClass *table, const char *module_name, uint32_t tag) {
    for (const AbcModule *module = table->modules; module; module = module->next) {
        if (std::string(module->name) != module_name) continue;
        unsigned long n = 0;
        for (AbcRow *row = module->rows; row; row = row->next, ++n)
            if (row->tag == tag) return {module->rows, n};
    }
    ADD_FAILURE() << module_name << " has no row " << std::hex << tag;
    return {};
}

// The first row of item `item` of the sequence `tag` among the rows from `from`.
AbcRow *item_start(AbcRow *from, uint32_t tag, int16_t item) {
    AbcRow *cursor = from;
    EXPECT_EQ(row_find_item(cursor, uint16_t(tag >> 16), uint16_t(tag), item), 0);
    return cursor;
}

unsigned long row_number(const AbcRow *first, uint32_t tag) {
    unsigned long n = 0;
    for (const AbcRow *row = first; row && row->tag != tag; row = row->next) ++n;
    return n;
}

class RowEdits : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = row_view_test::pydicom_file("CT_small.dcm");
        if (source_.empty()) GTEST_SKIP() << "pydicom's CT_small.dcm is not installed";
        ASSERT_TRUE(app_.loaded());
        ASSERT_TRUE(object_.open(app_.get(), source_));
        table_ = object_.table();
        patient_ = module_row(table_, "Patient", 0x00100010u);
        ASSERT_NE(patient_.first, nullptr);
    }

    // What pydicom sees changed in the object saved now.
    std::string saved_changes() {
        const std::string saved = scratch_.file("saved.dcm");
        EXPECT_EQ(DO_copyObjectToFile(app_.get(), object_.io(), saved.c_str()), 0);
        return row_view_test::python_file_output(flat_elements_script(), {"diff", source_, saved});
    }

    DictionaryApp app_;
    TabledObject object_;
    velmor_testing::ScratchDir scratch_{"row_edits"};
    std::string source_;
    AbcClass *table_ = nullptr;
    ModuleRow patient_;
};

constexpr uint32_t kOtherPatientIds = 0x00101002u;

TEST_F(RowEdits, RefusedEditsChangeNothing) {
    AppData *app = app_.get();
    DicomObject *object = object_.object();
    struct Case {
        const char *what;
        unsigned long n;
        const char *tag, *value;
        int16_t up;
        int16_t answer;
    };
    const Case cases[] = {
        {"a number that does not parse", 0, "0028 0010", "rows", 0, 2},
        {"pixel data", 0, "7FE0 0010", "00", 0, 3},
        {"no row n", 100000, "0010 0010", "X", 0, 1},
        {"up at top level", 0, "0010 0010", "X", 1, 3},
        {"a command element", 0, "0000 0100", "1", 0, 5},
        {"a group DICOM reserves", 0, "0003 0010", "X", 0, 5},
        {"a meta element the save writes", 0, "0002 0010", "1.2.840.10008.1.2", 0, 5},
        {"an item tag", 0, "FFFE E000", "", 0, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(row_add_element(app, object, patient_.first, c.n, c.tag, c.value, c.up), c.answer) << c.what;
    // Deleting: no row n, up at top level.
    EXPECT_EQ(row_delete_element(app, object, patient_.first, 100000, 0), 1);
    EXPECT_EQ(row_delete_element(app, object, patient_.first, 0, 1), 3);
    // A row without element: deleted "if present", so done, and nothing changes.
    const unsigned long birth_time = row_number(patient_.first, 0x00100032u);  // not held
    EXPECT_EQ(row_delete_element(app, object, patient_.first, birth_time, 0), 0);
    EXPECT_EQ(saved_changes(), "\n");
}

TEST_F(RowEdits, HeldSequencesAndPixelDataAreKept) {
    AppData *app = app_.get();
    DicomObject *object = object_.object();
    // A sequence tag would make an empty sequence in place of the items.
    const unsigned long ids = row_number(patient_.first, kOtherPatientIds);
    EXPECT_EQ(row_add_element(app, object, patient_.first, ids, "0010 1002", "x", 0), 4);
    const ModuleRow pixels = module_row(table_, "Image Pixel", 0x7FE00010u);
    ASSERT_NE(pixels.first, nullptr);
    EXPECT_EQ(row_delete_element(app, object, pixels.first, pixels.n, 0), 4);
    EXPECT_EQ(saved_changes(), "\n");
}

TEST_F(RowEdits, EditsAtRowsChangeOnlyTheirElements) {
    AppData *app = app_.get();
    DicomObject *object = object_.object();
    // Replace at a top-level row, and in the first item of Other Patient IDs.
    ASSERT_EQ(row_add_element(app, object, patient_.first, 0, "0010 0010", "EDITED^NAME", 0), 0);
    AbcRow *first_item = item_start(patient_.first, kOtherPatientIds, 1);
    ASSERT_EQ(row_add_element(app, object, first_item, 0, "0010 0020", "NEWID1", 0), 0);
    // With the up flag: beside the sequence, at the top level.
    ASSERT_EQ(row_add_element(app, object, first_item, 0, "0010 21B0", "HISTORY", 1), 0);
    // A new element in the second item, counted across the first item's rows.
    AbcRow *second_item = item_start(patient_.first, kOtherPatientIds, 2);
    unsigned long first_rows = row_number(first_item, 0xFFFFFFFFu);
    ASSERT_EQ(row_add_element(app, object, first_item, first_rows, "0010 0021", "ISSUER", 0), 0);
    // Delete the second item's Type of Patient ID, and the top-level Patient's Sex.
    ASSERT_EQ(row_delete_element(app, object, second_item, row_number(second_item, 0x00100022u), 0), 0);
    ASSERT_EQ(row_delete_element(app, object, patient_.first, row_number(patient_.first, 0x00100040u), 0), 0);
    EXPECT_EQ(saved_changes(),
              "changed 00100010 EDITED^NAME\n"
              "removed 00100040\n"
              "changed 00101002/1/00100020 NEWID1\n"
              "added 00101002/2/00100021 ISSUER\n"
              "removed 00101002/2/00100022\n"
              "changed 001021B0 HISTORY\n");
}

TEST_F(RowEdits, UpFlagDeletesTheItem) {
    AbcRow *first_item = item_start(patient_.first, kOtherPatientIds, 1);
    ASSERT_EQ(row_delete_element(app_.get(), object_.object(), first_item, 1, 1), 0);
    // The second item is now the first.
    EXPECT_EQ(saved_changes(),
              "changed 00101002/1/00100020 1234ABCD\n"
              "removed 00101002/2/00100020\n"
              "removed 00101002/2/00100022\n");
}

}  // namespace
}  // namespace scrivel
