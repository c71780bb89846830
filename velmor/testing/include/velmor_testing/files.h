// Whole files as bytes, and text as lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmor_testing {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::string &path);
std::vector<uint8_t> read_bytes(const std::string &path);
// Replaces (or creates) the file; false when it could not be written whole.
bool write_file(const std::string &path, const std::string &bytes);
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);
// True when anything, even a dangling symbolic link, has this name.
bool file_exists(const std::string &path);
// The names in a directory (hidden ones too), sorted byte-wise; empty when
// it cannot be read.
std::vector<std::string> names_in(const std::string &directory);
// The lines of a text without their "\n" (a carriage return stays, so a
// test sees it).
std::vector<std::string> lines_of(const std::string &text);

}  // namespace velmor_testing
