// A file lorvat cannot read: the fixed text, then on the next line the file
// and what was wrong with it, whatever the verbosity.
#include <gtest/gtest.h>

#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor_testing/unreadable_inputs.h"

namespace lorvat {
namespace {

// Runs the lorvat program on inputs it cannot read, and once without its tag dictionary, and
// checks for a failing exit status and the exact shape of the error output.
TEST(FailureReason, EveryUnreadableInput) {
    velmor_testing::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const auto &input : velmor_testing::unreadable_inputs(dir.path())) {
        for (const char *verbosity : {"-v0", "-v3"}) {
            auto r = velmor_testing::run_program(LORVAT_EXECUTABLE,
                                                 {"-i", input.path, verbosity});
            EXPECT_NE(r.status, 0) << input.name;
            // Comparing the whole error output also proves that -v3 adds nothing to it.
            EXPECT_EQ(r.err, "Error while opening DICOM object.\n" + input.reason + "\n")
                << input.name << " " << verbosity;
        }
    }
}

TEST(FailureReason, MissingDictionary) {
    velmor_testing::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    velmor_testing::RunOptions options;
    options.env = {"VELMOR_DEF_PATH=" + dir.path()};
    // The scratch directory holds no dictionary, and the test never writes a.dcm either: exactly
    // two lines about the dictionary mean that it is loaded before the input is looked at.
    auto r = velmor_testing::run_program(LORVAT_EXECUTABLE, {"-i", dir.file("a.dcm")}, options);
    EXPECT_NE(r.status, 0);
    const auto lines = velmor_testing::lines_of(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "Error while parsing DICOM Tag definition files.");
    EXPECT_NE(lines[1].find("dicom.dic"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace lorvat
