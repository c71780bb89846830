/*
 * Compares the three file names of a run and returns the message for the first clash. Header and
 * image are compared as strings, and each is then checked against the input through same_file.
 */
#include "output_clash.h"

#include "velmor_support/same_file.h"

namespace tarvik {

std::string find_output_clash(const std::string &input, const std::string &header,
                              const std::string &image) {
    if (header == image)
        return "Error: The header file " + header + " would also be the image file.\n";
    using velmor_support::same_file;
    if (same_file(input, header))
        return "Error: The header file " + header + " is the input file " + input + ".\n";
    if (same_file(input, image))
        return "Error: The image file " + image + " is the input file " + input + ".\n";
    return std::string();
}

}  // namespace tarvik
