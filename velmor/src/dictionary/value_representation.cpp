// Value representation facts used when reading.
#include "value_representation.h"

#include <algorithm>
#include <cstring>

namespace velmor {
namespace {

struct VrFacts {
    char letters[3];
    bool long_length;
    // Size in bytes of the units to reverse when the byte order changes; 0 for values that are
    // plain bytes or text.
    unsigned swap_width;
};

// AT is a pair of 16-bit numbers (group, element), so it swaps in 2-byte units.
constexpr VrFacts VR_FACTS[] = {
    {"AE", false, 0}, {"AS", false, 0}, {"AT", false, 2}, {"CS", false, 0},
    {"DA", false, 0}, {"DS", false, 0}, {"DT", false, 0}, {"FD", false, 8},
    {"FL", false, 4}, {"IS", false, 0}, {"LO", false, 0}, {"LT", false, 0},
    {"OB", true, 0},  {"OD", true, 8},  {"OF", true, 4},  {"OL", true, 4},
    {"OV", true, 8},  {"OW", true, 2},  {"PN", false, 0}, {"SH", false, 0},
    {"SL", false, 4}, {"SQ", true, 0},  {"SS", false, 2}, {"ST", false, 0},
    {"SV", true, 8},  {"TM", false, 0}, {"UC", true, 0},  {"UI", false, 0},
    {"UL", false, 4}, {"UN", true, 0},  {"UR", true, 0},  {"US", false, 2},
    {"UT", true, 0},  {"UV", true, 8},
};

// Reads exactly two characters and needs no terminator, so a longer text matches on its first two
// letters.
const VrFacts *find_vr(const char vr[2]) {
    for (const VrFacts &facts : VR_FACTS)
        if (facts.letters[0] == vr[0] && facts.letters[1] == vr[1]) return &facts;
    return nullptr;
}

}  // namespace

bool is_known_vr(const char vr[2]) { return find_vr(vr) != nullptr; }

// Unknown letters give false, so write_element_header uses the 16-bit length for them.
bool has_long_length(const char vr[2]) {
    const VrFacts *facts = find_vr(vr);
    return facts && facts->long_length;
}

unsigned swap_width(const char vr[2]) {
    const VrFacts *facts = find_vr(vr);
    return facts ? facts->swap_width : 0;
}

void swap_value(uint8_t *value, size_t length, unsigned width) {
    // Besides saving work, this keeps a width of 0 from looping forever below, as the position
    // would not advance.
    if (width < 2) return;
    // Bytes short of a full unit stay as they are: 01 02 03 04 05 with width 2 becomes 02 01 04 03
    // 05.
    for (size_t at = 0; at + width <= length; at += width) std::reverse(value + at, value + at + width);
}

}  // namespace velmor
