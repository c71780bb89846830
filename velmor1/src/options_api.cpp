// The exported option-table functions.
#include <cstdlib>
#include <cstring>
#include <string>

#include "option_table.h"
#include "velmor1.h"

using namespace velmor_codec_map;

extern "C" {

// Gives C callers the option table, whose parsing is done by the shared opts functions. One of the
// three init functions sets up a table before the others use it, and freeOPTS ends its use. Only
// gettabbedoptsstr does its own work and needs no table: it joins names and values into one
// string.
VELMOR_EXPORT intptr_t initOPTS(OPTS *table, const char *letters, char prefix, char assignment,
                                const char *separators, int allow_repeat, char reserved) {
    return opts_init(table, letters, prefix, assignment, separators, allow_repeat, reserved);
}

// Fixes everything but the letters: options start with '-', ':' assigns a value, blanks and tabs
// separate, and '@' is reserved.
VELMOR_EXPORT intptr_t initOPTS_L1(OPTS *table, const char *letters) {
    return opts_init(table, letters, '-', ':', " \t", 0, '@');
}

VELMOR_EXPORT intptr_t initOPTS_L2(OPTS *table, const char *letters) {
    return opts_init_parameter_list(table, letters);
}

VELMOR_EXPORT int32_t reinitOPTS(OPTS *table) { return opts_reinit(table); }

VELMOR_EXPORT int32_t getnextopt(OPTS *table, const char *position, char *letter_out,
                                 char **position_out) {
    return opts_next(table, position, letter_out, position_out);
}

VELMOR_EXPORT int32_t vallen(OPTS *table, const char *position, char **end_out) {
    return opts_value_length(table, position, end_out);
}

VELMOR_EXPORT int32_t copyval(OPTS *table, const char *position, char *buffer, int32_t maximum,
                              char **end_out) {
    return opts_copy_value(table, position, buffer, maximum, end_out);
}

VELMOR_EXPORT int32_t noptsfound(OPTS *table, const char *string) { return opts_count(table, string); }

VELMOR_EXPORT int32_t allocOPTStable(OPTS *table, int32_t count) {
    return opts_alloc_table(table, count);
}

VELMOR_EXPORT int32_t buildoptstable(OPTS *table, const char *string, char ***names_out,
                                     char ***values_out) {
    return opts_build_table(table, string, names_out, values_out);
}

VELMOR_EXPORT int32_t freeOPTStable(OPTS *table) { return opts_free_table(table); }

// Does exactly the same as freeOPTStable.
VELMOR_EXPORT int32_t freeOPTbufs(OPTS *table) { return opts_free_table(table); }

VELMOR_EXPORT int32_t freeOPTS(OPTS *table) { return opts_free(table); }

// Names a and b with values 1 and 2 and null separators give "a=1", a tab, then "b=2". The caller
// frees the result.
VELMOR_EXPORT char *gettabbedoptsstr(char **names, char **values, int32_t count,
                                     const char *name_separator, const char *entry_separator) {
    if (count <= 0 || !names || !values) return nullptr;
    // Only the first character of a separator is used; a null or empty one selects the default.
    const char between = name_separator && *name_separator ? *name_separator : '=';
    const char after = entry_separator && *entry_separator ? *entry_separator : '\t';
    try {
        std::string text;
        for (int32_t i = 0; i < count; ++i) {
            // A null name or value counts as empty text, so its entry keeps its place and its
            // separator.
            text += names[i] ? names[i] : "";
            text += between;
            text += values[i] ? values[i] : "";
            text += after;
        }
        // The count is at least 1 here, so there is always a separator to remove.
        text.pop_back();  // the last entry separator
        // Allocated with malloc because a C caller cannot release a C++ string; null if memory
        // runs out.
        char *result = static_cast<char *>(std::malloc(text.size() + 1));
        if (result) std::memcpy(result, text.c_str(), text.size() + 1);
        return result;
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
