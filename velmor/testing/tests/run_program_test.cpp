// The program runner: exit status, separate streams, standard input, working
// directory, environment, timeout, and arguments passed without a shell.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>

#include <thread>

#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

using namespace velmor_testing;

// The shell writes different text to each stream and exits 3, so swapped or merged streams and a
// lost status would each show. A normal exit leaves signal at 0.
TEST(RunProgram, ReportsStatusAndKeepsStreamsApart) {
    const RunResult result =
        run_program("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.out, "out");
    EXPECT_EQ(result.err, "err");
}

TEST(RunProgram, PassesArgumentsVerbatimWithoutAShell) {
    const std::vector<std::string> arguments = {"$HOME; echo hi", "'quoted' \"twice\"", "*", ""};
    // printf reuses its format for each remaining argument, so four arguments give four bracketed
    // lines, and the empty one must still arrive to print "[]". The doubled backslash leaves the
    // newline escape for printf to interpret.
    const RunResult result = run_program("printf", {"[%s]\\n", arguments[0], arguments[1],
                                                    arguments[2], arguments[3]});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "[$HOME; echo hi]\n['quoted' \"twice\"]\n[*]\n[]\n");
}

TEST(RunProgram, GivesArgvZeroAsTheProgramName) {
    const RunResult result = run_program("sh", {"-c", "echo \"$0\""});
    EXPECT_EQ(result.out, "sh\n");
}

TEST(RunProgram, FeedsStandardInputOrNothing) {
    RunOptions options;
    options.has_stdin = true;
    // The explicit length of 18 keeps the zero byte in the middle; without it the string would end
    // at "line".
    options.stdin_text = std::string("line one\nline\0two\n", 18);
    EXPECT_EQ(run_program("cat", {}, options).out, options.stdin_text);
    // With has_stdin left unset, cat must meet end of file at once instead of waiting for input.
    EXPECT_EQ(run_program("cat", {}).out, "");
}

TEST(RunProgram, RunsInTheGivenDirectoryWithExtraVariables) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    RunOptions options;
    options.cwd = scratch.path();
    options.env = {"VELMOR_KIT_PROBE=a b", "HOME=/nowhere"};
    const RunResult result =
        run_program("/bin/sh", {"-c", "pwd -P; echo \"$VELMOR_KIT_PROBE|$HOME\""}, options);
    char resolved[PATH_MAX];
    // pwd -P prints the path with links resolved, so the scratch path is resolved the same way
    // before they are compared.
    ASSERT_TRUE(realpath(scratch.path().c_str(), resolved));
    EXPECT_EQ(lines_of(result.out), (std::vector<std::string>{resolved, "a b|/nowhere"}));
}

TEST(RunProgram, KillsAProgramThatOverrunsItsTime) {
    RunOptions options;
    options.timeout_seconds = 1;
    const auto started = std::chrono::steady_clock::now();
    // The background sleep inherits the shell's output, so killing just the shell could keep a
    // reader waiting 30 seconds for end of file. The 10 second bound below would catch that.
    const RunResult result = run_program("/bin/sh", {"-c", "sleep 30 & sleep 30; echo late"}, options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.out, "");
}

TEST(RunProgram, ReportsAProgramThatCannotStart) {
    const RunResult absent = run_program("velmor-kit-no-such-program", {});
    EXPECT_EQ(absent.status, -1);
    EXPECT_NE(absent.err.find("velmor-kit-no-such-program"), std::string::npos) << absent.err;
    RunOptions options;
    options.cwd = "/nonexistent-velmor-kit-folder";
    EXPECT_EQ(run_program("/bin/true", {}, options).status, -1);
}

TEST(RunProgram, CallsFromManyThreadsKeepTheirOwnOutput) {
    // Sized before the threads start and never resized, so each thread writes to its own element
    // without a lock.
    std::vector<RunResult> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            // The extra "sh" fills $0, which puts the number in $1: for i = 5 the output is "5\n"
            // and the status 5.
            results[i] = run_program("/bin/sh", {"-c", "echo $1; exit $1", "sh", std::to_string(i)});
        });
    for (std::thread &thread : threads) thread.join();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].status, int(i));
        EXPECT_EQ(results[i].out, std::to_string(i) + "\n");
    }
}

TEST(FindProgram, SearchesPathAndKnowsWhatIsAbsent) {
    EXPECT_EQ(find_program("sh").substr(find_program("sh").rfind('/')), "/sh");
    EXPECT_TRUE(have_program("/bin/sh"));
    EXPECT_FALSE(have_program("velmor-kit-no-such-program"));
    EXPECT_EQ(find_program("velmor-kit-no-such-program"), "");
}
