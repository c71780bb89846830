// The codec libraries an AppData has registered, and run-time lookups of a
// function in a shared library: used by the loader and the parameter code.
#include "codec_libraries.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "text_compare.h"

namespace velmor_codec_map {

int32_t library_position(const AppData *app, const char *library) {
    if (!app || !library || !app->codec_libraries) return 0;
    for (uint16_t i = 0; i < app->codec_library_count; ++i) {
        const CodecLibraryDescriptor *descriptor = app->codec_libraries[i];
        if (!descriptor) continue;
        const std::string name(descriptor->name, strnlen(descriptor->name, sizeof descriptor->name));
        if (equal_ignoring_case(name.c_str(), library)) return i + 1;
    }
    return 0;
}

void *dyn_lib_function(const char *library, const char *function, void **handle_out) {
    if (handle_out) *handle_out = nullptr;
    if (!library || !function) return nullptr;
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    void *address = dlsym(handle, function);
    if (!address) {
        dlclose(handle);
        return nullptr;
    }
    if (handle_out) *handle_out = handle;
    return address;
}

}  // namespace velmor_codec_map
