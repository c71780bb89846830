// Pictures of generated images and real files under a table of options,
// compared value for value with a numpy model of the conversion and, where
// DCMTK takes the same window, with dcm2pnm (tools/check_pictures.py).
#include <gtest/gtest.h>

#include "velmor_testing/environment.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using namespace velmor_testing;

TEST(PictureTable, EveryPictureEqualsTheModel) {
    ScratchDir dir("sivrek_pictures");
    ASSERT_TRUE(dir.ok());
    std::vector<std::string> arguments = {std::string(SIVREK_TEST_DIR) + "/tools/check_pictures.py",
                                          SIVREK_EXECUTABLE, dir.path()};
    if (!sample_dir().empty()) arguments.push_back(sample_dir());
    else std::printf("the sample folder is absent: real files are not in the table\n");
    RunOptions options;
    options.env = {"VELMOR_DEF_PATH=" + definition_dir()};
    const RunResult run = run_program(python(), arguments, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(" 0 failures"), std::string::npos) << run.out << run.err;
    std::printf("%s", run.out.c_str());
}

}  // namespace
