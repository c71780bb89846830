// No file of a conversion may be written over another: input, command file,
// output and log must all be different files. (The pixel copy never takes
// another file's name, so it is no reason to refuse.)
#pragma once

#include <string>

namespace brenlo {

struct ConversionFiles {
    std::string input;
    std::string output;
    std::string log;           // empty: none
    std::string command_file;  // empty: none
};

// The message that refuses the conversion, or "" when the files differ.
std::string find_output_clash(const ConversionFiles &files);

}  // namespace brenlo
