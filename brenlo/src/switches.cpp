/*
 * Turns the command line into one ConversionRequest and runs it. Usage errors are counted during
 * the scan and answered after it with the short usage text and status 2, so nothing is converted
 * once one has occurred. A help switch returns 0 as soon as the scan reaches it, even after an
 * error.
 */
#include "switches.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "request.h"

namespace brenlo {

namespace {

constexpr int kUsageStatus = 2;

// strchr also finds the terminating zero of the list, so the empty value of -n "" has to be ruled
// out first.
bool is_nm_letter(char c) { return c != '\0' && std::strchr("SsDdGgTtRr", c) != nullptr; }

}  // namespace

void print_help() {
    std::fputs("This program converts ACR-NEMA file into DICOM 3.0 fileformat. \n"
               "Usage: brenlo [-r] [-n <S|D|G|T|R>] -i <inputfile> -o <outputfile>\n"
               "\t       [-l <logfile>] [-h]\n"
               "\t -r: Does not convert the retired and unknown group elements.\n"
               "\t -n: NM modality type. (Static, Dynamic, Gated, Tomo, Recon tomo.)\n"
               "\t -i: input filename. The first charcter of the name of the inputfile\n"
               "             must be different from '_' character.\n"
               "\t -o: output filename.\n"
               "\t -l: log filename.\n"
               "\t -h: this help.\n",
               stderr);
}

int run_switch_mode(int argc, char **argv) {
    ConversionRequest request;
    int usage_errors = 0;
    opterr = 1;
    optind = 1;
    // '+': scanning stops at the first argument that is no switch.
    for (int option; (option = getopt(argc, argv, "+rRn:N:i:I:o:O:l:L:hH")) != -1;) {
        switch (option) {
        case 'h':
        case 'H':
            print_help();
            return 0;
        case 'i':
        case 'I': request.input = optarg; break;
        case 'o':
        case 'O': request.output = optarg; break;
        case 'l':
        case 'L': request.log = optarg; break;
        case 'r':
        case 'R': request.skip_retired = true; break;
        case 'n':
        case 'N':
            request.nm_letter = optarg;
            // Only the first character is checked, so "Tomo" passes as T does, and the request
            // keeps the whole word.
            if (!is_nm_letter(optarg[0])) {
                std::fprintf(stderr, "Character '%s' is not supported.\n", optarg);
                ++usage_errors;
            }
            break;
        // getopt has already printed its own message for an unknown switch or a missing value; the
        // scan goes on, so a later -h still counts.
        default: ++usage_errors; break;
        }
    }
    if (optind < argc) ++usage_errors;
    if (usage_errors) {
        std::fputs("Usage: brenlo [-r] [-n <S|D|G|T|R>] -i <inputfile> -o <outputfile>\n"
                   "\t\t       [-l <logfile>] [-h]\n",
                   stderr);
        return kUsageStatus;
    }
    if (!has_file_names(request)) return 1;
    return convert_acr_file(request, nullptr);
}

}  // namespace brenlo
