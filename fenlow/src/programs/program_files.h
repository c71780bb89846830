// What the two lossless JPEG programs share: their command line
// "-i<input> -o<output>", reading the input and writing the output so that
// a failed run leaves no output file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fenlow {

struct ProgramPaths {
    std::string input;
    std::string output;
};

// False with *error set when the arguments are not exactly one "-i<file>" and
// one "-o<file>".
bool parse_program_arguments(int argc, char **argv, ProgramPaths *paths, std::string *error);

bool read_whole_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error);

// Writes the output the toolkit's one way: it exists only complete, and a
// failed write leaves what stood under its name untouched.
bool write_output_file(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

// Runs a program's work: prints "<program>: <error>" on one line and returns 1
// when it fails, 0 otherwise. The input's bytes pass to `convert`, which may
// let them go once it has what it needs of them.
int run_program(const char *program, int argc, char **argv,
                bool (*convert)(std::vector<uint8_t> in, std::vector<uint8_t> *out, std::string *error));

}  // namespace fenlow
