// The data files of velmor/data are all generated: velmor/data/SOURCES.md says
// how each one is made, and each generator still writes the committed bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace {

std::string data_dir() { return velmor_testing::source_dir() + "/velmor/data"; }

// Works from the folder to the note: each entry found on disk, apart from the note itself, must
// have its own line there.
TEST(DataSources, NoteNamesEveryDataFile) {
    const std::string note = velmor_testing::read_file(data_dir() + "/SOURCES.md");
    ASSERT_FALSE(note.empty());
    for (const auto &entry : std::filesystem::directory_iterator(data_dir())) {
        const std::string name = entry.path().filename().string();
        if (name == "SOURCES.md") continue;
        // The search text includes the list dash, both backquotes and the colon, so a mention of
        // the name in running text does not count as its description.
        EXPECT_NE(note.find("- `" + name + "`:"), std::string::npos)
            << name << " is not described in velmor/data/SOURCES.md";
    }
}

// Compares a freshly generated file with the committed one of that name. An ASSERT here leaves
// just this helper, and the calling test goes on.
void expect_same_file(const std::string &made, const std::string &name) {
    const std::string committed = velmor_testing::read_file(data_dir() + "/" + name);
    // Without this check, a committed file that reads as empty would match a generated file that
    // is empty as well.
    ASSERT_FALSE(committed.empty()) << name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of both files.
    EXPECT_TRUE(velmor_testing::read_file(made) == committed) << name << " differs from what its generator writes";
}

TEST(DataSources, DictionaryGeneratorWritesTheCommittedFile) {
    velmor_testing::ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const velmor_testing::RunResult run = velmor_testing::run_program(
        velmor_testing::python(),
        {velmor_testing::source_dir() + "/velmor/tools/make_dictionary.py", scratch.file("dicom.dic")});
    // Just a missing Python module leads to a skip; another failure reaches the assertion below,
    // which prints the generator's error output.
    if (run.status != 0 && run.err.find("No module named") != std::string::npos)
        GTEST_SKIP() << "pydicom is not installed";
    ASSERT_EQ(run.status, 0) << run.err;
    expect_same_file(scratch.file("dicom.dic"), "dicom.dic");
}

TEST(DataSources, AcrNemaGeneratorWritesTheCommittedFiles) {
    if (!velmor_testing::file_exists("/usr/share/libdcmtk17/acrnema.dic"))
        GTEST_SKIP() << "DCMTK's acrnema.dic is not installed";
    velmor_testing::ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    // This generator is given a folder, not a file name, and leaves both acr.def and acr2.def in
    // it.
    const velmor_testing::RunResult run = velmor_testing::run_program(
        velmor_testing::python(),
        {velmor_testing::source_dir() + "/acrnema/tools/make_acr_def.py", scratch.path()});
    if (run.status != 0 && run.err.find("No module named") != std::string::npos)
        GTEST_SKIP() << "pydicom is not installed";
    ASSERT_EQ(run.status, 0) << run.err;
    expect_same_file(scratch.file("acr.def"), "acr.def");
    expect_same_file(scratch.file("acr2.def"), "acr2.def");
}

TEST(DataSources, ModuleTablesGeneratorWritesTheCommittedFile) {
    const std::string part3 = "/usr/share/gdcm-3.0/XML/Part3.xml";
    // The generator reads this XML file as its input, so without it there is nothing to compare.
    if (!velmor_testing::file_exists(part3)) GTEST_SKIP() << "GDCM's Part3.xml (libgdcm3.0) is not installed";
    velmor_testing::ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const velmor_testing::RunResult run = velmor_testing::run_program(
        velmor_testing::python(),
        {velmor_testing::source_dir() + "/velmor/tools/make_module_tables.py", scratch.file("modules.def"), part3});
    // There is no skip for a missing module here: a nonzero status fails the test.
    ASSERT_EQ(run.status, 0) << run.err;
    expect_same_file(scratch.file("modules.def"), "modules.def");
}

}  // namespace
