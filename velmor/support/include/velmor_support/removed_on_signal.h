// Temporary files and private directories that must not outlive a run that
// a signal ends.
//
// While a RemovedOnSignal holds a name, a SIGINT, SIGTERM or SIGHUP that
// reaches the process first removes it (a file is unlinked; a directory
// loses the files in it, then is removed), and then the process goes on as
// the signal would have had it go: the handler that was there before is
// called, or, when there was none, the process ends by the signal. (When
// that handler lets the process go on, as a host such as tclsh may, a write
// whose temporary file is gone fails at its commit and leaves the target as
// it was.) The
// handlers are installed the first time a name is held, never for a signal
// the process ignores (SIGHUP under nohup), and stay for the life of the
// process. Only the process that held a name removes it: a child made by
// fork() leaves its parent's names alone.
//
// Names are kept in a fixed table that a signal handler may read; a name
// that does not fit (the table is full, or the name is longer than a path
// may be) is simply not held, and hold() says so.
#pragma once

#include <signal.h>

#include <string>

namespace velmor_support {

class RemovedOnSignal {
public:
    RemovedOnSignal() = default;
    ~RemovedOnSignal() { release(); }
    RemovedOnSignal(const RemovedOnSignal &) = delete;
    RemovedOnSignal &operator=(const RemovedOnSignal &) = delete;

    // Holds `path` (made absolute against the working directory now, so
    // that a later change of directory does not matter) until release().
    // False when it cannot be held; a name held before is released first.
    bool hold(const std::string &path, bool directory = false);
    // The name needs no removing any more: it was renamed, removed or kept.
    void release();
    bool holding() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

// Keeps SIGINT, SIGTERM and SIGHUP from the calling thread while it lives,
// so that a name made and held in its scope is never made without being
// held: a signal that comes meanwhile is taken at its end.
class SignalsHeldBack {
public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack &) = delete;
    SignalsHeldBack &operator=(const SignalsHeldBack &) = delete;

private:
    sigset_t before_;
};

}  // namespace velmor_support
