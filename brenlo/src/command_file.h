// Command-file mode ("@file"): each line of the file holds the switches of
// one conversion, every value a word of its own.
#pragma once

#include <string>
#include <vector>

#include "request.h"

namespace brenlo {

// Lines are read whole up to this length; a longer line is refused.
constexpr size_t kLongestCommandLine = 1u << 20;

// The words of a line: the first starts at the line's first character (so a
// leading blank or tab belongs to it), every further one after the run of
// blanks and tabs that ends the word before.
std::vector<std::string> command_words(const std::string &line);

// The request of one line: "-i", "-o", "-l", "-n" (either case) take the
// next word whatever it is (empty at the end of the line), "-r" sets the
// skip flag; other words are ignored.
ConversionRequest request_of_line(const std::string &line);

// Runs every line of the command file and returns the exit status: 0 when
// every line converted, 1 when the file cannot be read or any line failed.
// A line without an input or output file name ends the run.
int run_command_file(const std::string &name);

}  // namespace brenlo
