// A file tarvik cannot read: the fixed text, then on the next line the file
// and what was wrong with it, and status -1 (255).
#include <gtest/gtest.h>

#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor_testing/unreadable_inputs.h"

namespace tarvik {
namespace {

// Runs the program named by TARVIK_PROGRAM on inputs it must refuse and checks the exit status and
// the error text. The first test takes each input with the reason listed beside it and demands the
// whole text, so an extra line fails too. The second points VELMOR_DEF_PATH at the scratch
// directory and looks only for the fixed first line and a mention of dicom.dic after it.
TEST(FailureReason, EveryUnreadableInput) {
    velmor_testing::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const auto &input : velmor_testing::unreadable_inputs(dir.path())) {
        auto r = velmor_testing::run_program(TARVIK_PROGRAM,
                                             {"-i", input.path, "-o", dir.file("out.hdr")});
        EXPECT_EQ(r.status, 255) << input.name;
        EXPECT_EQ(r.err, "Error while opening DICOM object.\n" + input.reason + "\n")
            << input.name;
    }
}

TEST(FailureReason, MissingDictionary) {
    velmor_testing::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // No file of this name is created, yet the first line expected below is about the definition
    // files, so that failure has to win over the missing input.
    const std::string input = dir.file("missing.dcm");
    velmor_testing::RunOptions options;
    options.env = {"VELMOR_DEF_PATH=" + dir.path()};
    auto r = velmor_testing::run_program(TARVIK_PROGRAM, {"-i", input, "-o", dir.file("out.hdr")},
                                         options);
    EXPECT_EQ(r.status, 255);
    const auto lines = velmor_testing::lines_of(r.err);
    // Must stop the test here, since lines[0] and lines[1] are indexed next.
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "Error while parsing DICOM Tag definition files.");
    EXPECT_NE(lines[1].find("dicom.dic"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace tarvik
