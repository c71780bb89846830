// The value text of every element of real files, at every depth, against
// the texts tools/value_texts.py makes from pydicom's reading of the same
// files (byte orders, implicit VR, sequences, private and retired elements).
#include "value_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "velmor.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace scrivel {
namespace {

namespace fs = std::filesystem;

// An absolute path, not a setting. On a machine without these files the tests of this folder skip,
// since the test body looks for its file before doing anything else.
const char *const kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

// The status stays beside the text because an empty text is ambiguous alone: element_value_text
// returns 1 for nothing to show, but 0 for, say, an item tag.
struct Shown {
    int16_t status;
    std::string text;
};
using Texts = std::map<std::string, Shown>;

// The script prints texts as hexadecimal bytes (they may hold tabs and line ends).
std::string text_of_hex(const std::string &hex) {
    std::string text;
    // Takes two digits a step, so "410A" gives 'A' and a line feed. An empty string gives an empty
    // text, and an odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return text;
}

// Our text of every element, by the same paths the script prints.
void collect(AppData *app, const ElementNode *first, const std::string &prefix, Texts &texts) {
    // Siblings are followed through next in this loop, and recursion is used to go down a level,
    // so the call depth is that of the nesting and not the number of elements.
    for (const ElementNode *node = first; node; node = node->next) {
        // Exactly large enough: four digits, a comma, four digits and the closing zero.
        char tag[10];
        std::snprintf(tag, sizeof tag, "%04X,%04X", node->group, node->element);
        const std::string path = prefix + tag;
        std::string text;
        const int16_t status = element_value_text(app, node, text);
        // The sequence itself gets an entry before its items do. If a level holds the same tag
        // twice, the later element replaces the earlier one.
        texts[path] = {status, text};
        // Items count from 1 and the number goes up only for item tags, so another kind of child
        // does not shift it. An element of the first item has a path such as
        // "0008,1140/1/0008,1150", which must match the script's spelling.
        int item_number = 0;
        for (const ElementNode *item = node->child; item; item = item->next) {
            if (item->group == 0xFFFE && item->element == 0xE000)
                collect(app, item->child, path + "/" + std::to_string(++item_number) + "/", texts);
        }
    }
}

// A file as it is (no option), or rewritten by DCMTK's dcmconv in another
// transfer syntax: +tb explicit VR big endian, +ti implicit VR little endian.
struct Source {
    std::string file;
    std::string option;
};

// googletest finds this by its name and the namespace of Source, and uses it to print the
// parameter of a failing test.
void PrintTo(const Source &source, std::ostream *out) {
    *out << source.file << (source.option.empty() ? "" : " ") << source.option;
}

class ValueTextOfFiles : public ::testing::TestWithParam<Source> {
protected:
    // The app comes first because the dictionary is loaded into it; TearDown undoes the steps in
    // reverse order.
    void SetUp() override {
        ASSERT_EQ(init_AppData(&app, "value_text_files_test", "1", nullptr), 0);
        ASSERT_EQ(InitTagDef(&app, 0), 0);
        init_IOObject(&io);
    }
    void TearDown() override {
        DO_closeObject(&io);
        DoneTagDef(&app);
        done_AppData(&app);
    }
    // googletest calls TearDown even after a failed ASSERT in SetUp, so the braces matter: the
    // structs then hold zeros rather than stale memory.
    AppData app{};
    IOObject io{};
};

TEST_P(ValueTextOfFiles, SameTextsAsFromPydicom) {
    const Source source = GetParam();
    if (!fs::exists(source.file)) GTEST_SKIP() << source.file << " is absent";
    velmor_testing::ScratchDir scratch;
    std::string file = source.file;
    if (!source.option.empty()) {
        VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
        // From here on file names the converted copy, so the script and our import read the same
        // bytes.
        file = scratch.file("converted.dcm");
        const auto converted =
            velmor_testing::run_program("dcmconv", {source.option, source.file, file});
        ASSERT_EQ(converted.status, 0) << converted.err;
    }
    const std::string script = velmor_testing::source_dir() + "/scrivel/tests/tools/value_texts.py";
    const velmor_testing::RunResult expected =
        velmor_testing::run_program(velmor_testing::python(), {script, file});
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::vector<std::string> lines = velmor_testing::lines_of(expected.out);
    // Without this an empty output would pass, as the last check would compare 0 with 0.
    ASSERT_FALSE(lines.empty()) << "pydicom found no element in " << file;

    ASSERT_EQ(DO_importObjectFromFile(&app, file.c_str(), &io), 0) << file;
    Texts ours;
    collect(&app, io.object->root->child, "", ours);

    size_t compared = 0;
    for (const std::string &line : lines) {
        // A line is path, tab, status, tab, hexadecimal text: "0028,0010", "0", "313238" stands
        // for status 0 and the text "128". With no tab at all, tab1 + 1 wraps to 0 and the second
        // search fails too, so one check covers both tabs.
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string path = line.substr(0, tab1);
        const int16_t status = int16_t(std::stoi(line.substr(tab1 + 1, tab2 - tab1 - 1)));
        const std::string text = text_of_hex(line.substr(tab2 + 1));
        const auto found = ours.find(path);
        // Recorded without ending the test, so one run lists all the differences of a file.
        if (found == ours.end()) {
            ADD_FAILURE() << source.file << source.option << ": no element " << path;
            continue;
        }
        EXPECT_EQ(found->second.status, status) << source.file << source.option << " " << path;
        EXPECT_EQ(found->second.text, text) << source.file << source.option << " " << path;
        ++compared;
    }
    EXPECT_EQ(compared, lines.size());
}

// Runs while googletest builds its list of tests, before any fixture exists. It does not look
// whether files are there; that is left to the test, which can skip.
std::vector<Source> sources() {
    std::vector<std::string> files;
    for (const char *name : {"CT_small.dcm", "MR_small_bigendian.dcm", "MR_small_implicit.dcm",
                             "ExplVR_BigEnd.dcm", "rtplan.dcm", "rtdose.dcm", "waveform_ecg.dcm",
                             "nested_priv_SQ.dcm", "reportsi.dcm", "test-SR.dcm",
                             "reportsi_with_empty_number_tags.dcm", "693_J2KI.dcm",
                             "liver_1frame.dcm"})
        files.push_back((fs::path(kPydicomFiles) / name).string());
    const std::string samples = velmor_testing::sample_dir();
    if (!samples.empty()) {
        for (const char *name : {"dicom/nm/NM-MONO2-16-13x-heart.dcm", "dicom/nm/barphantom.dcm",
                                 "dicom/nm/UNIFORMIDAD_1.dcm", "dicom/nm/WB_scanspeed.dcm",
                                 "dicom/nm/Jaszack.dcm", "dicom/other/CR-MONO1-10-chest"})
            files.push_back((fs::path(samples) / name).string());
    }
    std::vector<Source> list;
    for (const std::string &file : files) list.push_back({file, ""});
    // Every numeric VR in both byte orders and without explicit VRs.
    for (const char *name : {"CT_small.dcm", "test-SR.dcm", "reportsi_with_empty_number_tags.dcm",
                             "waveform_ecg.dcm"})
        for (const char *option : {"+tb", "+ti"})
            list.push_back({(fs::path(kPydicomFiles) / name).string(), option});
    return list;
}

INSTANTIATE_TEST_SUITE_P(Files, ValueTextOfFiles, ::testing::ValuesIn(sources()),
                         [](const ::testing::TestParamInfo<Source> &info) {
                             // googletest wants unique names of letters, digits and underscores.
                             // The option is part of the name to keep conversions apart from the
                             // plain file: CT_small.dcm with +tb becomes CT_small_tb. Two listed
                             // files with the same stem and option would clash.
                             std::string name = fs::path(info.param.file).stem().string() +
                                                info.param.option;
                             // The cast is needed because isalnum is undefined for negative char
                             // values.
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Without the folder its files are simply not in the list above; this skip makes that visible in
// the test report.
TEST(ValueTextSamples, SampleFolderPresent) {
    if (velmor_testing::sample_dir().empty())
        GTEST_SKIP() << "the sample folder (VELMOR_SAMPLE_DIR) is absent: only pydicom's files";
}

}  // namespace
}  // namespace scrivel
