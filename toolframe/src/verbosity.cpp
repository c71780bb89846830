/*
 * Packs one or two digits into the two nibbles of the mask and reports bad input through the
 * return value alone.
 */
#include "toolframe/verbosity.h"

namespace toolframe {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int parse_verbosity_mask(const char *argument, uint16_t &mask, bool clear_first) {
    if (!argument || argument[0] == '\0') return 1;
    if (clear_first) mask = 0;
    const char e = argument[0];
    if (!is_digit(e)) return 1;
    mask = static_cast<uint16_t>((e - '0') * 16);
    const char f = argument[1];
    if (f == '\0') {
        // "3" gives 48, and 48 >> 4 adds 3: 51, the same as "33".
        mask = static_cast<uint16_t>(mask + (mask >> 4));
        return 0;
    }
    if (!is_digit(f)) return 1;
    // Characters after F are ignored.
    mask = static_cast<uint16_t>(mask + (f - '0'));
    return 0;
}

}  // namespace toolframe
