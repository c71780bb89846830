// The converter's command line: options, help and usage texts.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik {

struct Options {
    std::string input;        // -i, -I
    std::string header;       // -o, -O
    bool has_input = false;
    bool has_header = false;
    uint16_t detector = 1;    // -d, -D
};

enum class CommandLine { run, help, bad_detector, usage_error };

// Scans argv in order with the core library's option scanner. Prints the help
// text, the detector message or the usage texts as the outcome needs.
CommandLine parse_command_line(int argc, char **argv, Options *options);

void print_converter_help();

}  // namespace tarvik
