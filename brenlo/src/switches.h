// Switch mode: one conversion described by the command line's switches.
#pragma once

namespace brenlo {

// Scans the switches, runs the conversion and returns the exit status.
int run_switch_mode(int argc, char **argv);

void print_help();

}  // namespace brenlo
