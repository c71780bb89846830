/*
 * Starts a helper program from the folder this library was loaded from and blocks until it ends.
 * The folder comes from the dynamic loader, the child is spawned with an argument list built here,
 * and its wait status is turned into true or a message. No state is kept between calls.
 */
#include "companion_program.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

extern char **environ;

namespace fenlow {
namespace {

// The directory of the library this code is linked into.
std::string own_directory() {
    // The function's own address serves as the key: dladdr names the file mapped there, whichever
    // process loaded it. "/opt/x/lib.so" yields "/opt/x"; a bare "lib.so" yields an empty string,
    // which the caller treats as failure.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&own_directory), &info) || !info.dli_fname) return std::string();
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// Owns one set of spawn file actions. Copying is deleted because two owners would destroy the same
// set twice.
class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    // The redirection happens in the child only; its standard error is still inherited.
    bool discard_output() {
        return ok_ && posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    }
    const posix_spawn_file_actions_t *get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

}  // namespace

bool run_companion_program(const std::string &program, const std::string &input, const std::string &output,
                           std::string *error) {
    const std::string directory = own_directory();
    if (directory.empty()) {
        *error = "the folder of the plug-in, where " + program + " lives, cannot be found";
        return false;
    }
    const std::string path = directory + "/" + program;
    std::string input_argument = "-i" + input, output_argument = "-o" + output;
    // These pointers reach into the three strings above, which must stay alive and unchanged until
    // the spawn. The null ends the list.
    std::vector<char *> argv = {const_cast<char *>(path.c_str()), input_argument.data(), output_argument.data(),
                                nullptr};
    SpawnActions actions;
    if (!actions.discard_output()) {
        *error = path + " cannot be started: " + std::strerror(errno);
        return false;
    }
    pid_t child = -1;
    // The error number is the return value here, not errno.
    const int started = posix_spawn(&child, path.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (started != 0) {
        *error = path + " cannot be started: " + std::strerror(started);
        return false;
    }
    int status = 0;
    // A signal handled in this process can interrupt the wait. Without the retry the child would
    // stay unreaped and its output might be used half written.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = path + " cannot be waited for: " + std::strerror(errno);
            return false;
        }
    }
    // A killed child has no exit status, so this case is told apart first.
    if (WIFSIGNALED(status)) {
        *error = path + " was killed by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = path + " failed with exit status " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    return true;
}

}  // namespace fenlow
