// An install into any prefix works as it is: the installed programs find the
// libraries beside them (no library path set) and the definition files
// installed with them (no VELMOR_DEF_PATH), started from another folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using velmor_testing::RunOptions;
using velmor_testing::RunResult;
using velmor_testing::run_program;

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(prefix_.ok() && work_.ok());
        const RunResult install = run_program(
            CMAKE_COMMAND, {"--install", velmor_testing::binary_dir(), "--prefix", prefix_.path()});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        sample_ = work_.file("heart.dcm");
        std::filesystem::copy_file(velmor_testing::source_dir() + "/samples/NM-MONO2-16-13x-heart.dcm",
                                   sample_);
    }

    // A program of the install, run in the work folder with no variable that
    // would point it at the build.
    RunResult run(const std::string &program, const std::vector<std::string> &arguments) const {
        RunOptions options;
        options.cwd = work_.path();
        options.env = {"LD_LIBRARY_PATH=", "VELMOR_USER_CODEC_PATH="};
        return run_program(prefix_.file("bin/" + program), arguments, options);
    }

    velmor_testing::ScopedEnv no_definition_path_{"VELMOR_DEF_PATH", std::nullopt};
    velmor_testing::ScratchDir prefix_{"velmor_install"};
    velmor_testing::ScratchDir work_{"velmor_install_run"};
    std::string sample_;
};

TEST_F(Install, TarvikConvertsFromAnotherFolder) {
    const RunResult result = run("tarvik", {"-i", sample_, "-o", "heart.hdr"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(velmor_testing::read_file(work_.file("heart.hdr")).rfind("!INTERFILE :=", 0), 0u);
    // 13 frames of 64 x 64 samples of 2 bytes (the sample's Number of Frames,
    // Rows, Columns and Bits Allocated).
    EXPECT_EQ(std::filesystem::file_size(work_.file("heart.img")), 13u * 64 * 64 * 2);
}

TEST_F(Install, LorvatNamesElementsFromTheInstalledDictionary) {
    const RunResult result = run("lorvat", {"-i", sample_, "-o", "heart.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string listing = velmor_testing::read_file(work_.file("heart.txt"));
    EXPECT_NE(listing.find("Anonymized"), std::string::npos) << listing;
    EXPECT_NE(listing.find("# Patient's Name"), std::string::npos) << listing;

    // Without the installed dictionary the listing fails: the install reads
    // its own data, never the source tree's.
    std::filesystem::remove(prefix_.file("share/velmor/dicom.dic"));
    EXPECT_NE(run("lorvat", {"-i", sample_, "-o", "again.txt"}).status, 0);
}

}  // namespace
