// The image data file's name, derived from the header file's name.
#pragma once

#include <string>

namespace tarvik {

struct ImagePath {
    std::string path;            // directory, base name, ".img"
    std::string data_file_name;  // base name, ".img" (for "!name of data file")
};

// The header name with the extension of its last path component replaced by
// ".img" (added when it has none). Directories never lend their '.'.
ImagePath make_image_path(const std::string &header_name);

}  // namespace tarvik
