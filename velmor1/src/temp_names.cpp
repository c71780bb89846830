// A block of numbered temporary file names: "~~0000~~.tmp", "~~0001~~.tmp"...
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "velmor1.h"

extern "C" {

VELMOR_EXPORT char *MTN_Init(int32_t n) {
    // Four digits number at most ten thousand names of 13 bytes each.
    if (n < 1 || n > MTN_MAX_NAMES) return nullptr;
    char *table = static_cast<char *>(std::malloc(size_t(n) * MTN_NAME_SIZE));
    if (!table) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "~~%04d~~.tmp", int(i));
        std::memcpy(table + size_t(i) * MTN_NAME_SIZE, name, MTN_NAME_SIZE);
    }
    return table;
}

VELMOR_EXPORT char *MTN_GetEntryN(char *table, int32_t i) {
    if (!table || i < 0) return nullptr;
    return table + size_t(i) * MTN_NAME_SIZE;
}

VELMOR_EXPORT void MTN_Free(char *table) { std::free(table); }

}  // extern "C"
