// No file of a conversion may be written over another: input, command file,
// output and log must all be different files. Across the lines of a command
// file, no log may be a file an earlier line read or wrote, and no output may
// be a log of an earlier line. (The pixel copy never takes another file's
// name, so it is no reason to refuse.)
#pragma once

#include <string>

namespace brenlo {

struct ConversionFiles {
    std::string input;
    std::string output;
    std::string log;           // empty: none
    std::string command_file;  // empty: none
};

// The message that refuses the conversion, naming both files, or "" when
// the files differ from each other and from those of the conversions
// remembered before.
std::string find_output_clash(const ConversionFiles &files);

// Remembers the files of a conversion that is run, for the check of the
// conversions after it.
void remember_conversion_files(const ConversionFiles &files);

// Remembers a pixel copy that a conversion left under its own name (it stays
// after the run), so that no later line's log is written over it.
void remember_kept_pixel_copy(const std::string &copy);

}  // namespace brenlo
