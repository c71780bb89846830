// Module tables of real files. For pydicom's CT_small.dcm and
// MR_small_bigendian.dcm, both written again by DCMTK's dcmconv in three
// transfer syntaxes, and the shared DICOM samples, the rows are compared with
// independent sources (tools/module_rows_expected.py): the class is the IOD
// that pydicom's name of the SOP class stands for, the modules follow that
// IOD's table of Part 3 (GDCM's Part3.xml), each module lists the attributes
// of its own table in order with their names and types, and the rows holding
// an element are exactly the elements and items pydicom reads. For every file of
// pydicom's test folder and of the samples that the reader takes, the rows
// bind every element, hold no delimiter, put private elements in
// "P.R.I.V.A.T.E" and further overlay groups on the overlay rows, and list
// one item row per item.
//
// An attribute that Part 3 lists in two modules of an IOD (Image Type in
// General Image and NM Image) has a row in each, and both show the element
// held: a module must not claim that the object lacks what it holds. So an
// element may be bound by several rows, but never twice in one list, and
// never both by "P.R.I.V.A.T.E" and another row.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "element_tree/tree.h"
#include "velmor.h"
#include "writer_test_support.h"

namespace {

using writer_test::App;
using writer_test::Object;
using velmor::is_item;
using velmor::tag_key;

const char PRIVATE_MODULE[] = "P.R.I.V.A.T.E";
const char PART3_XML[] = "/usr/share/gdcm-3.0/XML/Part3.xml";

std::string tag_text(uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X,%04X", unsigned(tag >> 16), unsigned(tag & 0xFFFF));
    return text;
}

bool is_overlay_group(uint16_t group) { return group >= 0x6000 && group <= 0x601E && group % 2 == 0; }

// An attribute of a module's own table in Part 3, or a top-level row.
struct RowFacts {
    std::string tag;  // eight hex digits; in Part 3's, 'x' for any
    std::string type;
    std::string name;
};

// What the tables of one object show, and what in them breaks the rules
// every table keeps.
struct TablesView {
    std::string class_name;
    std::vector<std::string> modules;   // in order, the private module last
    std::set<std::string> paths;        // of the rows holding an element or item
    std::vector<std::vector<RowFacts>> top_rows;  // of each module
    std::vector<std::string> faults;
};

class ViewMaker {
public:
    explicit ViewMaker(const DicomObject *object) : object_(object) {}

    TablesView make() {
        const AbcClass *table = object_->modules;
        view_.class_name = table->name;
        for (const AbcModule *module = table->modules; module; module = module->next) {
            view_.modules.push_back(module->name);
            view_.top_rows.emplace_back();
            const bool is_private = std::string(module->name) == PRIVATE_MODULE;
            for (const AbcRow *row = module->rows; row; row = row->next) {
                if (row->parent != module) fault("row " + tag_text(row->tag) + " names another module");
                if (row->in_item) fault("top-level row " + tag_text(row->tag) + " says it is in an item");
                visit(row, "", module);
                std::string digits = tag_text(row->tag);
                digits.erase(4, 1);
                view_.top_rows.back().push_back({digits, row->type, row->name});
                if (!row->node) continue;
                const uint16_t group = row->node->group;
                if (group % 2 == 1 && !is_private)
                    fault("private " + tag_text(row->tag) + " bound in " + module->name);
                if (!is_private && is_overlay_group(group)) overlay_elements_.insert(row->node->element);
                if (is_private) private_nodes_.insert(row->node);
            }
        }
        check_tree(object_->root);
        return view_;
    }

private:
    void fault(const std::string &text) { view_.faults.push_back(text); }

    // Notes that a row of the list `owner` (a module or an item row) binds the node.
    void bind(const ElementNode *node, const void *owner, const std::string &path) {
        if (!bindings_[node].insert(owner).second) fault("element " + path + " bound twice in one list");
        view_.paths.insert(path);
    }

    void visit(const AbcRow *row, const std::string &prefix, const void *owner) {
        const std::string path = prefix + tag_text(row->tag);
        if ((row->tag >> 16) == 0xFFFF || row->tag == 0xFFFEE00Du || row->tag == 0xFFFEE0DDu)
            fault("delimiter row " + path);
        if (row->node) {
            bind(row->node, owner, path);
            if (tag_key(row->node) != row->tag) fault("row " + path + " holds " + tag_text(tag_key(row->node)));
        }
        int number = 0;
        int items_held = 0;
        for (const AbcRow *item = row->child; item; item = item->next) {
            const std::string item_path = path + "/" + std::to_string(++number);
            if (item->tag != 0xFFFEE000u) fault("row " + item_path + " under a sequence is no item row");
            if (item->parent != row) fault("item row " + item_path + " names another sequence");
            if (item->node) {
                ++items_held;
                bind(item->node, row, item_path);
                if (item->node->parent != row->node) fault("item row " + item_path + " holds another item");
            }
            for (const AbcRow *inner = item->child; inner; inner = inner->next) {
                if (inner->parent != item || !inner->in_item) fault("row in " + item_path + " is not marked so");
                if (inner->node && !item->node) fault("row in absent item " + item_path + " holds an element");
                visit(inner, item_path + "/", item);
            }
        }
        if (row->child) {
            int held = 0;
            for (const ElementNode *node = row->node ? row->node->child : nullptr; node; node = node->next)
                held += is_item(node);
            if (held != items_held || (held == 0 && number != 1))
                fault("sequence " + path + ": " + std::to_string(number) + " item rows for " +
                      std::to_string(held) + " items");
        }
    }

    // Every element held is bound; one bound in the private module nowhere else.
    void check_tree(const ElementNode *level) {
        for (const ElementNode *node = level->child; node; node = node->next) {
            const std::string tag = tag_text(tag_key(node));
            const auto found = bindings_.find(node);
            const size_t count = found == bindings_.end() ? 0 : found->second.size();
            if (count == 0) fault("element " + tag + " is bound by no row");
            if (count > 1 && private_nodes_.count(node))
                fault("element " + tag + " bound in " + PRIVATE_MODULE + " and elsewhere");
            if (level == object_->root && is_overlay_group(node->group) && node->group != 0x6000 &&
                overlay_elements_.count(node->element) && private_nodes_.count(node))
                fault("overlay element " + tag + " bound in " + PRIVATE_MODULE);
            check_tree(node);
        }
    }

    const DicomObject *object_;
    TablesView view_;
    std::map<const ElementNode *, std::set<const void *>> bindings_;  // the lists binding each node
    std::set<uint16_t> overlay_elements_;
    std::set<const ElementNode *> private_nodes_;
};

// The tables of a file, or why there are none.
bool view_of(AppData *app, const std::string &path, TablesView *view, std::string *why) {
    Object object;
    if (!object.import(app, path)) {
        *why = "not read";
        return false;
    }
    if (InitUABCDef(app, object.object(), 0) != 0) {
        *why = "no tables";
        return false;
    }
    *view = ViewMaker(object.object()).make();
    return true;
}

struct Expected {
    std::string class_name;
    std::vector<std::string> modules;
    std::map<size_t, std::vector<RowFacts>> rows_of_module;
    std::set<std::string> paths;
};

std::vector<std::string> split_tabs(const std::string &text) {
    std::vector<std::string> fields;
    std::istringstream stream(text);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    return fields;
}

// The expectations of each file, from pydicom and Part3.xml.
std::map<std::string, Expected> expectations(const std::vector<std::string> &files) {
    std::vector<std::string> arguments = {writer_test::tool_script("module_rows_expected.py"), PART3_XML};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::string report;
    const int status = writer_test::run_python(arguments, &report);
    EXPECT_EQ(status, 0) << report;
    std::map<std::string, Expected> expected;
    Expected *current = nullptr;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "file") current = &expected[rest];
        else if (!current) continue;
        else if (word == "class") current->class_name = rest;
        else if (word == "module") current->modules.push_back(rest);
        else if (word == "element") current->paths.insert(rest);
        else if (word == "row") {
            const std::vector<std::string> fields = split_tabs(rest);
            if (fields.size() == 4)
                current->rows_of_module[std::stoul(fields[0])].push_back({fields[1], fields[2], fields[3]});
        }
    }
    return expected;
}

std::string pydicom_file(const std::string &name) { return std::string(writer_test::kPydicomTestFiles) + "/" + name; }

// The object of each pydicom file written by dcmconv in implicit VR little
// endian, explicit VR little endian and explicit VR big endian.
std::vector<std::string> written_by_dcmconv(const velmor_testing::ScratchDir &scratch,
                                            const std::vector<std::string> &sources) {
    std::vector<std::string> written;
    const std::pair<const char *, const char *> syntaxes[] = {{"+ti", "implicit_le"}, {"+te", "explicit_le"},
                                                              {"+tb", "explicit_be"}};
    for (const std::string &source : sources) {
        const std::string stem = source.substr(source.rfind('/') + 1);
        for (const auto &syntax : syntaxes) {
            const std::string target = scratch.file(std::string(syntax.second) + "_" + stem);
            const auto run = velmor_testing::run_program("dcmconv", {syntax.first, source, target});
            EXPECT_EQ(run.status, 0) << "dcmconv " << syntax.first << " " << source << ": " << run.err;
            if (run.status == 0) written.push_back(target);
        }
    }
    return written;
}

bool tag_matches(const std::string &pattern, const std::string &tag) {
    if (pattern.size() != 8 || tag.size() != 8) return false;
    for (size_t i = 0; i < 8; ++i)
        if (pattern[i] != 'x' && pattern[i] != tag[i]) return false;
    return true;
}

// Each attribute of the module's own table has a top-level row with Part 3's
// name and type, the rows in the table's order (a macro's rows may come between).
std::vector<std::string> rows_against_part3(const std::string &module, const std::vector<RowFacts> &rows,
                                            const std::vector<RowFacts> &expected) {
    std::vector<std::string> faults;
    size_t from = 0;
    for (const RowFacts &part : expected) {
        size_t at = from;
        while (at < rows.size() && !tag_matches(part.tag, rows[at].tag)) ++at;
        if (at == rows.size()) {
            faults.push_back(module + ": no row " + part.tag + " after the last one found");
            continue;
        }
        if (part.name != rows[at].name || part.type != rows[at].type)
            faults.push_back(module + ": row " + part.tag + " is \"" + rows[at].name + "\" " + rows[at].type +
                             ", Part 3 has \"" + part.name + "\" " + part.type);
        from = at + 1;
    }
    return faults;
}

std::vector<std::string> module_order_without_private(std::vector<std::string> modules) {
    if (!modules.empty() && modules.back() == PRIVATE_MODULE) modules.pop_back();
    return modules;
}

TEST(ModuleRowsOfRealFiles, MatchPydicomAndPart3) {
    const std::vector<std::string> sources = {pydicom_file("CT_small.dcm"), pydicom_file("MR_small_bigendian.dcm")};
    for (const std::string &source : sources)
        if (!velmor_testing::file_exists(source)) GTEST_SKIP() << source << " is not installed";
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    if (!velmor_testing::file_exists(PART3_XML)) GTEST_SKIP() << PART3_XML << " (libgdcm3.0) is not installed";
    velmor_testing::ScratchDir scratch("module_rows");
    ASSERT_TRUE(scratch.ok());
    std::vector<std::string> files = sources;
    for (const std::string &written : written_by_dcmconv(scratch, sources)) files.push_back(written);
    const std::string samples = velmor_testing::sample_dir();
    if (samples.empty()) std::printf("the sample folder (VELMOR_SAMPLE_DIR) is absent: pydicom's files only\n");
    else writer_test::list_files(samples + "/dicom", &files);
    ASSERT_GE(files.size(), samples.empty() ? 8u : 14u);

    const std::map<std::string, Expected> expected = expectations(files);
    App app;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        TablesView view;
        std::string why;
        ASSERT_TRUE(view_of(app.get(), file, &view, &why)) << why;
        const auto found = expected.find(file);
        ASSERT_NE(found, expected.end());
        const Expected &theirs = found->second;
        EXPECT_NE(theirs.class_name, "?") << "a SOP class the test does not know";
        EXPECT_EQ(view.class_name, theirs.class_name);
        EXPECT_FALSE(theirs.modules.empty());
        EXPECT_EQ(view.modules.back(), PRIVATE_MODULE);
        EXPECT_EQ(module_order_without_private(view.modules), theirs.modules);
        EXPECT_EQ(view.paths, theirs.paths);
        size_t checked = 0;
        for (const auto &module : theirs.rows_of_module) {
            if (module.first >= view.modules.size()) continue;
            const auto faults =
                rows_against_part3(view.modules[module.first], view.top_rows[module.first], module.second);
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
            checked += module.second.size();
        }
        EXPECT_GT(checked, 100u);
        EXPECT_TRUE(view.faults.empty()) << ::testing::PrintToString(view.faults);
    }
}

TEST(ModuleRowsOfRealFiles, EveryReadableFileKeepsTheRules) {
    const std::vector<std::string> files = writer_test::sample_files();
    if (files.empty()) GTEST_SKIP() << "neither pydicom's test files nor the samples are installed";
    App app;
    int with_tables = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        TablesView view;
        std::string why;
        if (!view_of(app.get(), file, &view, &why)) {
            EXPECT_EQ(why, "not read");  // any object the reader gives has tables
            continue;
        }
        ++with_tables;
        EXPECT_EQ(view.modules.back(), PRIVATE_MODULE);
        EXPECT_TRUE(view.faults.empty()) << ::testing::PrintToString(view.faults);
    }
    EXPECT_GT(with_tables, 50);
}

}  // namespace
