// Case-blind text comparisons (names and UIDs match without regard to case),
// and copies in malloc storage.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "text_compare.h"

namespace velmor_codec_map {
namespace {
// The cast keeps bytes above 127 from reaching tolower as negative numbers.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
}  // namespace

// A null text equals nothing, not even another null.
bool equal_ignoring_case(const char *a, const char *b) {
    if (!a || !b) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
    }
    // At least one text has ended here, so they are equal only if both have: "abc" and "ABCD"
    // differ.
    return *a == *b;
}

const char *find_ignoring_case(const char *text, const char *needle) {
    if (!text || !needle) return nullptr;
    const size_t length = std::strlen(needle);
    // The length test lets an empty needle match at the start, even of an empty text.
    for (const char *p = text; *p != '\0' || length == 0; ++p) {
        size_t i = 0;
        while (i < length && p[i] != '\0' && lower(p[i]) == lower(needle[i])) ++i;
        if (i == length) return p;
        if (*p == '\0') break;
    }
    return nullptr;
}

char *malloc_copy(const char *text) {
    const char *source = text ? text : "";
    const size_t length = std::strlen(source);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    // The extra byte copies the terminator along.
    if (copy) std::memcpy(copy, source, length + 1);
    return copy;
}

}  // namespace velmor_codec_map
