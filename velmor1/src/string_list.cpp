// A counted list of strings, each a copy owned by the list.
#include <cstdlib>
#include <cstring>

#include "velmor1.h"

extern "C" {

// Keeps a growing array of malloc'ed string copies. A list must be initialised before its first
// add, since realloc takes the stored pointer, and freeing resets it to an empty, reusable list.
VELMOR_EXPORT void initStringList(StringList *list) {
    if (!list) return;
    list->count = 0;
    list->strings = nullptr;
}

VELMOR_EXPORT int32_t addStringToList(StringList *list, const char *text) {
    if (!list) return -2;
    const char *source = text ? text : "";
    const size_t length = std::strlen(source);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy) return -2;
    std::memcpy(copy, source, length + 1);
    // The result goes into a separate pointer: on failure the list keeps its old array and count,
    // and just the new copy is dropped.
    auto **grown = static_cast<char **>(
        std::realloc(list->strings, (static_cast<size_t>(list->count) + 1) * sizeof(char *)));
    if (!grown) {
        std::free(copy);
        return -2;
    }
    list->strings = grown;
    list->strings[list->count++] = copy;
    return 0;
}

VELMOR_EXPORT void freeStringList(StringList *list) {
    if (!list) return;
    for (int32_t i = 0; list->strings && i < list->count; ++i) std::free(list->strings[i]);
    std::free(list->strings);
    initStringList(list);
}

}  // extern "C"
