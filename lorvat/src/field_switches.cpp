/*
 * Collects the field switches as one text and reads that text into on/off values. Words go into
 * SwitchText first; parseFieldSwitches then scans the joined text, and isFieldEnabled looks up a
 * single code in the result. Both go through field_index, whose match is case-sensitive, so the
 * parser turns letters to upper case first and takes index 0 as no match.
 */
#include "field_switches.h"

#include <cctype>
#include <cstring>

namespace lorvat {

namespace {

// Index 0 is two blanks, which no switch word can match.
const char field_codes[8][3] = {"  ", "GC", "EC", "VR", "VL", "VF", "DE", "UN"};

int field_index(const char *code) {
    for (int index = 1; index < 8; ++index)
        if (std::strncmp(field_codes[index], code, 2) == 0 && code[0] && code[1]) return index;
    return 0;
}

}  // namespace

void SwitchText::append_word(const std::string &word) {
    if (text_.size() + word.size() > capacity) return;
    text_ += word;
}

FieldSwitches parseFieldSwitches(const std::string &switch_text) {
    FieldSwitches switches;
    const std::size_t size = switch_text.size();
    std::size_t position = 0;
    while ((position = switch_text.find('-', position)) != std::string::npos) {
        if (position + 2 >= size) break;  // fewer than two characters after it
        const char code[3] = {
            static_cast<char>(std::toupper(static_cast<unsigned char>(switch_text[position + 1]))),
            static_cast<char>(std::toupper(static_cast<unsigned char>(switch_text[position + 2]))),
            '\0'};
        const int index = field_index(code);
        if (index != 0) switches.on[index] = 0;
        // Steps past the dash and both characters, matched or not: in "--gc" the code read is "-G"
        // and the search resumes at "c".
        position += 3;
    }
    return switches;
}

uint16_t isFieldEnabled(const FieldSwitches &switches, const char *code) {
    if (!code) return 0;
    const int index = field_index(code);
    return index == 0 ? 0 : switches.on[index];
}

}  // namespace lorvat
