// Run-time loading of libraries and lookups in lists of registered codecs.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "codec_libraries.h"
#include "text_compare.h"
#include "velmor1.h"

using namespace velmor_codec_map;

namespace {

// Fixed-size name fields need not be terminated when full.
bool field_equals(const char *field, size_t size, const char *text) {
    // The copy stops at the field's size or its first zero byte, and the string adds the
    // terminator that the comparison needs.
    const std::string value(field, strnlen(field, size));
    return equal_ignoring_case(value.c_str(), text);
}

}  // namespace

extern "C" {

VELMOR_EXPORT int32_t isLibraryLoaded(const AppData *app, const char *library) {
    try {
        // Exceptions end here as 0, because C callers cannot handle them.
        return library_position(app, library);
    } catch (...) {
        return 0;
    }
}

VELMOR_EXPORT void *getDynLibFunc(const char *library, const char *function, void **handle_out) {
    return dyn_lib_function(library, function, handle_out);
}

// Returns 0 on success, 1 if the library is null or does not load, and 2 if the function is null
// or not found. Both outputs are cleared first, so after a failure they hold null rather than old
// pointers. A handle passed out stays open until freeDynLib.
VELMOR_EXPORT int32_t loadDynLibFunc(const char *library, const char *function, void **handle_out,
                                     void **function_out) {
    if (handle_out) *handle_out = nullptr;
    if (function_out) *function_out = nullptr;
    if (!library) return 1;
    // RTLD_NOW resolves the library's symbols at once, so a missing dependency shows up here as 1
    // and not later in a call. RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return 1;
    void *address = function ? dlsym(handle, function) : nullptr;
    if (!address) {
        dlclose(handle);
        return 2;
    }
    if (handle_out) *handle_out = handle;
    if (function_out) *function_out = address;
    return 0;
}

VELMOR_EXPORT void freeDynLib(void *handle) {
    if (handle) dlclose(handle);
}

// Frees nothing: calling it on a filled list would lose the entries. It is for a new list, or for
// one just emptied by freeDynLibList.
VELMOR_EXPORT void initDynLibList(DynLibList *list) {
    if (!list) return;
    list->count = 0;
    list->first = nullptr;
    list->second = nullptr;
}

VELMOR_EXPORT void freeDynLibList(DynLibList *list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->first) std::free(list->first[i]);
        if (list->second) std::free(list->second[i]);
    }
    std::free(list->first);
    std::free(list->second);
    // The list is left empty and without dangling pointers, so it can be freed again or refilled.
    initDynLibList(list);
}

// Stores copies of both texts at the same index of two parallel arrays. The count rises only at
// the very end, so on any failure the existing entries stay valid.
VELMOR_EXPORT int32_t addDynLibToList(DynLibList *list, const char *first, const char *second) {
    if (!list) return -1;
    const size_t grown_count = static_cast<size_t>(list->count) + 1;
    char *first_copy = malloc_copy(first);
    char *second_copy = malloc_copy(second);
    if (!first_copy || !second_copy) {
        std::free(first_copy);
        std::free(second_copy);
        return -1;
    }
    // On the first addition the array is null and realloc acts as malloc, which is why the list
    // must be initialised beforehand.
    auto **grown_first = static_cast<char **>(std::realloc(list->first, grown_count * sizeof(char *)));
    if (!grown_first) {
        std::free(first_copy);
        std::free(second_copy);
        return -1;
    }
    // Stored at once, since realloc may have released the old block. If the second array then
    // cannot grow, this one merely has a spare slot and the count still fits both.
    list->first = grown_first;
    auto **grown_second = static_cast<char **>(std::realloc(list->second, grown_count * sizeof(char *)));
    if (!grown_second) {
        std::free(first_copy);
        std::free(second_copy);
        return -2;
    }
    list->second = grown_second;
    list->first[list->count] = first_copy;
    list->second[list->count] = second_copy;
    ++list->count;
    return 0;
}

// One UID can have separate entries for different is_coder values, so both must match. The result
// is the list's own descriptor, not a copy.
VELMOR_EXPORT CodecDescriptor *get_codec(const CodecList *list, const char *uid, uint16_t is_coder) {
    if (!list || !list->codecs || !uid) return nullptr;
    // Backwards: the latest registration wins.
    for (int i = list->count - 1; i >= 0; --i) {
        CodecDescriptor *codec = list->codecs[i];
        if (codec && codec->is_coder == is_coder && field_equals(codec->uid, sizeof codec->uid, uid)) {
            return codec;
        }
    }
    return nullptr;
}

VELMOR_EXPORT CodecLibraryDescriptor *get_codeclib(const CodecLibraryList *list, const char *name) {
    if (!list || !list->libraries || !name) return nullptr;
    // Backwards as in get_codec: with the same name at indexes 0 and 2, the entry at 2 is
    // returned. A count of 0 skips the loop.
    for (int i = list->count - 1; i >= 0; --i) {
        CodecLibraryDescriptor *library = list->libraries[i];
        if (library && field_equals(library->name, sizeof library->name, name)) return library;
    }
    return nullptr;
}

}  // extern "C"
