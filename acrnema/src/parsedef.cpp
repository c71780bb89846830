// Scanner for the brace-and-quote syntax of the definition files. Lines are
// read in pieces of at most 256 characters; every reader is bounded by the
// piece and by the limits its caller gives, so no input can overrun a buffer.
#include "parsedef.h"

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Written in the set syntax that in_set reads, brackets included.
const char *const kBlankSet = "[ \t\f\v\n\r]";

// Makes sure an unread character is in the piece; false at the end of the file.
bool refill(DefScanner *scanner) {
    // A zero at the position means that the piece is used up. A new scanner is in this state too,
    // so its first read loads the first piece.
    while (scanner->line[scanner->position] == '\0') {
        scanner->position = 0;
        if (!std::fgets(scanner->line, sizeof scanner->line, scanner->stream)) {
            // Leaves an empty piece at position 0, so the readers that follow also find the end
            // instead of old text.
            scanner->line[0] = '\0';
            return false;
        }
        // A piece that starts with a zero byte holds nothing readable: go on
        // with the next one (each read consumed at least one byte).
    }
    return true;
}

// The unsigned type keeps bytes from 0x80 up positive: 0xFF is returned as 255 and cannot be
// mistaken for the -1 that reports the end.
unsigned char current(const DefScanner *scanner) {
    return static_cast<unsigned char>(scanner->line[scanner->position]);
}

// Membership in a scanf-style set such as "[ \t]" or "[^\n\r]".
bool in_set(const char *set, unsigned char c) {
    // The zero ends the piece and belongs to no set, not even a negated one. The loop in
    // parsedef_skip_set depends on this to stop at the end of the buffer.
    if (c == '\0') return false;
    const size_t length = std::strlen(set);
    // A set without its brackets matches nothing.
    if (length < 2 || set[0] != '[' || set[length - 1] != ']') return false;
    const char *first = set + 1;
    const char *last = set + length - 1;
    bool negate = false;
    if (first < last && *first == '^') {
        negate = true;
        ++first;
    }
    const bool found = std::memchr(first, c, size_t(last - first)) != nullptr;
    // For "[^\n\r]" and the letter a, found is false and negate true, so the letter is a member; a
    // line feed is found and therefore is not. A hyphen stands for itself, as ranges are not
    // expanded.
    return found != negate;
}

// Moves to the closing zero, so that the next refill loads a new piece. Number readers use it to
// pass over text they refuse.
void drop_piece(DefScanner *scanner) {
    scanner->position = int32_t(std::strlen(scanner->line));
}

}  // namespace

extern "C" DefScanner *parsedef_open(FILE *stream) {
    // The zeroed memory is what makes the scanner start with an empty piece at position 0.
    auto *scanner = static_cast<DefScanner *>(std::calloc(1, sizeof(DefScanner)));
    if (scanner) scanner->stream = stream;
    return scanner;
}

// The stream is not closed here; that stays with whoever opened it.
extern "C" void parsedef_close(DefScanner **scanner) {
    if (!scanner) return;
    std::free(*scanner);
    *scanner = nullptr;
}

// Returns the next character in both cases but consumes it only if it matches. Callers must
// compare the result with what they asked for: a '}' met while asking for '{' is returned and
// stays unread.
extern "C" int16_t parsedef_accept(DefScanner *scanner, int c) {
    if (!refill(scanner)) return -1;
    const unsigned char next = current(scanner);
    if (next == static_cast<unsigned char>(c)) {
        ++scanner->position;
        return int16_t(next);
    }
    return int16_t(next);
}

extern "C" int16_t parsedef_peek(DefScanner *scanner) {
    if (!refill(scanner)) return -1;
    return int16_t(current(scanner));
}

extern "C" int16_t parsedef_getc(DefScanner *scanner) {
    if (!refill(scanner)) return -1;
    const unsigned char next = current(scanner);
    ++scanner->position;
    return int16_t(next);
}

extern "C" int16_t parsedef_skip_set(DefScanner *scanner, const char *set) {
    for (;;) {
        if (!refill(scanner)) return -1;
        int32_t run = 0;
        while (in_set(set, static_cast<unsigned char>(scanner->line[scanner->position + run])))
            ++run;
        // A run may have ended just because the piece did, so the loop goes on after moving. Only
        // a round that skips nothing proves that a character outside the set comes next.
        if (run == 0) return 0;
        scanner->position += run;
    }
}

extern "C" int16_t parsedef_skip(DefScanner *scanner) {
    for (;;) {
        if (parsedef_skip_set(scanner, kBlankSet) < 0) return -1;
        // The skip above has loaded a character, so it can be looked at directly. Comments run to
        // the end of the line, and several in a row are passed over; one that ends the file gives
        // -1.
        if (current(scanner) != '#') return 1;
        if (parsedef_skip_set(scanner, "[^\n\r]") < 0) return -1;
        if (parsedef_skip_set(scanner, "[\n\r]") < 0) return -1;
    }
}

extern "C" int16_t parsedef_skip_blanks(DefScanner *scanner) {
    return parsedef_skip_set(scanner, kBlankSet) < 0 ? -1 : 1;
}

// The buffer needs max + 1 bytes, for the closing zero. Returns 1 for a string, 0 when no quote
// comes next or the limit is exceeded, and -1 at the end of the file.
extern "C" int16_t parsedef_read_string(DefScanner *scanner, char *out, int32_t max) {
    out[0] = '\0';
    const int16_t opening = parsedef_accept(scanner, '"');
    if (opening < 0) return -1;
    if (opening != '"') return 0;
    // Handles the empty string. Any other character stays unread and becomes the first one of the
    // text.
    const int16_t second = parsedef_accept(scanner, '"');
    if (second < 0) return -1;
    if (second == '"') return 1;
    int32_t read = 0;
    for (;;) {
        if (!refill(scanner)) return -1;  // the file ends inside the string
        // Tested before the limit, so a string of exactly max characters passes: with max 4,
        // "ABCD" is read and "ABCDE" is refused. Text may continue over several pieces.
        if (current(scanner) == '"') {
            ++scanner->position;
            return 1;
        }
        // A string longer than the limit is refused, not cut.
        if (read >= max) return 0;
        const char *start = scanner->line + scanner->position;
        int32_t run = 0;
        while (read + run < max && start[run] != '\0' && start[run] != '"') ++run;
        std::memcpy(out + read, start, size_t(run));
        read += run;
        out[read] = '\0';
        scanner->position += run;
    }
}

extern "C" int16_t parsedef_read_short(DefScanner *scanner, int16_t *value) {
    *value = 0;
    if (!refill(scanner)) return -1;
    const char *p = scanner->line + scanner->position;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return -1;  // the piece ends before any number
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long number = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        number = number * 10 + (*p++ - '0');
        // Stopping here keeps the number from overflowing on long digit runs. 32768 itself must
        // pass, as it is still valid after a minus sign; without one the range check below refuses
        // it.
        if (number > 32768) break;
        ++digits;
    }
    if (negative) number = -number;
    if (digits == 0 || std::isdigit(static_cast<unsigned char>(*p)) || number < INT16_MIN ||
        number > INT16_MAX) {
        drop_piece(scanner);
        return 0;
    }
    *value = int16_t(number);
    scanner->position = int32_t(p - scanner->line);
    return 1;
}

extern "C" int16_t parsedef_read_hex(DefScanner *scanner, uint32_t *value) {
    *value = 0;
    if (!refill(scanner)) return -1;
    const char *p = scanner->line + scanner->position;
    // Blanks are not skipped here, and the prefix must be a small x. Reading the second character
    // stays within the piece, since the first is not its closing zero.
    if (p[0] != '0' || p[1] != 'x') {
        drop_piece(scanner);
        return 0;
    }
    p += 2;
    // With 64 bits one more digit can be added to a full 32-bit number without loss, so
    // 0x100000000 is seen as too large instead of wrapping to 0.
    uint64_t number = 0;
    int digits = 0;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
        const char c = *p++;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        number = number * 16 + uint64_t(digit);
        ++digits;
        if (number > UINT32_MAX) break;
    }
    // A tag that does not fit 32 bits is refused rather than cut.
    if (digits == 0 || number > UINT32_MAX) {
        drop_piece(scanner);
        return 0;
    }
    *value = uint32_t(number);
    scanner->position = int32_t(p - scanner->line);
    return 1;
}

// Turns the character returned by parsedef_accept into 1 for a match, 0 for another character and
// -1 at the end.
extern "C" int16_t parsedef_match(DefScanner *scanner, int c) {
    const int16_t next = parsedef_accept(scanner, c);
    if (next < 0) return -1;
    return next == static_cast<unsigned char>(c) ? 1 : 0;
}

extern "C" int16_t parsedef_string(DefScanner *scanner, char *out, int32_t max) {
    // Cleared here as well, because the end of the file can return before parsedef_read_string is
    // reached.
    out[0] = '\0';
    if (parsedef_skip(scanner) < 0) return -1;
    return parsedef_read_string(scanner, out, max);
}

extern "C" int16_t parsedef_short(DefScanner *scanner, int16_t *value) {
    *value = 0;
    if (parsedef_skip(scanner) < 0) return -1;
    return parsedef_read_short(scanner, value);
}

extern "C" int16_t parsedef_hex(DefScanner *scanner, uint32_t *value) {
    *value = 0;
    if (parsedef_skip(scanner) < 0) return -1;
    return parsedef_read_hex(scanner, value);
}

// Blanks and comments before the character are consumed even when it does not match.
extern "C" int16_t parsedef_expect(DefScanner *scanner, int c) {
    if (parsedef_skip(scanner) < 0) return -1;
    return parsedef_match(scanner, c);
}
