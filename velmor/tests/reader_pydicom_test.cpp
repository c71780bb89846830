// Every DICOM file of Debian's pydicom test folder and of the shared sample
// folder is read by our reader and by pydicom (tools/pydicom_dump.py); the
// canonical dumps of both must be equal: every element at every depth, value
// bytes in host order, sequence and item structure, and the pixel data
// descriptor. Files pydicom cannot read must give a failure status or a
// well-formed object; the few files we refuse on purpose are listed below.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "reader_dump.h"
#include "velmor.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const char *const PYDICOM_TEST_FILES = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
// Debian's dicom3tools ships one example file; used when it is there.
const char *const DICOM3TOOLS_EXAMPLES = "/usr/share/doc/dicom3tools/examples";

// A folder of the shared samples; empty when the samples are absent.
fs::path sample_folder(const std::string &relative) {
    const std::string samples = velmor_testing::sample_dir();
    return samples.empty() ? fs::path() : fs::path(samples) / relative;
}

// Files we refuse although pydicom reads something, and why.
const std::map<std::string, std::string> &expected_refusals() {
    static const std::map<std::string, std::string> refusals = {
        {"MR_truncated.dcm", "pixel data length runs past the end of the file"},
        {"rtplan_truncated.dcm", "a value runs past the end of the file"},
        {"DICOMDIR-nooffset", "the last item runs past the end of the file"},
        {"no_meta.dcm", "a stray byte before the first element: no data set found"},
        {"README", "not a DICOM file"},
    };
    return refusals;
}

bool is_candidate(const fs::path &path) {
    const std::string extension = path.extension().string();
    if (extension == ".dcm") return true;
    // Extension-less files (DICOMDIR, the files of the directory tests).
    return extension.empty() || path.filename().string().find('.') == std::string::npos;
}

std::vector<std::string> collect(const fs::path &folder) {
    std::vector<std::string> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && is_candidate(it->path())) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> all_files() {
    std::vector<std::string> files = collect(PYDICOM_TEST_FILES);
    for (const fs::path &folder : {sample_folder("dicom"), fs::path(DICOM3TOOLS_EXAMPLES)}) {
        const std::vector<std::string> more = collect(folder);
        files.insert(files.end(), more.begin(), more.end());
    }
    return files;
}

// pydicom's dump of a file; empty when pydicom cannot read it.
std::string run_pydicom(const std::string &file) {
    const std::string script = velmor_testing::source_dir() + "/velmor/tests/tools/pydicom_dump.py";
    return velmor_testing::run_program(velmor_testing::python(), {script, file}).out;
}

// The first lines where two dumps differ, for a readable failure.
std::string first_difference(const std::string &expected, const std::string &actual) {
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = bool(std::getline(a, la)), more_b = bool(std::getline(b, lb));
        if (!more_a && !more_b) return "no difference";
        if (la != lb || more_a != more_b)
            return "line " + std::to_string(line) + ":\n  pydicom: " + (more_a ? la : "<end>") +
                   "\n  ours:    " + (more_b ? lb : "<end>");
    }
}

std::string test_name(const testing::TestParamInfo<std::string> &info) {
    std::string name = fs::path(info.param).filename().string();
    const std::string parent = fs::path(info.param).parent_path().filename().string();
    name = parent + "_" + name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + "_" + std::to_string(info.index);
}

class ReaderAgainstPydicom : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        init_AppData(&app_, "reader_test", "1", nullptr);
        InitTagDef(&app_, 0);
        init_IOObject(&io_);
    }
    void TearDown() override {
        DO_closeObject(&io_);
        DoneTagDef(&app_);
        done_AppData(&app_);
    }
    AppData app_{};
    IOObject io_{};
};

TEST_P(ReaderAgainstPydicom, SameElementsAsPydicom) {
    const std::string file = GetParam();
    const std::string expected = run_pydicom(file);
    if (expected.empty()) GTEST_SKIP() << "pydicom gave no output (is python3-pydicom installed?)";
    const bool pydicom_refuses = expected.rfind("ERROR", 0) == 0;
    const int16_t status = DO_importObjectFromFile(&app_, file.c_str(), &io_);

    const auto refusal = expected_refusals().find(fs::path(file).filename().string());
    if (refusal != expected_refusals().end()) {
        EXPECT_NE(status, 0) << file << " should be refused: " << refusal->second;
        EXPECT_EQ(io_.object, nullptr);
        return;
    }
    if (pydicom_refuses) {
        // Either refused, or a well-formed object we can walk.
        if (status == 0) EXPECT_FALSE(reader_test::dump_object(io_.object).empty());
        else EXPECT_EQ(io_.object, nullptr);
        return;
    }
    ASSERT_EQ(status, 0) << file << " is read by pydicom but refused by us";
    const std::string actual = reader_test::dump_object(io_.object);
    EXPECT_TRUE(expected == actual) << file << "\n" << first_difference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderAgainstPydicom, testing::ValuesIn(all_files()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReaderAgainstPydicom);

// Real files rewritten by DCMTK's dcmconv in each uncompressed transfer
// syntax (big endian included), read by us and by pydicom.
struct Conversion {
    std::string file;
    std::string option; // dcmconv's: +te explicit little, +tb explicit big, +ti implicit little
};

std::vector<Conversion> conversions() {
    std::vector<Conversion> list;
    std::vector<std::string> files = collect(sample_folder("dicom/nm"));
    for (const char *name : {"CT_small.dcm", "MR_small.dcm", "rtplan.dcm", "nested_priv_SQ.dcm", "UN_sequence.dcm"})
        files.push_back((fs::path(PYDICOM_TEST_FILES) / name).string());
    for (const std::string &file : files)
        if (fs::exists(file))
            for (const char *option : {"+te", "+tb", "+ti"}) list.push_back({file, option});
    return list;
}

class ReaderConverted : public testing::TestWithParam<Conversion> {};

TEST_P(ReaderConverted, SameElementsAsPydicom) {
    const Conversion &c = GetParam();
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    velmor_testing::ScratchDir scratch;
    const std::string converted = scratch.file(fs::path(c.file).filename().string());
    if (velmor_testing::run_program("dcmconv", {c.option, c.file, converted}).status != 0)
        GTEST_SKIP() << "dcmconv cannot convert " << c.file;
    const std::string expected = run_pydicom(converted);
    IOObject io;
    init_IOObject(&io);
    const int16_t status = DO_importObjectFromFile(nullptr, converted.c_str(), &io);
    const std::string actual = status == 0 ? reader_test::dump_object(io.object) : "refused";
    DO_closeObject(&io);
    if (expected.empty()) GTEST_SKIP() << "pydicom gave no output";
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(expected == actual) << c.file << " " << c.option << "\n" << first_difference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Dcmconv, ReaderConverted, testing::ValuesIn(conversions()),
                         [](const testing::TestParamInfo<Conversion> &info) {
                             std::string name = fs::path(info.param.file).stem().string() + "_" +
                                                info.param.option.substr(1);
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReaderConverted);

TEST(ReaderSamples, SampleFolderPresent) {
    VELMOR_SKIP_WITHOUT_SAMPLES();
    EXPECT_FALSE(collect(sample_folder("dicom")).empty());
}

}  // namespace
