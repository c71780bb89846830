// Texts of the codec map, the loader and the directory walk: every name and UID
// comparison ignores case, and texts handed to C callers live in malloc storage.
#pragma once

#include "hidden.h"

namespace velmor_codec_map VELMOR_CODEC_MAP_HIDDEN {

bool equal_ignoring_case(const char *a, const char *b);
// First occurrence of needle in text, ignoring case; null when none.
const char *find_ignoring_case(const char *text, const char *needle);
// A copy of the text (an empty one for null) that the caller frees; null when
// out of memory.
char *malloc_copy(const char *text);

}  // namespace velmor_codec_map
