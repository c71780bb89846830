// Where the library's definition files are found.
#include "definition_files.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "codec_map/install_layout.h"
#include "velmor.h"

namespace velmor {

namespace {

std::string join(const std::string &directory, const std::string &name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

bool is_regular_file(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string existing(const std::string &directory, const std::string &name) {
    if (directory.empty()) return std::string();
    const std::string path = join(directory, name);
    return is_regular_file(path) ? path : std::string();
}

}  // namespace

std::string find_definition_file(const std::string &name) {
    if (name.empty()) return std::string();
    const char *variable = std::getenv("VELMOR_DEF_PATH");
    if (variable && *variable) return existing(variable, name);
    // An installed library reads the data installed beside it, never a
    // source tree; one in the build tree reads the source tree's.
    if (velmor_codec_map::running_from_build_tree())
        return existing(velmor_codec_map::build_data_directory(), name);
    return existing(velmor_codec_map::installed_data_directory(), name);
}

}  // namespace velmor

extern "C" int16_t getDICOMdeffilefromenvpath(const char *file_name, char *path, int size) {
    if (!path || size <= 0) return 1;
    path[0] = '\0';
    if (!file_name) return 1;
    try {
        const std::string found = velmor::find_definition_file(file_name);
        // A cut path would name another file: give none rather than part of it.
        if (found.empty() || found.size() >= size_t(size)) return 1;
        std::memcpy(path, found.c_str(), found.size() + 1);
        return 0;
    } catch (...) {
        return 1;
    }
}
