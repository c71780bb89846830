// Option tables: scanning short option strings such as 'c=5,m=0' or
// '-a:1 -b:2' letter by letter, and turning a whole string into a table of
// names and values.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "option_table.h"

namespace velmor_codec_map {
namespace {

// The null test comes first because strchr also finds the terminator of the separator set, so the
// end of a string would otherwise count as a separator.
bool is_separator(const OPTS *table, char c) {
    return c != '\0' && table->separator_count > 0 && std::strchr(table->separators, c) != nullptr;
}

// Index of the option letter c (the first occurrence when listed twice), or -1.
int letter_index(const OPTS *table, char c) {
    if (c == '\0') return -1;
    // Letters match without regard to case, so 'C' finds a listed 'c'. The casts to unsigned char
    // matter because tolower is undefined for negative char values.
    const unsigned char lower = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < table->letter_count; ++i) {
        const auto letter = static_cast<unsigned char>(table->letters[i]);
        if (std::tolower(letter) == lower) return i;
    }
    return -1;
}

// Returns 0 for a usable record. The functions that work on an already initialised table call this
// before they touch any other field, and pass a nonzero status straight on.
int32_t check(const OPTS *table) {
    if (!table) return OPTS_NULL_TABLE;
    if (table->initialised != 1) return OPTS_NOT_INITIALISED;
    return 0;
}

// Where the value that starts at `position` ends.
const char *value_end(const OPTS *table, const char *position) {
    const char *p = position;
    // Separators take precedence over the prefix. With separators ", " the value at '5' in
    // 'c=5,m=0' ends at the comma. With only the prefix '-', the first value in '-a:1 -b:2' is "1
    // " with its trailing space, since just the next '-' ends it.
    if (table->separator_count > 0) {
        while (*p != '\0' && !is_separator(table, *p)) ++p;
    } else if (table->prefix != '\0') {
        while (*p != '\0' && *p != table->prefix) ++p;
    } else {
        p += std::strlen(p);
    }
    return p;
}

// The source need not be terminated at `length`. A length of 0 gives an allocated empty string, so
// null means out of memory and nothing else. The caller frees the copy.
char *copy_text(const char *text, size_t length) {
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

// Returns the record's own address on success and an error code otherwise. The pointers to an
// earlier table are overwritten without being freed, so a record that already holds a built table
// must go through opts_free first.
intptr_t opts_init(OPTS *table, const char *letters, char prefix, char assignment,
                   const char *separators, int allow_repeat, char reserved) {
    if (!table) return OPTS_NULL_TABLE;
    // Stays 0 until the last step, so a record whose set-up was refused is turned away by check().
    table->initialised = 0;
    table->separator_count = 0;
    table->letter_count = 0;
    table->separators[0] = '\0';
    table->letters[0] = '\0';
    // A record fresh from the stack holds garbage: never leave pointers the
    // release functions could trust.
    table->scan_start = nullptr;
    table->names = nullptr;
    table->values = nullptr;
    table->entries = 0;

    const size_t separator_count = separators ? std::strlen(separators) : 0;
    // Both limits are tested before either copy. A count equal to the limit is accepted, so each
    // array needs one more place for the terminator.
    if (separator_count > OPTS_MAX_SEPARATORS) return OPTS_TOO_MANY_SEPARATORS;
    const size_t letter_count = letters ? std::strlen(letters) : 0;
    if (letter_count > OPTS_MAX_LETTERS) return OPTS_TOO_MANY_LETTERS;

    if (separator_count) std::memcpy(table->separators, separators, separator_count);
    table->separators[separator_count] = '\0';
    table->separator_count = static_cast<int32_t>(separator_count);
    if (letter_count) std::memcpy(table->letters, letters, letter_count);
    table->letters[letter_count] = '\0';
    table->letter_count = static_cast<int32_t>(letter_count);

    std::memset(table->found, 0, sizeof table->found);
    table->allow_repeat = allow_repeat ? 1 : 0;
    table->prefix = prefix;
    table->assignment = assignment;
    table->reserved = reserved;
    table->last_index = -1;
    table->initialised = 1;
    return reinterpret_cast<intptr_t>(table);
}

intptr_t opts_init_parameter_list(OPTS *table, const char *letters) {
    // Comma and space each separate, and repeats are refused. As there is no prefix to search for,
    // 'c=5,m=0' scans through, while in 'c=5, m=0' the space after the comma is taken as a letter
    // and looked up.
    return opts_init(table, letters, '\0', '=', ", ", 0, '@');
}

// Forgets the letters seen and the scan start, so the next opts_next looks at its position itself.
// The letters, the settings and a built table stay.
int32_t opts_reinit(OPTS *table) {
    if (const int32_t status = check(table)) return status;
    std::memset(table->found, 0, sizeof table->found);
    table->last_index = -1;
    table->scan_start = nullptr;
    return 0;
}

// The caller passes each returned position back in. In 'c=5,m=0' the first call yields 'c' and
// offset 2, the '5'; the second walks from there to the comma at 3, yields 'm' and offset 6.
// scan_start serves just to tell the first call from later ones.
int32_t opts_next(OPTS *table, const char *position, char *letter_out, char **position_out) {
    if (const int32_t status = check(table)) return status;
    if (!position) return OPTS_NO_FURTHER_OPTION;
    const char *p = position;
    if (!table->scan_start) {
        // First step: the option is looked for at the position itself.
        table->scan_start = position;
    } else {
        // From the previous value's start to the next separator, and one
        // character past it: only one separator is passed.
        if (table->separator_count > 0) {
            while (*p != '\0' && !is_separator(table, *p)) ++p;
        }
        if (*p == '\0') return OPTS_NO_FURTHER_OPTION;
        // With separators, p stands on one here. An empty value works too: in 'c=,m=0' the
        // position is already at the comma, and this step reaches 'm'.
        ++p;
    }
    // Text in front of the prefix is skipped unread, so extra separators between options do no
    // harm when a prefix is set.
    if (table->prefix != '\0') {
        p = std::strchr(p, table->prefix);
        if (!p) return OPTS_NO_FURTHER_OPTION;
        ++p;
    }
    // A string that ends where a letter should stand has no further option.
    if (*p == '\0') return OPTS_NO_FURTHER_OPTION;
    const int index = letter_index(table, *p);
    if (index < 0) return OPTS_UNKNOWN_LETTER;
    // Set before the repeat test, so it also names the letter when OPTS_REPEATED_LETTER is
    // returned. An unknown letter leaves it as it was.
    table->last_index = index;
    if (!table->allow_repeat) {
        // The flags go by letter index, so 'c' and 'C' count as the same option.
        if (table->found[index]) return OPTS_REPEATED_LETTER;
        table->found[index] = 1;
    }
    const char letter = *p++;
    // The assignment character is optional: 'c5' and 'c=5' both leave the position on the '5'.
    if (table->assignment != '\0' && *p == table->assignment) ++p;
    if (position_out) *position_out = const_cast<char *>(p);
    if (letter_out) *letter_out = letter;
    return index;
}

// Measures without moving the scan. A null position counts as an empty value, and end_out is then
// left untouched.
int32_t opts_value_length(OPTS *table, const char *position, char **end_out) {
    if (const int32_t status = check(table)) return status;
    if (!position) return 0;
    const char *end = value_end(table, position);
    if (end_out) *end_out = const_cast<char *>(end);
    return static_cast<int32_t>(end - position);
}

// `maximum` leaves out the terminator, so the buffer needs maximum + 1 bytes; zero or less stores
// just the terminator. For the value "12345" and maximum 3 the buffer gets "123", 3 is returned
// and end_out points at the '4', not at the end of the value.
int32_t opts_copy_value(OPTS *table, const char *position, char *buffer, int32_t maximum,
                        char **end_out) {
    if (const int32_t status = check(table)) return status;
    if (!position || !buffer) return 0;
    const char *end = value_end(table, position);
    size_t length = static_cast<size_t>(end - position);
    const size_t limit = maximum > 0 ? static_cast<size_t>(maximum) : 0;
    if (length > limit) length = limit;
    std::memcpy(buffer, position, length);
    buffer[length] = '\0';
    if (end_out) *end_out = const_cast<char *>(position + length);
    return static_cast<int32_t>(length);
}

int32_t opts_count(OPTS *table, const char *string) {
    if (const int32_t status = check(table)) return status;
    int32_t count = 0;
    const char *position = string;
    for (;;) {
        char *next = nullptr;
        const int32_t result = opts_next(table, position, nullptr, &next);
        if (result == OPTS_NO_FURTHER_OPTION) {
            // Rewinds for the next pass. Without it the letters counted here would come back as
            // repeats when opts_build_table scans the same string.
            opts_reinit(table);
            return count;
        }
        if (result < 0) return result;
        ++count;
        position = next;
    }
}

// Entries may be null, as in a half-filled table, because free accepts null. The count and
// pointers are reset, so a second call finds nothing to release, and the record stays initialised.
int32_t opts_free_table(OPTS *table) {
    if (const int32_t status = check(table)) return status;
    if (table->entries > 0) {
        for (int32_t i = 0; i < table->entries; ++i) {
            if (table->names) std::free(table->names[i]);
            if (table->values) std::free(table->values[i]);
        }
    }
    std::free(table->names);
    std::free(table->values);
    table->names = nullptr;
    table->values = nullptr;
    table->entries = 0;
    return 0;
}

int32_t opts_alloc_table(OPTS *table, int32_t count) {
    if (const int32_t status = check(table)) return status;
    // Pointers handed out by an earlier opts_build_table become invalid here, even when the new
    // count is 0.
    opts_free_table(table);
    if (count <= 0) return 0;
    // Zeroed arrays let opts_free_table release a table that was filled in part. The entry count
    // is set once both arrays exist.
    table->names = static_cast<char **>(std::calloc(static_cast<size_t>(count), sizeof(char *)));
    table->values = static_cast<char **>(std::calloc(static_cast<size_t>(count), sizeof(char *)));
    if (!table->names || !table->values) {
        std::free(table->names);
        std::free(table->values);
        table->names = nullptr;
        table->values = nullptr;
        return OPTS_NO_MEMORY;
    }
    table->entries = count;
    return 0;
}

// Scans twice: once to count, once to fill. 'c=5,m=0' returns 2 with names "c", "m" and values
// "5", "0". The arrays and texts belong to the table, so callers release them through
// opts_free_table or opts_free, not one by one.
int32_t opts_build_table(OPTS *table, const char *string, char ***names_out, char ***values_out) {
    if (const int32_t status = check(table)) return status;
    if (!string || *string == '\0') return OPTS_EMPTY_STRING;
    const int32_t count = opts_count(table, string);
    if (count <= 0) return count;
    if (const int32_t status = opts_alloc_table(table, count)) return status;
    opts_reinit(table);

    const char *position = string;
    for (int32_t i = 0; i < count; ++i) {
        char letter = '\0';
        char *value = nullptr;
        if (opts_next(table, position, &letter, &value) < 0) break;
        table->names[i] = copy_text(&letter, 1);
        // The value runs to the next separator (or prefix, or the end).
        const char *value_stop = value_end(table, value);
        table->values[i] = copy_text(value, static_cast<size_t>(value_stop - value));
        // The output pointers are not set on this path. The texts copied so far stay in the table
        // until it is freed.
        if (!table->names[i] || !table->values[i]) return OPTS_NO_MEMORY;
        // The scan goes on from the value's start, as opts_next looks for the separator itself.
        // From a stop on a prefix it would step over that prefix and miss the option.
        position = value;
    }
    if (names_out) *names_out = table->names;
    if (values_out) *values_out = table->values;
    return count;
}

int32_t opts_free(OPTS *table) {
    if (const int32_t status = opts_free_table(table)) return status;
    // From here on check() refuses the record, a second opts_free included, until opts_init runs
    // again.
    table->initialised = 0;
    return 0;
}

}  // namespace velmor_codec_map
