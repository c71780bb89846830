/*
 * Turns argv into an Options record and one of four outcomes, and prints the text that goes with
 * each outcome other than run. The scanner hands over one letter at a time. Help and a bad
 * detector number end the work at once, so they win over missing file names, which are checked
 * only after the last letter. Help goes to stdout and complaints go to stderr.
 */
#include "command_line.h"

#include <cstdio>

#include "nm_object.h"
#include "velmor.h"

namespace tarvik {
namespace {

// A colon after a letter means that it takes a value. Each letter is listed in both cases because
// the switch treats them alike.
const char OPTION_LETTERS[] = "i:I:o:O:d:D:hH";

void print_usage(const char *invocation) {
    std::fprintf(stderr, "%s\nUsage:\ntarvik\t\t -i<file> -o<file> [-d<num>] [-h|-H]\n",
                 invocation ? invocation : "tarvik");
    std::fputs("Error while parsing command line parameters.\n", stderr);
    std::fputs("Type:\n  tarvik -h\n  to get more help!\n", stderr);
}

}  // namespace

void print_converter_help() {
    std::fputs("This program converts the given DICOM NM IOD into interfile.\n"
               "The program converts only the following NM studies:\n"
               "  Static,\n  Dynamic,\n  Gated,\n  Tomographic,\n  Gated Tomographic\n\n"
               "The program argouments are: \n"
               "   tarvik -i<file> -o<file> [-d<num>] [-h|-H]\n"
               "     where -i file, input DICOM NM IOD\n"
               "           -o file, output interfile header\n"
               "           -d num, detector number\n"
               "           -h or H, this help text\n\n"
               "The program create the header file and the image file in the\n"
               "same directory with the same file name. The only difference is\n"
               "the file extensions.\n\n"
               "With -d <num> parameter you can select the proper detector. It is\n"
               "needed because in the DICOM NM IOD (Static, Dynamic, Gated) can be\n"
               "use more than one detector and in the interfile there is no detector\n"
               "cycle in these studies.\n\n",
               stdout);
}

CommandLine parse_command_line(int argc, char **argv, Options *options) {
    Getopt1State state;
    initgetopt1(&state);
    int letter;
    while ((letter = getopt1(&state, argc, argv, OPTION_LETTERS)) != -1) {
        switch (letter) {
        case 'i':
        case 'I':
            // A null value is stored as an empty name and has_input is set all the same. A
            // repeated option replaces the earlier one.
            options->input = state.optarg ? state.optarg : "";
            options->has_input = true;
            break;
        case 'o':
        case 'O':
            options->header = state.optarg ? state.optarg : "";
            options->has_header = true;
            break;
        case 'd':
        case 'D': {
            // Text that does not begin with a number keeps the detector as it was.
            auto number = scan_decimal(state.optarg ? state.optarg : "");
            if (!number) break;
            // The range is tested before the cast to uint16_t, which would turn 65537 into
            // detector 1.
            if (*number < 1 || *number > 65535) {
                std::fputs("Error: detector number must be greater than 1.\n", stderr);
                // Let the scanner release what it holds.
                while (getopt1(&state, argc, argv, OPTION_LETTERS) != -1) {
                }
                return CommandLine::bad_detector;
            }
            options->detector = static_cast<uint16_t>(*number);
            break;
        }
        case 'h':
        case 'H':
            print_converter_help();
            // Drained here too, as in the detector case, because the scan ends before its last
            // argument.
            while (getopt1(&state, argc, argv, OPTION_LETTERS) != -1) {
            }
            return CommandLine::help;
        default:
            break;  // unknown letters are ignored
        }
    }
    int errors = 0;
    if (!options->has_input || !options->has_header) ++errors;
    // Words left over after the scan are a usage error even when both files were given.
    if (state.optind < argc) ++errors;
    if (errors != 0) {
        // argc can be 0, and then there is no program name to print; print_usage puts "tarvik" in
        // place of the null.
        print_usage(argc > 0 ? argv[0] : nullptr);
        return CommandLine::usage_error;
    }
    return CommandLine::run;
}

}  // namespace tarvik
