/*
 * Runs a program to its end or to a timeout and collects its exit status or signal and its two
 * output streams. run_program finds the executable, points the streams at files in a scratch
 * directory, spawns the child in a process group of its own, waits through wait_until and reads
 * the files back. Files are used in place of pipes, so the child cannot block on a full pipe while
 * nobody reads. When the program cannot be started, the reason is put in the result's err.
 * run_measuring_memory runs the same path with GNU time wrapped around the program.
 */
#include "velmor_testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

extern char **environ;

namespace velmor_testing {

std::string find_program(const std::string &name) {
    if (name.empty()) return "";
    // A name with a slash is a path and is not searched for in PATH, as in a shell.
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    const char *path = std::getenv("PATH");
    const std::string directories = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The end itself is included so that an empty last entry is still seen: "/bin:" has size 5,
    // and the second round starts at 5.
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(start, end - start);
        // An empty PATH entry stands for the current directory.
        if (directory.empty()) directory = ".";
        const std::string candidate = directory + "/" + name;
        struct stat info {};
        // Directories can pass the X_OK test as well, so a regular file is asked for first.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

bool have_program(const std::string &name) { return !find_program(name).empty(); }

namespace {

// Our environment with the extra NAME=VALUE entries, each replacing a
// variable of the same name.
std::vector<std::string> child_environment(const std::vector<std::string> &extra) {
    std::vector<std::string> result;
    // An entry without "=" is its own name, since substr then takes the whole text.
    auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string &assignment : extra)
            if (name_of(assignment) == name_of(text)) replaced = true;
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// The argv or envp form of the strings, ended by a null pointer. The pointers lead into `strings`,
// which must stay alive and unchanged until the spawn is done.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &text : strings) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Waits for the child until it ends or the deadline passes; true when it ended.
bool wait_until(pid_t child, int *wait_status, std::chrono::steady_clock::time_point deadline) {
    // A pidfd becomes readable when the child ends, so poll can wake at once. Where the call fails
    // it is negative, and the loop below sleeps between checks instead.
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    auto delay = std::chrono::milliseconds(1);
    for (;;) {
        // Asked before the deadline is looked at, so a child that has already ended is reaped and
        // counted as ended even when time is up.
        const pid_t got = ::waitpid(child, wait_status, WNOHANG);
        // Zero means still running and EINTR means ask again. Any other error returns false, as
        // there is no child to wait for.
        if (got == child || (got < 0 && errno != EINTR)) {
            if (pidfd >= 0) ::close(pidfd);
            return got == child;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (pidfd >= 0) {
            // The cast to milliseconds rounds down, so one is added to avoid spinning through the
            // last fraction of a millisecond. A single wait is capped at about a second.
            pollfd ready{pidfd, POLLIN, 0};
            ::poll(&ready, 1, int(std::min<long long>(left.count() + 1, 1000)));
        } else {
            std::this_thread::sleep_for(std::min(delay, left));
            // The sleep doubles from 1 ms through 2, 4, 8 and 16 to at most 20, so short programs
            // are noticed soon and long ones cost little.
            delay = std::min(delay * 2, std::chrono::milliseconds(20));
        }
    }
}

}  // namespace

RunResult run_program(const std::string &program, const std::vector<std::string> &arguments,
                      const RunOptions &options) {
    RunResult result;
    // Looked up in this process's PATH; a PATH in options.env reaches the child but does not
    // change which program is found.
    const std::string executable = find_program(program);
    if (executable.empty()) {
        result.err = "cannot run " + program + ": no such program";
        return result;
    }
    ScratchDir streams("velmor_run");
    if (!streams.ok()) {
        result.err = "cannot run " + program + ": no scratch directory under " + temporary_root();
        return result;
    }
    const std::string out_path = streams.file("out"), err_path = streams.file("err");
    std::string in_path = "/dev/null";
    if (options.has_stdin) {
        in_path = streams.file("in");
        if (!write_file(in_path, options.stdin_text)) {
            result.err = "cannot run " + program + ": standard input not written";
            return result;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so the stream files are opened before the
    // directory changes and a relative scratch path still leads to them.
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    // A group of its own, so a timeout also ends what the program started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    // argv[0] is the name as the caller gave it, while the spawn uses the path that was found.
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_strings = child_environment(options.env);
    std::vector<char *> argv = pointers(argv_strings), envp = pointers(env_strings);

    // Taken before the spawn, so time spent in while_running counts towards the timeout.
    const auto started = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawn_error =
        posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawn_error != 0) {
        result.err = "cannot run " + program + ": " + std::strerror(spawn_error);
        return result;
    }

    // Called before the first wait: even if the child has ended, it is not yet reaped, so its pid
    // cannot have passed to another process.
    if (options.while_running) options.while_running(child);
    int wait_status = 0;
    if (!wait_until(child, &wait_status, started + std::chrono::seconds(options.timeout_seconds))) {
        result.timed_out = true;
        ::kill(-child, SIGKILL);
        // The group has been sent SIGKILL, so this wait blocks only until the child is reaped. Its
        // status then normally gives signal 9 beside timed_out.
        while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    // Read before returning, since the scratch directory is removed with `streams`. Output written
    // before a timeout is kept.
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

RunResult run_measuring_memory(const std::string &program, const std::vector<std::string> &arguments,
                               long *peak_kib, const RunOptions &options) {
    *peak_kib = 0;
    ScratchDir figures("velmor_time");
    const std::string executable = find_program(program);
    // Checked beforehand because GNU time would report a missing program as a failure of its own
    // run. The peak stays 0 on this path.
    if (!figures.ok() || executable.empty() || !have_program("/usr/bin/time")) {
        RunResult result;
        result.err = "cannot measure " + program + ": no scratch directory, program or /usr/bin/time";
        return result;
    }
    // The figure goes to a file of its own, so the program's standard error stays unmixed. %M is
    // the peak resident size in KiB.
    std::vector<std::string> timed = {"-f", "%M", "-o", figures.file("rss"), executable};
    timed.insert(timed.end(), arguments.begin(), arguments.end());
    const RunResult result = run_program("/usr/bin/time", timed, options);
    // GNU time puts "Command exited with non-zero status" before the figure.
    const std::string text = read_file(figures.file("rss"));
    // The search starts before the final line feed. For "5120\n" it finds none and the number is
    // read from the start; with a message line in front, it is read after that line's end. Empty
    // text gives 0.
    const size_t last_line = text.find_last_of('\n', text.size() >= 2 ? text.size() - 2 : 0);
    *peak_kib = std::atol(text.c_str() + (last_line == std::string::npos ? 0 : last_line + 1));
    return result;
}

}  // namespace velmor_testing
