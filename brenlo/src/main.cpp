// brenlo: converts ACR-NEMA 2.0 files into DICOM 3.0 files, one from the
// command line's switches, or one per line of a command file ("@file").
#include "command_file.h"
#include "switches.h"

int main(int argc, char **argv) {
    if (argc > 1 && argv[1][0] == '@') return brenlo::run_command_file(argv[1] + 1);
    return brenlo::run_switch_mode(argc, argv);
}
