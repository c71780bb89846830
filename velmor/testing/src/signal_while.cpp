#include "velmor_testing/signal_while.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace velmor_testing {
namespace {

// The program has ended (it is not reaped: its runner waits for it).
bool has_ended(pid_t program) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(program), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == program;
}

}  // namespace

bool signal_while(pid_t program, const std::function<bool()> &state, int signal, int timeout_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (!state()) {
        if (has_ended(program) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(program, SIGSTOP);
    // Stopped once the kernel says so; a program that has just ended cannot stop.
    siginfo_t info{};
    while (::waitid(P_PID, id_t(program), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const bool caught = info.si_code == CLD_STOPPED && state();
    if (caught) ::kill(program, signal);
    ::kill(program, SIGCONT);
    return caught;
}

}  // namespace velmor_testing
