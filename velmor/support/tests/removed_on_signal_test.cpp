// What the output facility does to a process's signals: a temporary file is
// removed by SIGINT, SIGTERM and SIGHUP, a process that ignores one keeps
// ignoring it, a handler already there is still called, and a forked child
// leaves its parent's files alone. Each case runs in a child process of the
// test, which the signal may end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "velmor_support/output_file.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using velmor_support::OutputFile;
using velmor_testing::names_in;
using velmor_testing::ScratchDir;

// Runs `work` in a child and returns its wait status.
template <typename Work>
int wait_status_of(Work work) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return status;
}

// Opens an output in `folder` and raises `signal` while its temporary file
// exists; exits 3 when the process lives on.
int raise_while_writing(const std::string &folder, int signal) {
    OutputFile output;
    if (!output.open(folder + "/out.dcm") || !output.write("bytes", 5)) return 2;
    ::raise(signal);
    return 3;
}

struct SignalCase {
    int signal;
    const char *name;
};

TEST(RemovedOnSignal, EachSignalRemovesTheTemporaryFileAndEndsTheProcessByIt) {
    for (const SignalCase c : {SignalCase{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
        ScratchDir scratch("signals");
        ASSERT_TRUE(scratch.ok());
        const int status = wait_status_of([&] { return raise_while_writing(scratch.path(), c.signal); });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": exited " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        EXPECT_TRUE(names_in(scratch.path()).empty()) << c.name;
    }
}

// Under nohup SIGHUP stays ignored: the run goes on and finishes its file.
TEST(RemovedOnSignal, AnIgnoredSignalStaysIgnored) {
    ScratchDir scratch("signals");
    ASSERT_TRUE(scratch.ok());
    const int status = wait_status_of([&] {
        ::signal(SIGHUP, SIG_IGN);
        OutputFile output;
        if (!output.open(scratch.file("out.dcm")) || !output.write("bytes", 5)) return 2;
        ::raise(SIGHUP);
        return output.commit() ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"out.dcm"});
}

// A program's own handler still runs, after the temporary file is gone.
TEST(RemovedOnSignal, AHandlerThatWasThereIsStillCalled) {
    ScratchDir scratch("signals");
    ASSERT_TRUE(scratch.ok());
    const int status = wait_status_of([&] {
        ::signal(SIGTERM, [](int) { ::_exit(7); });
        return raise_while_writing(scratch.path(), SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(names_in(scratch.path()).empty());
}

// A child made by fork() that a signal ends leaves the file its parent is
// writing, and the parent finishes it.
TEST(RemovedOnSignal, AForkedChildLeavesItsParentsFiles) {
    ScratchDir scratch("signals");
    ASSERT_TRUE(scratch.ok());
    const int status = wait_status_of([&] {
        OutputFile output;
        if (!output.open(scratch.file("out.dcm")) || !output.write("bytes", 5)) return 2;
        const int child = wait_status_of([] {
            ::raise(SIGTERM);
            return 3;
        });
        if (!WIFSIGNALED(child)) return 5;
        return output.commit() ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"out.dcm"});
}

}  // namespace
