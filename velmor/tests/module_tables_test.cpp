// Module tables: the definition file's reading (includes, nesting, repeating
// groups), the class an object gets, rows of real files against pydicom, and
// edits through rows, which keep every row where it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "module_tables/module_table_data.h"
#include "element_tree/tree.h"
#include "velmor.h"
#include "writer_test_support.h"

namespace {

using writer_test::App;
using writer_test::Object;

// Feeds the module table parser small hand-written texts, then takes the tables of a real CT file
// through lookups, edits and rebinds. The fixture's tests start from an imported file with its
// tables made. They take row pointers first and then edit: DEF_ calls bring the rows up to date
// themselves, while after DE_ and DO_ calls the rows follow at RebindABCDef. Tests that need the
// object changed beforehand import it themselves and make the tables afterwards, since the class
// is chosen from the object's content at that moment.
const char HAND_BUILT[] =
    "# a comment\n"
    "T\tM.1\tM\tPatient Module Attributes\n"
    "A\t0\t00100010\t2\tPatient's Name\tPatient's full name. More text.\n"
    "A\t0\t00101002\t3\tOther Patient IDs Sequence\tOther IDs, e.g. old ones. Zero or more items.\n"
    "N\t1\tX.1\t>Include 'Id Macro' Table X.1\n"
    "N\t0\t-\tInclude 'Missing Macro' Table Z.9\n"
    "A\t0\t60xx0010\t1\tOverlay Rows\t-\n"
    "T\tX.1\tX\tId Macro\n"
    "A\t0\t00100020\t1\tPatient ID\tAn id.\n"
    "A\t0\t00100022\t1C\tType of Patient ID\t-\n"
    "I\tI.1\tTest Image\n"
    "E\tM.1\tM\tPatient\n"
    "E\t-\tU\tNowhere\n"
    "S\t1.2.3\tI.1\n";

TEST(ModuleTableData, ReadsNestingIncludesAndTypes) {
    std::string reason;
    const auto data = velmor::parse_module_tables(HAND_BUILT, reason);
    ASSERT_TRUE(data) << reason;
    const velmor::ModuleTemplate &module = data->modules.at("M.1");
    // Three attributes, although five lines follow the table's heading: X.1 goes in at depth 1,
    // below the sequence before it, and Z.9 is in no table of the text, so its include adds
    // nothing and is no error.
    ASSERT_EQ(module.attributes.size(), 3u);
    EXPECT_EQ(module.attributes[0].type, "2");
    EXPECT_EQ(module.attributes[0].text, "Patient's full name.");
    // The text is cut after its first sentence. The stop in "e.g. old" ends none, so the cut comes
    // after "ones."
    EXPECT_EQ(module.attributes[1].text, "Other IDs, e.g. old ones.");
    ASSERT_EQ(module.attributes[1].children.size(), 2u);
    EXPECT_EQ(module.attributes[1].children[1].tag, "00100022");
    EXPECT_EQ(module.attributes[1].children[1].type, "1C");
    EXPECT_EQ(module.attributes[2].tag, "60xx0010");
    EXPECT_TRUE(module.attributes[2].matches(0x60020010u));
    EXPECT_FALSE(module.attributes[2].matches(0x60020011u));
    // The x digits become zeros, which gives the key of the first overlay group.
    EXPECT_EQ(module.attributes[2].base_key(), 0x60000010u);
    // Repeating groups are the even groups 6000 to 601E; odd ones are private.
    const std::pair<uint32_t, bool> overlay_groups[] = {
        {0x60000010u, true},  {0x601E0010u, true},  {0x60010010u, false}, {0x60030010u, false},
        {0x601F0010u, false}, {0x60200010u, false}, {0x60FF0010u, false}, {0x61000010u, false}};
    for (const auto &[key, bound] : overlay_groups)
        EXPECT_EQ(module.attributes[2].matches(key), bound) << std::hex << key;
    const velmor::IodTemplate &iod = data->iods.at("I.1");
    EXPECT_EQ(iod.name, "Test Image");
    ASSERT_EQ(iod.modules.size(), 2u);
    // The IOD points at the entry in the modules map and holds no copy of it.
    EXPECT_EQ(iod.modules[0].module, &module);
    // A dash names no table: the module keeps its place and name in the IOD, with a null template.
    EXPECT_EQ(iod.modules[1].module, nullptr);
    EXPECT_EQ(data->sop_classes.at("1.2.3"), "I.1");
}

// Each text breaks one rule, and the parser must both give nothing and say why. The reason is a
// new string in each round, so a message left by an earlier case cannot pass for this one's.
TEST(ModuleTableData, RefusesWhatIsNoTableFile) {
    const char *const cases[] = {
        "",                                              // no IOD, no module
        "garbage\n",                                     // no record
        "A\t0\t00100010\t2\tName\tText\n",               // attribute outside a table
        "T\tM.1\tM\tX\nA\t99\t00100010\t2\tName\tText\n",  // depth out of range
        "T\tM.1\tM\tX\nA\t0\t0010001\t2\tName\tText\n",    // short tag
        "T\tM.1\tM\tX\nA\t0\t0010001G\t2\tName\tText\n",   // not hexadecimal
        "T\tM.1\tM\tX\nT\tM.1\tM\tY\n",                  // a table twice
    };
    for (const char *text : cases) {
        std::string reason;
        EXPECT_FALSE(velmor::parse_module_tables(text, reason)) << text;
        EXPECT_FALSE(reason.empty()) << text;
    }
}

// M.1 includes X.1 below its sequence, and X.1 includes M.1 again. The circle is cut at that
// second M.1, which leaves Content Sequence holding Value Type and nothing deeper.
TEST(ModuleTableData, TablesIncludingThemselvesExpandOnce) {
    std::string reason;
    const std::string text =
        "T\tM.1\tM\tContent\nA\t0\t0040A730\t1\tContent Sequence\t-\nN\t1\tX.1\t>Include Table X.1\n"
        "T\tX.1\tX\tItem\nA\t0\t0040A040\t1\tValue Type\t-\nN\t0\tM.1\tInclude Table M.1\n"
        "I\tI.1\tX\nE\tM.1\tM\tContent\n";
    const auto data = velmor::parse_module_tables(text, reason);
    ASSERT_TRUE(data) << reason;
    const auto &attributes = data->modules.at("M.1").attributes;
    ASSERT_EQ(attributes.size(), 1u);
    ASSERT_EQ(attributes[0].children.size(), 1u);
    EXPECT_TRUE(attributes[0].children[0].children.empty());
}

// Twelve tables, each including the next ten times, add no row but would
// make 10^12 visits: the file is refused at once.
TEST(ModuleTableData, IncludesThatFanOutWithoutEndAreRefused) {
    std::string text = "T\tM.1\tM\tTop\n";
    for (int i = 0; i < 10; ++i) text += "N\t0\tX.1\tInclude Table X.1\n";
    for (int level = 1; level <= 12; ++level) {
        text += "T\tX." + std::to_string(level) + "\tX\tMacro\n";
        // The twelfth table stays empty, so the chain ends there and no table includes itself. The
        // refusal must therefore come from the amount of work and not from the check for circles.
        for (int i = 0; level < 12 && i < 10; ++i)
            text += "N\t0\tX." + std::to_string(level + 1) + "\tInclude Table\n";
    }
    text += "I\tI.1\tX\nE\tM.1\tM\tTop\n";
    std::string reason;
    EXPECT_FALSE(velmor::parse_module_tables(text, reason));
    // The reason has to name the module whose expansion was given up.
    EXPECT_NE(reason.find("M.1"), std::string::npos) << reason;
}

// Both macros bring 00081199 into the same item. The first one's type and text stay, and the
// second one's children are merged in behind those already there: 00081150 and 00081160 come from
// X.1, the repeated 00081150 is dropped, and 0062000B is added from X.2.
TEST(ModuleTableData, AnAttributeTwoMacrosBringIsOneRow) {
    std::string reason;
    const std::string text =
        "T\tM.1\tM\tContent\nA\t0\t0040A730\t1\tContent Sequence\t-\n"
        "N\t1\tX.1\t>Include Table X.1\nN\t1\tX.2\t>Include Table X.2\n"
        "T\tX.1\tX\tImage\nA\t0\t00081199\t1\tReferenced SOP Sequence\tImage reference.\n"
        "A\t1\t00081150\t1\tReferenced SOP Class UID\t-\nA\t1\t00081160\t1C\tReferenced Frame Number\t-\n"
        "T\tX.2\tX\tComposite\nA\t0\t00081199\t1C\tReferenced SOP Sequence\tComposite reference.\n"
        "A\t1\t00081150\t1\tReferenced SOP Class UID\t-\nA\t1\t0062000B\t1C\tReferenced Segment Number\t-\n"
        "A\t0\t0040A040\t1\tValue Type\t-\n"
        "I\tI.1\tX\nE\tM.1\tM\tContent\n";
    const auto data = velmor::parse_module_tables(text, reason);
    ASSERT_TRUE(data) << reason;
    const auto &item = data->modules.at("M.1").attributes.at(0).children;
    ASSERT_EQ(item.size(), 2u);
    EXPECT_EQ(item[0].tag, "00081199");
    EXPECT_EQ(item[0].type, "1");
    EXPECT_EQ(item[0].text, "Image reference.");
    std::vector<std::string> inner;
    for (const auto &attribute : item[0].children) inner.push_back(attribute.tag);
    EXPECT_EQ(inner, (std::vector<std::string>{"00081150", "00081160", "0062000B"}));
    EXPECT_EQ(item[1].tag, "0040A040");
}

const std::string CT_SMALL = std::string(writer_test::kPydicomTestFiles) + "/CT_small.dcm";

std::vector<std::string> module_names(const AbcClass *table) {
    std::vector<std::string> names;
    for (const AbcModule *module = table->modules; module; module = module->next) names.push_back(module->name);
    return names;
}

// Goes depth first: a row, the rows below it, then its next sibling. A null row ends the walk, so
// modules without rows and rows without children need no check by the caller.
void walk_rows(const AbcRow *row, const std::function<void(const AbcRow *)> &visit) {
    for (; row; row = row->next) {
        // The visit comes before the child pointer is read, so rows that a visitor makes with
        // ExpandABCRow are walked as well.
        visit(row);
        walk_rows(row->child, visit);
    }
}

void walk_all(const AbcClass *table, const std::function<void(const AbcRow *)> &visit) {
    for (const AbcModule *module = table->modules; module; module = module->next) walk_rows(module->rows, visit);
}

// An element whose value is a text of the given (even) length.
DicomElement text_element(uint16_t group, uint16_t element, int32_t vr, const char *text, uint32_t length) {
    DicomElement made{};
    made.group = group;
    made.element = element;
    made.vr = vr;
    // The cast only suits the field's type. The element borrows the caller's text, which must live
    // until the call that takes the element has returned.
    made.value = const_cast<char *>(text);
    made.length = length;
    return made;
}

// Looks at the module's top-level rows only, so the same tag inside a sequence item is not found.
// Gives null when there is no such row.
const AbcRow *find_row(const AbcModule *module, uint32_t tag) {
    for (const AbcRow *row = module->rows; row; row = row->next)
        if (row->tag == tag) return row;
    return nullptr;
}

const AbcModule *find_module(const AbcClass *table, const std::string &name) {
    for (const AbcModule *module = table->modules; module; module = module->next)
        if (name == module->name) return module;
    return nullptr;
}

// Gives each test its own copy of the CT object with the tables made, so edits do not reach other
// tests. Members are destroyed in reverse order, so object_ goes before the application record it
// was read with.
class ModuleTables : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests use table_
    // without checking it.
    void SetUp() override {
        if (!velmor_testing::file_exists(CT_SMALL)) GTEST_SKIP() << "pydicom's CT_small.dcm is not installed";
        ASSERT_TRUE(object_.import(app_.get(), CT_SMALL));
        ASSERT_EQ(InitUABCDef(app_.get(), object_.object(), 0), 0);
        table_ = object_.object()->modules;
        ASSERT_NE(table_, nullptr);
    }
    App app_;
    Object object_;
    AbcClass *table_ = nullptr;
};

TEST_F(ModuleTables, ClassAndModulesFollowTheIod) {
    EXPECT_STREQ(table_->name, "CT Image");
    // Part 3's table of the CT Image IOD, then the private module.
    const std::vector<std::string> expected = {
        "Patient", "Clinical Trial Subject", "General Study", "Patient Study", "Clinical Trial Study",
        "General Series", "Clinical Trial Series", "Frame of Reference", "General Equipment", "General Image",
        "Image Plane", "Image Pixel", "Contrast/bolus", "Device", "CT Image", "Overlay Plane", "VOI LUT",
        "SOP Common", "P.R.I.V.A.T.E"};
    EXPECT_EQ(module_names(table_), expected);
    const AbcModule *patient = find_module(table_, "Patient");
    ASSERT_NE(patient, nullptr);
    const AbcRow *name = find_row(patient, 0x00100010u);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->name, "Patient's Name");
    EXPECT_STREQ(name->type, "2");
    EXPECT_NE(name->node, nullptr);
    // A top-level row's parent is its module, while a row inside an item has the item row as its
    // parent; in_item tells the two apart.
    EXPECT_EQ(name->parent, patient);
    EXPECT_EQ(name->in_item, 0);
    const AbcRow *rows = find_module(table_, "Image Pixel")->rows;
    EXPECT_EQ(rows->tag, 0x00280002u);  // Samples per Pixel leads the Image Pixel macro
    EXPECT_STREQ(rows->type, "1");
}

// Checks the binding from both sides: no element of the tree may lack a row, at whatever depth,
// and the tags of the bound top-level rows must be just those of the data set pydicom reads.
TEST_F(ModuleTables, EveryElementHeldIsARowAndPydicomAgrees) {
    std::set<const ElementNode *> bound;
    walk_all(table_, [&](const AbcRow *row) {
        if (row->node) bound.insert(row->node);
    });
    std::function<void(const ElementNode *)> check = [&](const ElementNode *level) {
        for (const ElementNode *node = level->child; node; node = node->next) {
            EXPECT_TRUE(bound.count(node)) << std::hex << node->group << "," << node->element;
            check(node);
        }
    };
    check(object_.object()->root);
    // The top-level rows with an element are the data set's elements that pydicom reads.
    std::set<uint32_t> ours;
    // Group 0002 is left out because pydicom keeps the file meta information apart from the data
    // set it walks. The set folds a tag bound in several modules into one entry.
    for (const AbcModule *module = table_->modules; module; module = module->next)
        for (const AbcRow *row = module->rows; row; row = row->next)
            if (row->node && (row->tag >> 16) != 0x0002) ours.insert(row->tag);
    std::string report;
    ASSERT_EQ(writer_test::run_python(
                  {"-c", "import sys, pydicom\nfor e in pydicom.dcmread(sys.argv[1]): print(int(e.tag))", CT_SMALL},
                  &report),
              0)
        << report;
    std::set<uint32_t> theirs;
    std::istringstream lines(report);
    // Python prints the whole tag as one decimal number, the group in its high half: 0010,0010
    // comes as 1048592.
    for (std::string line; std::getline(lines, line);) theirs.insert(uint32_t(std::stoul(line)));
    EXPECT_EQ(ours, theirs);
}

TEST_F(ModuleTables, ItemRowsFollowTheItemsHeld) {
    const AbcRow *sequence = find_row(find_module(table_, "Patient"), 0x00101002u);
    ASSERT_NE(sequence, nullptr);
    ASSERT_NE(sequence->node, nullptr);
    int items = 0;
    for (const AbcRow *item = sequence->child; item; item = item->next) {
        ++items;
        EXPECT_EQ(item->tag, 0xFFFEE000u);
        EXPECT_EQ(item->parent, sequence);
        // A sequence the object holds has one row for each of its items, so none of them may lack
        // an element; only an absent sequence has an item row without one.
        ASSERT_NE(item->node, nullptr);
        for (const AbcRow *row = item->child; row; row = row->next) {
            EXPECT_EQ(row->parent, item);
            EXPECT_NE(row->in_item, 0);
        }
    }
    int held = 0;
    // The tree keeps items as children of the sequence with group FFFE, so the row list is
    // compared with a count taken from the elements themselves.
    for (const ElementNode *node = sequence->node->child; node; node = node->next) held += node->group == 0xFFFE;
    EXPECT_EQ(items, held);
    EXPECT_EQ(isSQEmpty(const_cast<AbcRow *>(sequence)), 0);
}

// Adds, appends and deletes through rows, checking after each edit that the rows taken before it
// are still in place. The steps build on each other: the sequence made by the second one is the
// one that then gets another item and loses its first.
TEST_F(ModuleTables, EditsKeepRowsWhereTheyAre) {
    AbcModule *patient = const_cast<AbcModule *>(find_module(table_, "Patient"));
    auto *name_row = const_cast<AbcRow *>(find_row(patient, 0x00100010u));
    DicomElement element = text_element(0x0010, 0x0010, VR_PN, "Doe^Jane", 8);
    // With a null row the element goes to the top level of the data set. It is held already, so
    // this replaces the value and the row gets the new node.
    ASSERT_EQ(DEF_add(app_.get(), object_.object(), nullptr, &element), 0);
    EXPECT_EQ(find_row(patient, 0x00100010u), name_row);
    ASSERT_NE(name_row->node, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(name_row->node->value), name_row->node->length), "Doe^Jane");

    // An absent sequence: its one item row (made when asked for) has no
    // element; adding under it makes both.
    AbcRow *absent = nullptr;
    // Takes the first top-level row without an element that ExpandABCRow turns into an empty
    // sequence. The test of absent comes first so that no further sequence is expanded once one is
    // found, and the one of in_item keeps out rows inside items.
    walk_all(table_, [&](const AbcRow *row) {
        if (!absent && row->in_item == 0 && !row->node && ExpandABCRow(const_cast<AbcRow *>(row)) == 0 &&
            row->child && row->child->node == nullptr)
            absent = const_cast<AbcRow *>(row);
    });
    ASSERT_NE(absent, nullptr);
    EXPECT_NE(isSQEmpty(absent), 0);
    AbcRow *item = absent->child;
    DicomElement inner = text_element(0x0008, 0x0100, VR_SH, "T-1234", 6);
    // The item row says where the new element goes. Neither the sequence nor the item exists in
    // the tree yet, so both are made first, and the rows already handed out are bound to them.
    ASSERT_EQ(DEF_add(app_.get(), object_.object(), item, &inner), 0);
    EXPECT_NE(absent->node, nullptr);
    EXPECT_EQ(absent->child, item);
    ASSERT_NE(item->node, nullptr);
    EXPECT_EQ(isSQEmpty(absent), 0);
    EXPECT_NE(velmor::find_child(item->node, 0x0008, 0x0100), nullptr);

    // A second item, then deleting the first: the item row list follows.
    ASSERT_EQ(DEF_search(app_.get(), object_.object(), nullptr, uint16_t(absent->tag >> 16),
                         uint16_t(absent->tag), -1),
              0);
    // The search with -1 has added an item to the sequence, and the row list has grown behind the
    // first row without a rebind by the caller.
    ASSERT_NE(item->next, nullptr);
    AbcRow *second = item->next;
    // Item rows stand for positions and not for particular items. Of two rows the list gives up
    // the last, and the first is bound to the item that is left, so second must not be followed
    // after this.
    ASSERT_EQ(DEF_delete(app_.get(), object_.object(), item), 0);
    EXPECT_EQ(absent->child, item);  // the first item row now stands for the remaining item
    EXPECT_EQ(item->next, nullptr);
    (void)second;

    // Pixel data are never added through rows.
    DicomElement pixels{};
    pixels.group = 0x7FE0;
    pixels.element = 0x0010;
    EXPECT_NE(DEF_add(app_.get(), object_.object(), nullptr, &pixels), 0);

    // The rows go with the tables, so table_ and the row pointers taken above must not be used
    // from here on.
    ASSERT_EQ(DoneABCDef(object_.object()), 0);
    EXPECT_EQ(object_.object()->modules, nullptr);
    EXPECT_EQ(DoneABCDef(object_.object()), 0);  // twice is harmless
}

// A value replacing an element keeps the VR the element was read with,
// whatever its tag; new elements get none.
TEST_F(ModuleTables, ReplacedElementsKeepTheirReadVr) {
    struct Case {
        uint16_t group, element;
        int32_t vr;
        const char *expected;  // vr_text after the replace
    };
    const Case cases[] = {
        {0x0043, 0x1019, VR_UNKNOWN, "SS"},  // held, read as SS
        {0x0009, 0x1027, VR_UNKNOWN, "SL"},  // held, read as SL
        {0x0043, 0x10FE, VR_UNKNOWN, ""},    // not held: nothing to keep
        {0x0010, 0x0040, VR_CS, "CS"},       // a dictionary tag, held, read as CS
        {0x0010, 0x21C0, VR_US, ""},         // a dictionary tag not held: nothing to keep
    };
    // The bytes are never checked, only their number matters: all four go with the cases of
    // unknown VR and the first two with CS and US.
    const char bytes[] = {0x5E, 0x01, 0x00, 0x00};
    for (const Case &c : cases) {
        DicomElement element = text_element(c.group, c.element, c.vr, bytes, c.vr == VR_CS || c.vr == VR_US ? 2 : 4);
        ASSERT_EQ(DEF_add(app_.get(), object_.object(), nullptr, &element), 0);
        const ElementNode *node = velmor::find_child(object_.object()->root, c.group, c.element);
        ASSERT_NE(node, nullptr);
        // The last case passes US and still expects an empty text, so vr_text is carried over from
        // the node replaced and not derived from the VR handed in.
        EXPECT_STREQ(node->vr_text, c.expected) << std::hex << c.group << "," << c.element;
    }
}

// Takes the bytes by length and strips nothing, so the padding of a value read from a file shows:
// the name in the CT file ends in a space. The node must not be null.
std::string value_of(const ElementNode *node) {
    return std::string(static_cast<const char *>(node->value), node->length);
}

// Reads every field a caller of the rows reads, so that a row left pointing
// into freed memory shows under the address sanitizer.
size_t read_every_row(const AbcClass *table) {
    size_t bytes = 0;
    walk_all(table, [&](const AbcRow *row) {
        bytes += std::strlen(row->name) + std::strlen(row->text);
        // Group and length are read from the node itself, so a row bound to a freed node is caught
        // here even when its own texts are intact.
        if (row->node) bytes += row->node->length + row->node->group;
    });
    return bytes;
}

// Nodes that plain element edits replace or remove stay readable through the
// rows, cursors and node pointers taken before the edit, until the tables go.
// The rows under a sequence the object lacks are made when a walk asks for
// them, once; an object of many items would otherwise hold rows for every
// attribute of every absent sequence of every item.
TEST_F(ModuleTables, RowsOfAnAbsentSequenceAreMadeWhenAskedFor) {
    std::vector<AbcRow *> absent;
    AbcRow *plain = nullptr;
    // This walk only collects and expands nothing, so the child pointers checked next are as
    // InitUABCDef left them.
    walk_all(table_, [&](const AbcRow *row) {
        int32_t vr = 0;
        // A tag that getVR cannot find counts as no sequence, because vr is used only after a
        // result of 0.
        const bool sequence = getVR(app_.get(), row->tag, &vr) == 0 && vr == VR_SQ;
        if (row->in_item == 0 && !row->node && sequence) absent.push_back(const_cast<AbcRow *>(row));
        if (!plain && row->node && !sequence) plain = const_cast<AbcRow *>(row);
    });
    ASSERT_FALSE(absent.empty());
    for (AbcRow *row : absent) EXPECT_EQ(row->child, nullptr) << std::hex << row->tag;

    AbcRow *sequence = absent.front();
    ASSERT_EQ(ExpandABCRow(sequence), 0);
    AbcRow *item = sequence->child;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->tag, 0xFFFEE000u);
    EXPECT_EQ(item->node, nullptr);
    EXPECT_EQ(item->parent, sequence);
    EXPECT_EQ(item->next, nullptr);
    for (const AbcRow *inside = item->child; inside; inside = inside->next) {
        EXPECT_EQ(inside->node, nullptr);
        EXPECT_EQ(inside->parent, item);
        EXPECT_NE(inside->in_item, 0);
    }
    const AbcRow *first_inside = item->child;
    EXPECT_EQ(ExpandABCRow(sequence), 0);  // made once
    EXPECT_EQ(sequence->child, item);
    ASSERT_EQ(RebindABCDef(app_.get(), object_.object()), 0);
    EXPECT_EQ(sequence->child, item);  // kept: cursors may point into them
    EXPECT_EQ(item->child, first_inside);
    if (absent.size() > 1) {
        // Neither the expansion of one sequence nor the rebind may make rows for another.
        EXPECT_EQ(absent[1]->child, nullptr);
    }

    ASSERT_NE(plain, nullptr);
    // The result 1 says that there is nothing to expand, for a plain row as for a null one, while
    // 0 covers both a first expansion and a repeated one.
    EXPECT_EQ(ExpandABCRow(plain), 1);
    EXPECT_EQ(plain->child, nullptr);
    EXPECT_EQ(ExpandABCRow(nullptr), 1);
}

// Follows old nodes through three edits made while the tables exist: the name replaced, a sequence
// deleted and the Patient ID deleted. Until RebindABCDef the rows still point at the old nodes;
// after it they hold the new node or none. The old nodes must stay readable on both sides of that
// call.
TEST_F(ModuleTables, NodesTakenOutByElementEditsStayUntilRelease) {
    DicomObject *object = object_.object();
    AbcModule *patient = const_cast<AbcModule *>(find_module(table_, "Patient"));
    const AbcRow *name_row = find_row(patient, 0x00100010u);
    const AbcRow *sequence_row = find_row(patient, 0x00101002u);
    ASSERT_NE(name_row->node, nullptr);
    ASSERT_NE(sequence_row->node, nullptr);
    const ElementNode *old_name = name_row->node;
    const AbcRow *first_item = sequence_row->child;
    ASSERT_NE(first_item->child, nullptr);
    const AbcRow *inner_row = first_item->child;  // Patient ID of the first item
    ASSERT_EQ(inner_row->tag, 0x00100020u);
    const ElementNode *inner = inner_row->node;
    ASSERT_NE(inner, nullptr);

    // A cursor on the name, then the name replaced at the cursor's level.
    ElementNode *cursor = nullptr;
    // A search for FFFF,FFFF is used here and below to set the level back to the top of the data
    // set before the next search starts.
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0x0010, 0x0010, 0), 0);
    ElementNode *name_cursor = cursor;
    DicomElement name = text_element(0x0010, 0x0010, VR_PN, "Doe^Jane", 8);
    ASSERT_EQ(DE_add(app_.get(), object, &name), 0);
    EXPECT_EQ(value_of(old_name), "CompressedSamples^CT1 ");
    EXPECT_EQ(value_of(name_cursor), "CompressedSamples^CT1 ");
    EXPECT_EQ(name_row->node, old_name);  // not rebound yet

    // A cursor inside the sequence's first item, then the sequence deleted.
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    // The last argument picks the first item and leads into it, so the search after this one looks
    // among that item's own elements.
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0x0010, 0x1002, 1), 0);
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0x0010, 0x0020, 0), 0);
    ElementNode *inner_cursor = cursor;
    EXPECT_EQ(inner_cursor, inner);
    // DE_delete is given no cursor and works at the level the last search left. That was inside
    // the item, where the sequence itself is not found, so the level goes back to the top first.
    ASSERT_EQ(DE_search(app_.get(), object, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    DicomElement sequence{};
    sequence.group = 0x0010;
    sequence.element = 0x1002;
    ASSERT_EQ(DE_delete(app_.get(), object, &sequence), 0);
    // This node lies two levels below the one deleted, so the whole subtree has to be kept and not
    // just the sequence's own node.
    EXPECT_EQ(value_of(inner), "ABCD1234");
    read_every_row(table_);

    // Top-level edits take the same way.
    const ElementNode *old_id = find_row(patient, 0x00100020u)->node;
    ASSERT_NE(old_id, nullptr);
    DicomElement id{};
    id.group = 0x0010;
    id.element = 0x0020;
    ASSERT_EQ(DO_deleteElement(app_.get(), object, &id), 0);
    EXPECT_EQ(old_id->group, 0x0010);

    // Rebinding moves the rows to the edited tree but frees none of the old nodes: inner is read
    // once more at the end of the test.
    ASSERT_EQ(RebindABCDef(app_.get(), object), 0);
    ASSERT_NE(name_row->node, nullptr);
    EXPECT_NE(name_row->node, old_name);
    EXPECT_EQ(value_of(name_row->node), "Doe^Jane");
    EXPECT_EQ(sequence_row->node, nullptr);
    EXPECT_EQ(sequence_row->child, first_item);  // one item row, now without element
    EXPECT_EQ(first_item->node, nullptr);
    EXPECT_EQ(find_row(patient, 0x00100020u)->node, nullptr);
    read_every_row(table_);

    // A cursor into what was taken out finds nothing, and rows of it take no edit.
    ElementNode *stale = inner_cursor;
    EXPECT_NE(DE_search(app_.get(), object, &stale, 0x0010, 0x0022, 0), 0);
    stale = name_cursor;
    EXPECT_NE(DE_search(app_.get(), object, &stale, 0x0010, 0x0020, 0), 0);
    // The rebind has cleared the real rows, so copies are given the old nodes by hand. They stand
    // for a row that still points into what was taken out, and the edit has to be refused because
    // of the node.
    AbcRow held_item = *first_item;
    held_item.node = const_cast<ElementNode *>(inner->parent);
    DicomElement type = text_element(0x0010, 0x0022, VR_CS, "RFID", 4);
    EXPECT_NE(DEF_add(app_.get(), object, &held_item, &type), 0);
    AbcRow held_inner = *inner_row;
    held_inner.node = const_cast<ElementNode *>(inner);
    EXPECT_NE(DEF_delete(app_.get(), object, &held_inner), 0);
    // A refused edit must leave the old node's value as it was.
    EXPECT_EQ(value_of(inner), "ABCD1234");
    // The object closes with the tables still made: the leak check sees every
    // retired node freed there.
}

// Without tables nothing can point at a replaced node: it is freed at once,
// and the edits still hold.
TEST(ModuleTablesClass, ElementEditsWithoutTablesFreeAtOnce) {
    App app;
    Object object;
    if (!velmor_testing::file_exists(CT_SMALL)) GTEST_SKIP() << "pydicom's CT_small.dcm is not installed";
    ASSERT_TRUE(object.import(app.get(), CT_SMALL));
    // The second round replaces a node that the first one put in, so nodes made by an edit are
    // freed as well as those made by the import.
    for (const char *text : {"Doe^Jane", "Roe^Rick"}) {
        DicomElement name = text_element(0x0010, 0x0010, VR_PN, text, 8);
        ASSERT_EQ(DO_addElement(app.get(), object.object(), &name), 0);
    }
    DicomElement sequence{};
    sequence.group = 0x0010;
    sequence.element = 0x1002;
    ASSERT_EQ(DO_deleteElement(app.get(), object.object(), &sequence), 0);
    EXPECT_EQ(velmor::find_child(object.object()->root, 0x0010, 0x1002), nullptr);
    EXPECT_EQ(value_of(velmor::find_child(object.object()->root, 0x0010, 0x0010)), "Roe^Rick");
}

TEST(ModuleTablesClass, UnknownClassGetsTheCommonModules) {
    App app;
    Object object;
    const std::string file = std::string(writer_test::kPydicomTestFiles) + "/CT_small.dcm";
    if (!velmor_testing::file_exists(file)) GTEST_SKIP() << "pydicom's CT_small.dcm is not installed";
    ASSERT_TRUE(object.import(app.get(), file));
    // Seven characters and the literal's closing null byte make the eight: UI values are padded to
    // an even length with a null.
    DicomElement element = text_element(0x0008, 0x0016, VR_UI, "1.2.3.4", 8);
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &element), 0);
    // The class is chosen from the SOP Class UID here, so the element has to be replaced before.
    // Tables made earlier would be those of the CT Image.
    ASSERT_EQ(InitUABCDef(app.get(), object.object(), 0), 0);
    const std::vector<std::string> expected = {"Patient",      "General Study", "General Series",
                                               "General Equipment", "General Image", "Image Pixel",
                                               "SOP Common",   "P.R.I.V.A.T.E"};
    EXPECT_EQ(module_names(object.object()->modules), expected);
}

// Adds 6002,0010 and 6003,0010 ahead of the tables and checks where each is bound. Both groups lie
// between 6000 and 601E, so only even or odd decides between them.
TEST(ModuleTablesClass, EvenOverlayGroupsBindToTheOverlayRowsOddOnesArePrivate) {
    App app;
    Object object;
    if (!velmor_testing::file_exists(CT_SMALL)) GTEST_SKIP() << "pydicom's CT_small.dcm is not installed";
    ASSERT_TRUE(object.import(app.get(), CT_SMALL));
    const uint16_t rows_value = 64;
    // The number is passed as its two bytes in the machine's own order, not as text.
    DicomElement rows = text_element(0x6002, 0x0010, VR_US, reinterpret_cast<const char *>(&rows_value), 2);
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &rows), 0);
    DicomElement creator = text_element(0x6003, 0x0010, VR_LO, "ACME", 4);
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &creator), 0);
    ASSERT_EQ(InitUABCDef(app.get(), object.object(), 0), 0);
    const AbcClass *table = object.object()->modules;
    const AbcModule *overlay = find_module(table, "Overlay Plane");
    const AbcModule *private_module = find_module(table, "P.R.I.V.A.T.E");
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(private_module, nullptr);
    // The row bears the tag of the element held, group 6002, and not that of the base group 6000.
    const AbcRow *held = find_row(overlay, 0x60020010u);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held->node, nullptr);
    // Each element is looked for in the wrong module too, as being bound in both would pass the
    // checks for its presence.
    EXPECT_EQ(find_row(private_module, 0x60020010u), nullptr);
    EXPECT_EQ(find_row(overlay, 0x60030010u), nullptr);
    const AbcRow *creator_row = find_row(private_module, 0x60030010u);
    ASSERT_NE(creator_row, nullptr);
    EXPECT_NE(creator_row->node, nullptr);
    // In an odd group the elements 0010 to 00FF reserve blocks for their owner, so this one has a
    // known name although its group is private.
    EXPECT_STREQ(creator_row->name, "Private Creator");
}

}  // namespace
