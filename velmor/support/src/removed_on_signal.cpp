#include "velmor_support/removed_on_signal.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace velmor_support {
namespace {

constexpr int kSlots = 64;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot is free, being filled or emptied (the handler passes it by), or
// holds a name the handler removes.
enum SlotState : int { kFree = 0, kBusy = 1, kHeld = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    bool directory = false;
    char path[PATH_MAX] = {};
};

Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots' states");

// The dispositions found when the handlers were installed, by signal number.
struct sigaction previous[NSIG];
std::once_flag installed;

// Empties a directory of the files in it and removes it, with calls that
// are safe in a signal handler. A program still writing there may add a
// file between the two steps: a few rounds leave it empty all the same.
void remove_directory(const char *path) {
    for (int round = 0; round < 3; ++round) {
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        alignas(dirent64) char entries[4096];
        ssize_t got;
        while ((got = ::getdents64(fd, entries, sizeof entries)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                const char *name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
                at += entry->d_reclen;
            }
        }
        ::close(fd);
        if (::rmdir(path) == 0 || errno != ENOTEMPTY) return;
    }
}

void remove_held_names() {
    const pid_t self = ::getpid();
    // Files first: some of them may lie in a held directory.
    for (const bool directories : {false, true}) {
        for (Slot &slot : slots) {
            if (slot.state.load(std::memory_order_acquire) != kHeld || slot.owner != self ||
                slot.directory != directories)
                continue;
            if (directories)
                remove_directory(slot.path);
            else
                ::unlink(slot.path);
        }
    }
}

void on_signal(int number, siginfo_t *info, void *context) {
    const int saved_errno = errno;
    remove_held_names();
    const struct sigaction &before = previous[number];
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(number, info, context);
    } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(number);
    } else {
        // Nobody else handles it: end as the signal ends a process.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, number);
        ::raise(number);
        ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    }
    errno = saved_errno;
}

void install_handlers() {
    for (const int number : kSignals) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) != 0) continue;
        // A process that ignores the signal goes on ignoring it.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        previous[number] = current;
        struct sigaction ours {};
        ours.sa_sigaction = on_signal;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        for (const int other : kSignals) sigaddset(&ours.sa_mask, other);
        ::sigaction(number, &ours, nullptr);
    }
}

std::string absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    char directory[PATH_MAX];
    if (!::getcwd(directory, sizeof directory)) return std::string();
    return std::string(directory) + "/" + path;
}

}  // namespace

bool RemovedOnSignal::hold(const std::string &path, bool directory) {
    release();
    const std::string name = absolute(path);
    if (name.empty() || name.size() >= PATH_MAX) return false;
    std::call_once(installed, install_handlers);
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
        Slot &slot = slots[i];
        std::memcpy(slot.path, name.c_str(), name.size() + 1);
        slot.directory = directory;
        slot.owner = ::getpid();
        slot.state.store(kHeld, std::memory_order_release);
        slot_ = i;
        return true;
    }
    return false;
}

void RemovedOnSignal::release() {
    if (slot_ < 0) return;
    slots[slot_].state.store(kFree, std::memory_order_release);
    slot_ = -1;
}

SignalsHeldBack::SignalsHeldBack() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int number : kSignals) sigaddset(&ending, number);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

SignalsHeldBack::~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace velmor_support
