// Catching a running program in a state (say, while its temporary file
// exists) and signalling it there, for RunOptions::while_running.
#pragma once

#include <sys/types.h>

#include <functional>

namespace velmor_testing {

// Watches the program until `state()` holds, then stops it (SIGSTOP); when
// the state still holds with the program stopped, sends it `signal` and
// returns true, else false. Either way the program is then let go on
// (SIGCONT), to be waited for by the caller. False too when the program
// ends, or `timeout_seconds` pass, before the state is seen.
bool signal_while(pid_t program, const std::function<bool()> &state, int signal, int timeout_seconds = 60);

}  // namespace velmor_testing
