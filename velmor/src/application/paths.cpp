// Paths and byte order.
#include <cstdlib>
#include <cstring>
#include <string>

#define VELMOR_NO_DIRNAME_MACRO
#include "velmor.h"

extern "C" {

const char *velmor_dirname(const char *path) {
    // The text is the library's until the next call (callers copy it at once).
    static thread_local std::string directory;
    // Copied first, since path may be the pointer an earlier call returned, into the text
    // overwritten below.
    const std::string text = path ? path : "";
    // Only the last slash counts: "a/b" gives "a", but "a/b/" gives "a/b".
    const size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) directory = ".";
    else if (slash == 0) directory = "/";
    else directory = text.substr(0, slash);
    return directory.c_str();
}

char *path_concat(const char *directory, const char *name, int) {
    std::string path = directory ? directory : "";
    // An empty directory adds no slash, which would make the name an absolute path.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name ? name : "";
    // The caller must free the result, which is null when malloc fails.
    char *result = static_cast<char *>(std::malloc(path.size() + 1));
    if (result) std::memcpy(result, path.c_str(), path.size() + 1);
    return result;
}

int bigendian(void) {
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

void swapbytes(void *address, int width) {
    auto *bytes = static_cast<uint8_t *>(address);
    if (!bytes || width < 2) return;
    // Width 4 swaps bytes 0 and 3, then 1 and 2; an odd width keeps its middle byte.
    for (int i = 0, j = width - 1; i < j; ++i, --j) {
        const uint8_t t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}

}  // extern "C"
