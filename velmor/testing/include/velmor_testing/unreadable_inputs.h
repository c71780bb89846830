// Inputs that no tool can read, each with the reason the core library gives
// for it: every tool that reads a DICOM file prints its own fixed text and,
// on the next line, that reason. One table for all tools.
#pragma once

#include <string>
#include <vector>

namespace velmor_testing {

struct UnreadableInput {
    std::string name;    // what is wrong, for test messages
    std::string path;    // made in the directory given
    std::string reason;  // the reason line, file name first
};

// Makes the inputs in `directory`: a missing file, a directory, an empty
// file, a text file, a data set cut short inside a value and sequences nested
// deeper than the reader follows.
std::vector<UnreadableInput> unreadable_inputs(const std::string &directory);

}  // namespace velmor_testing
