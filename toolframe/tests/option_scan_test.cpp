// The option scan in-process, with each tool's table row: required names,
// the frame's own letters and the tool's letters handed to its hook.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include "toolframe/frame.h"

namespace {

using toolframe::ToolState;

// Stands in for a tool's own letters: the name options of sivrek and quenby.
int name_options(ToolState &state, int letter) {
    // For a letter without an argument optarg may be null; it becomes "" here so that no null text
    // is assigned to a name.
    const char *argument = state.scanner.optarg ? state.scanner.optarg : "";
    switch (letter) {
    case 'i': state.input_name = argument; return 0;
    case 'o': state.output_name = argument; return 0;
    case 'I': state.input_dir_name = argument; return 0;
    case 'O': state.output_dir_name = argument; return 0;
    // These letters belong to the tools too, but nothing is stored: 0 just tells the scan that the
    // letter was taken.
    case 's': case 'p': return 0;
    default: return 1;
    }
}

class OptionScan : public ::testing::Test {
protected:
    // The whole tool state is replaced first, so nothing of an earlier scan in the same test
    // remains; texts is set after that, because the replacement would wipe it.
    int16_t scan(const toolframe::ToolTexts &texts, std::vector<std::string> words) {
        toolframe::tool_state() = ToolState{};
        toolframe::tool_state().texts = &texts;
        words.insert(words.begin(), texts.tool_name);
        storage = words;
        argv.clear();
        // argv points into the strings of storage, so the pointers are taken only once storage is
        // complete: a later insertion could move the strings. Both are members and stay valid
        // after the scan returns.
        for (std::string &word : storage) argv.push_back(&word[0]);
        // The closing null follows the convention of main and is not counted: argc comes from
        // storage.
        argv.push_back(nullptr);
        toolframe::ToolHooks hooks;
        hooks.own_option = name_options;
        return toolframe::parseCommandLine(static_cast<int>(storage.size()), argv.data(), hooks);
    }
    std::vector<std::string> storage;
    std::vector<char *> argv;
};

// Only a normal exit with a non-zero code counts; a child killed by a signal does not pass as a
// usage error.
bool failed(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST_F(OptionScan, CompleteCommandLines) {
    EXPECT_EQ(scan(toolframe::lorvat_texts, {"-i", "a.dcm", "-v31", "-llog.txt"}), 0);
    const ToolState &state = toolframe::tool_state();
    EXPECT_EQ(*state.input_name, "a.dcm");
    EXPECT_EQ(*state.log_name, "log.txt");
    EXPECT_EQ(state.verbosity_mask, 0x31);
    EXPECT_EQ(state.meta_ts_write, -1);
    EXPECT_EQ(state.dataset_ts_write, -1);
    EXPECT_EQ(state.meta_header, 1);

    EXPECT_EQ(scan(toolframe::sivrek_texts, {"-Idir", "-s"}), 0);  // -I stands for -i
    EXPECT_EQ(*toolframe::tool_state().input_dir_name, "dir");
    EXPECT_EQ(scan(toolframe::sivrek_texts, {"-ia.dcm", "-v3"}), 0);
    EXPECT_EQ(toolframe::tool_state().verbosity_mask, 0x33);
    EXPECT_EQ(scan(toolframe::quenby_texts, {"-ia.hdr", "-ob.dcm", "-p"}), 0);
    // name_options stores nothing for 'p', so this 1 does not come from the hook.
    EXPECT_EQ(toolframe::tool_state().copy_pixel_data, 1);
}

TEST_F(OptionScan, MissingRequiredNamesShowUsage) {
    // EXPECT_EXIT runs the scan in a child process, so the exit after the usage text does not end
    // the test program; the pattern is matched against the child's stderr.
    EXPECT_EXIT(scan(toolframe::quenby_texts, {"-ia.hdr"}), failed, "Usage:\n  quenby ");
    EXPECT_EXIT(scan(toolframe::sivrek_texts, {"-Oout"}), failed, "Usage:\n  sivrek ");
    EXPECT_EXIT(scan(toolframe::lorvat_texts, {"-oout.txt"}), failed, "Usage:\n  lorvat ");
}

TEST_F(OptionScan, LettersOutsideTheOptionStringShowUsage) {
    // "-p" is quenby's, not lorvat's; "-I" is sivrek's.
    EXPECT_EXIT(scan(toolframe::lorvat_texts, {"-ia.dcm", "-p"}), failed, "Usage:");
    // "-ia" and "-ob" carry the names "a" and "b", so both names are given and -I alone is left to
    // cause the usage text.
    EXPECT_EXIT(scan(toolframe::quenby_texts, {"-ia", "-ob", "-Idir"}), failed, "Usage:");
}

TEST_F(OptionScan, VersionAndHelpEndTheRunSuccessfully) {
    EXPECT_EXIT(scan(toolframe::sivrek_texts, {"-V", "-q"}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(scan(toolframe::quenby_texts, {"-?"}), ::testing::ExitedWithCode(0), "");
}

}  // namespace
