// No file of a conversion may be written over another: input, command file,
// output, log and pixel copy must all be different files.
#pragma once

#include <string>

namespace brenlo {

struct ConversionFiles {
    std::string input;
    std::string output;
    std::string log;           // empty: none
    std::string command_file;  // empty: none
    std::string pixel_copy;    // empty: none made for this input
};

// The message that refuses the conversion, or "" when the files differ.
std::string find_output_clash(const ConversionFiles &files);

}  // namespace brenlo
