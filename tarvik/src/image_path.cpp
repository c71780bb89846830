/*
 * Splits the header name at its last slash, so the dot search sees the file part alone: "a.b/scan"
 * gives "a.b/scan.img", and a bare ".hdr" gives ".img".
 */
#include "image_path.h"

namespace tarvik {

ImagePath make_image_path(const std::string &header_name) {
    size_t slash = header_name.rfind('/');
    size_t file_start = slash == std::string::npos ? 0 : slash + 1;
    std::string directory = header_name.substr(0, file_start);
    std::string file = header_name.substr(file_start);
    size_t dot = file.rfind('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    ImagePath result;
    result.data_file_name = base + ".img";
    result.path = directory + result.data_file_name;
    return result;
}

}  // namespace tarvik
