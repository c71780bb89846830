// Case-blind text comparisons: names and UIDs match without regard to case.
#include <cctype>
#include <cstring>

#include "shared.h"

namespace velmor_shared {
namespace {
// Folds each character through tolower, cast to unsigned char first because a negative char is not
// a valid argument, for an equality test and a substring search.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
}  // namespace

bool equal_ignoring_case(const char *a, const char *b) {
    if (!a || !b) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
    }
    // The loop stops when either text ends, so "ab" against "abc" compares the terminator with 'c'
    // and is unequal.
    return *a == *b;
}

const char *find_ignoring_case(const char *text, const char *needle) {
    if (!text || !needle) return nullptr;
    const size_t length = std::strlen(needle);
    // An empty needle enters the loop even for empty text and matches at its start.
    for (const char *p = text; *p != '\0' || length == 0; ++p) {
        size_t i = 0;
        while (i < length && p[i] != '\0' && lower(p[i]) == lower(needle[i])) ++i;
        if (i == length) return p;
        if (*p == '\0') break;
    }
    return nullptr;
}

}  // namespace velmor_shared
