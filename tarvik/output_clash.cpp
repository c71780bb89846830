/*
 * Returns an error text when the header and the image would be one file or either is the input,
 * and an empty string otherwise, comparing the two outputs by name but the input by device and
 * inode, which also sees through links.
 */
#include "output_clash.h"

#include <sys/stat.h>

namespace tarvik {
namespace {

bool same_file(const struct stat &a, const std::string &path) {
    struct stat b {};
    // A path that does not exist yet matches nothing.
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string find_output_clash(const std::string &input, const std::string &header,
                              const std::string &image) {
    if (header == image)
        return "Error: The header file " + header + " would also be the image file.\n";
    struct stat input_info {};
    if (stat(input.c_str(), &input_info) != 0) return std::string();
    if (same_file(input_info, header))
        return "Error: The header file " + header + " is the input file " + input + ".\n";
    if (same_file(input_info, image))
        return "Error: The image file " + image + " is the input file " + input + ".\n";
    return std::string();
}

}  // namespace tarvik
