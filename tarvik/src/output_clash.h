// Checks that the outputs of a run can neither overwrite each other nor the
// input file.
#pragma once

#include <string>

namespace tarvik {

// Empty when the names are safe; otherwise the message (with line end) that
// names the clash.
std::string find_output_clash(const std::string &input, const std::string &header,
                              const std::string &image);

}  // namespace tarvik
