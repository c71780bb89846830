// Runs a program without a shell and collects its exit status and streams.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace velmor_testing {

struct RunResult {
    int status = -1;  // exit status, -1 if not exited normally
    int signal = 0;   // the signal that ended the program, 0 when it exited
    bool timed_out = false;
    std::string out, err;
};

struct RunOptions {
    std::string cwd;                // working directory of the program; empty: ours
    std::string stdin_text;         // standard input when has_stdin; else /dev/null
    std::vector<std::string> env;   // extra NAME=VALUE, replacing a variable of that name
    bool has_stdin = false;
    int timeout_seconds = 300;      // then the program (and its process group) is killed
    // Called with the program's process id once it has started, before it
    // is waited for: a test that acts on the running program (signals it).
    std::function<void(pid_t)> while_running;
};

// Runs `program` (a path, or a name looked up in PATH) with `arguments`;
// argv[0] is `program`. Standard output and error go to files of a private
// scratch directory, so calls from several threads never mix. When the
// program cannot be started, status is -1 and err says why.
RunResult run_program(const std::string &program, const std::vector<std::string> &arguments,
                      const RunOptions &options = {});

// Runs `program` like run_program under GNU time (/usr/bin/time) and sets
// *peak_kib to its peak resident memory in KiB (0 when it cannot be measured,
// for instance without /usr/bin/time).
RunResult run_measuring_memory(const std::string &program, const std::vector<std::string> &arguments,
                               long *peak_kib, const RunOptions &options = {});

// The path of an executable `name` found in PATH; empty when absent. A name
// holding a '/' is returned when it is executable.
std::string find_program(const std::string &name);
bool have_program(const std::string &name);

}  // namespace velmor_testing
