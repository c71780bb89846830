// Where the library finds its plug-ins and definition files (see
// install_layout.h).
#include "install_layout.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

// Set by the build: the install's layout relative to its library directory,
// and the build and source trees.
#ifndef VELMOR_LIB_TO_PLUGIN_DIR
#define VELMOR_LIB_TO_PLUGIN_DIR "velmor"
#endif
#ifndef VELMOR_LIB_TO_DATA_DIR
#define VELMOR_LIB_TO_DATA_DIR "../share/velmor"
#endif
#ifndef VELMOR_BUILD_TREE
#define VELMOR_BUILD_TREE ""
#endif
#ifndef VELMOR_BUILD_PLUGIN_DIR
#define VELMOR_BUILD_PLUGIN_DIR ""
#endif
#ifndef VELMOR_BUILD_DATA_DIR
#define VELMOR_BUILD_DATA_DIR ""
#endif

namespace velmor_codec_map {
namespace {

std::string real_path(const std::string &path) {
    char resolved[PATH_MAX];
    return !path.empty() && realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string joined(const std::string &directory, const char *relative) {
    return directory.empty() ? std::string() : directory + "/" + relative;
}

}  // namespace

std::string own_directory() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&own_directory), &info) || !info.dli_fname) return std::string();
    // A program's own name may be relative to the directory it started in.
    const std::string file = real_path(info.dli_fname);
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash ? slash : 1);
}

bool running_from_build_tree() {
    const std::string build = real_path(VELMOR_BUILD_TREE);
    const std::string own = own_directory();
    if (build.empty() || own.empty()) return false;
    return own == build || (own.size() > build.size() && own.compare(0, build.size(), build) == 0 &&
                            own[build.size()] == '/');
}

std::string installed_plugin_directory() { return joined(own_directory(), VELMOR_LIB_TO_PLUGIN_DIR); }
std::string installed_data_directory() { return joined(own_directory(), VELMOR_LIB_TO_DATA_DIR); }
std::string build_plugin_directory() { return VELMOR_BUILD_PLUGIN_DIR; }
std::string build_data_directory() { return VELMOR_BUILD_DATA_DIR; }

}  // namespace velmor_codec_map
