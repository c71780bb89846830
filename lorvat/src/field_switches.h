// The listing's field switches: which columns a listing shows, switched off
// by the words that follow "-f" on the command line ("-gc", "-vr", ...).
#pragma once

#include <cstdint>
#include <string>

namespace lorvat {

// The switch codes, indexed as the table of field codes.
enum FieldCode : int {
    FIELD_GROUP_CODE = 1,        // "GC"
    FIELD_ELEMENT_CODE = 2,      // "EC"
    FIELD_VR = 3,                // "VR"
    FIELD_VALUE_LENGTH = 4,      // "VL"
    FIELD_VALUE = 5,             // "VF"
    FIELD_DESCRIPTION = 6,       // "DE"
    FIELD_UNKNOWN_RETIRED = 7,   // "UN": elements of unknown and retired VRs
};

// The words after "-f", bounded like the original 256-byte buffer.
class SwitchText {
public:
    static constexpr std::size_t capacity = 255;

    // Appends a word when it fits whole; a word that does not fit is dropped.
    void append_word(const std::string &word);
    const std::string &text() const { return text_; }

private:
    std::string text_;
};

struct FieldSwitches {
    uint16_t on[8] = {0, 1, 1, 1, 1, 1, 1, 1};
};

// All switches on, then every "-xx" in the text whose two letters (in any
// case) name a field switches that field off.
FieldSwitches parseFieldSwitches(const std::string &switch_text);

// The switch of a two-letter code ("GC", ...); 0 for a code not in the table.
uint16_t isFieldEnabled(const FieldSwitches &switches, const char *code);
inline bool field_on(const FieldSwitches &switches, FieldCode code) {
    return switches.on[code] != 0;
}

}  // namespace lorvat
