// The patient/study value list and the values of the tags a text file names,
// on pydicom's CT_small.dcm, checked against the bytes pydicom reads.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "row_objects.h"
#include "row_view.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

namespace scrivel {
namespace {

using row_view_test::DictionaryApp;
using row_view_test::TabledObject;

// A value that is empty or not held still takes its place in the list. The trailing blank matches
// the one entry() ends with, so expected lists are built by plain concatenation.
const char kEmpty[] = "{} ";

// Opens one object and keeps pydicom's reading of the same file beside it, so the expected values
// come from an independent reader. A skip or a failed ASSERT in SetUp keeps the test body from
// running.
class FixedLists : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = row_view_test::pydicom_file("CT_small.dcm");
        if (source_.empty()) GTEST_SKIP() << "pydicom's CT_small.dcm is not installed";
        ASSERT_TRUE(app_.loaded());
        ASSERT_TRUE(object_.open(app_.get(), source_));
        std::istringstream lines(row_view_test::python_file_output(
            velmor_testing::source_dir() + "/scrivel/tests/tools/flat_elements.py", {"list", source_}));
        for (std::string line; std::getline(lines, line);) {
            // The path ends at the first tab and the hex digits start after the last one; whatever
            // stands between them is not needed here.
            const size_t tab = line.find('\t');
            const std::string hex = line.substr(line.rfind('\t') + 1);
            std::string bytes;
            // Two digits make one byte, so "4142" becomes "AB". An empty value has no digits and
            // stays an empty text.
            for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
            // The text ends at its first zero byte; without one, find gives npos and all the bytes
            // are kept.
            values_[line.substr(0, tab)] = bytes.substr(0, bytes.find('\0'));
        }
    }

    // pydicom's bytes of a top-level text element as one list entry.
    std::string entry(const std::string &path) {
        // Checked first because the lookup below would insert an empty text for an unknown path,
        // which would look like an element held empty.
        EXPECT_TRUE(values_.count(path)) << path;
        return "{" + values_[path] + "} ";
    }

    // The path is the same on each call, so a file has to be used before the next one is written.
    std::string tag_file(const std::string &text) {
        const std::string path = scratch_.file("tags.txt");
        EXPECT_TRUE(velmor_testing::write_file(path, text));
        return path;
    }

    // Declared before object_ and so destroyed after it: the object is closed while the
    // application record still exists.
    DictionaryApp app_;
    TabledObject object_;
    velmor_testing::ScratchDir scratch_{"fixed_lists"};
    std::string source_;
    std::map<std::string, std::string> values_;
};

std::string repeat(const std::string &text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(FixedLists, PatientAndStudyValues) {
    // Starts with text in it to show that the fill replaces the list and does not append to it.
    std::string list = "left over";
    ASSERT_EQ(fill_ris(app_.get(), object_.object(), list), 0);
    // Birth date held empty; Referring Physician's Address and Performing
    // Physician's Name not held.
    EXPECT_EQ(list, entry("00100010") + entry("00100040") + kEmpty + entry("00100020") + kEmpty +
                        entry("00080020") + entry("00080080") + kEmpty);

    // A value that braces cannot hold stays one list element.
    char name[] = "a}b ";
    DicomElement element{};
    element.group = 0x0010;
    element.element = 0x0010;
    element.vr = VR_PN;
    element.value = name;
    element.length = 4;
    ASSERT_EQ(DEF_add(app_.get(), object_.object(), nullptr, &element), 0);
    ASSERT_EQ(fill_ris(app_.get(), object_.object(), list), 0);
    // The quoted name takes positions 0 to 5, its own escaped blank being at 5. Searching from 6
    // therefore finds the separator, and the comparison covers the name and that separator.
    EXPECT_EQ(list.substr(0, list.find(' ', 6) + 1), "a\\}b\\  ");
}

TEST_F(FixedLists, TagFileLines) {
    const std::string nine_empty = repeat(kEmpty, 9);
    // Nine tag characters and 110 blanks make 119, so the second tag on that line starts at offset
    // 119. The comment line reaches the same offset with its semicolon and 118 letters. Neither
    // tag there may appear as a line of its own.
    const std::string long_blank(110, ' ');
    struct Case {
        const char *what;
        std::string file;
        std::string names, values;
    };
    // Names and values have nine slots in each case, padded with empty elements. A name is at most
    // the first nine characters of its line, so the short "zzzz" keeps its line end. The text with
    // a zero byte is given its length of 11, as the constructor would otherwise stop at that byte.
    const Case cases[] = {
        {"a comment and three tags", ";Patient\n0010 0010\n0008 0020 Study Date\n0008 0060",
         "{0010 0010} {0008 0020} {0008 0060} " + repeat(kEmpty, 6),
         entry("00100010") + entry("00080020") + entry("00080060") + repeat(kEmpty, 6)},
        {"more than nine tags: the first nine", repeat("0008 0060\n", 9) + "0010 0010\n",
         repeat("{0008 0060} ", 9), repeat(entry("00080060"), 9)},
        {"over-long lines are read once", "0010 0010" + long_blank + "0008 0060 x\n;" +
                                              std::string(118, 'x') + "0008 0020\n0010 0020\n",
         "{0010 0010} {0010 0020} " + repeat(kEmpty, 7), entry("00100010") + entry("00100020") + repeat(kEmpty, 7)},
        {"not a tag, an absent tag", "zzzz\n0008 1050\n", "{zzzz\n} {0008 1050} " + repeat(kEmpty, 7), nine_empty},
        {"an empty file", "", nine_empty, nine_empty},
        {"a zero byte ends the slot", std::string("0010\0 0010\n", 11), "{0010} " + repeat(kEmpty, 8), nine_empty},
    };
    for (const Case &c : cases) {
        std::string names, values;
        ASSERT_EQ(fill_win(app_.get(), object_.object(), tag_file(c.file).c_str(), names, values), 0) << c.what;
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(values, c.values) << c.what;
    }
}

TEST_F(FixedLists, TheObjectsSearchPositionStays) {
    // Where a path walk left the search: in the second item of Other Patient IDs.
    DicomObject *object = object_.object();
    ElementNode *cursor = nullptr;
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0x0010, 0x1002, 2), 0);
    // Kept as a pointer, so the checks below ask for the very same node and not merely one with an
    // equal tag.
    ElementNode *const position = object->current;
    std::string list, names, values;
    ASSERT_EQ(fill_ris(app_.get(), object, list), 0);
    EXPECT_EQ(object->current, position);
    // One tag is held and one is absent, so the position must survive a search that finds nothing
    // as well as one that succeeds.
    ASSERT_EQ(fill_win(app_.get(), object, tag_file("0010 0010\n0008 1050\n").c_str(), names, values), 0);
    EXPECT_EQ(object->current, position);
}

TEST_F(FixedLists, UnreadableTagFiles) {
    // Neither text is reset between the three calls, so the two checks at the end show that no
    // refusal touched them.
    std::string names = "kept", values = "kept";
    EXPECT_EQ(fill_win(app_.get(), object_.object(), scratch_.file("missing.txt").c_str(), names, values), 1);
    // Here the path is the scratch directory itself, which exists but cannot be read as a file.
    EXPECT_EQ(fill_win(app_.get(), object_.object(), scratch_.path().c_str(), names, values), 1);
    // A device that reads without end is refused, not read until it ends.
    EXPECT_EQ(fill_win(app_.get(), object_.object(), "/dev/zero", names, values), 1);
    EXPECT_EQ(names, "kept");
    EXPECT_EQ(values, "kept");
}

}  // namespace
}  // namespace scrivel
