// Element values as one display text by the dictionary's VR, and a tag text
// with a value text back into an element record. Multiple values are joined
// by a backslash in both directions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmor.h"

namespace scrivel {

// The extension's VR table, indexed by VR code: the two-letter code and the
// size of one value (the maximum length for texts, 0 for byte strings).
struct VrLimit {
    char code[3];
    int16_t length;
};
constexpr int kVrTableSize = 31;
extern const VrLimit kVrTable[kVrTableSize];

// Sets `text` to the display text of the element (the empty text for a
// missing element or one without value). 0 when a text was made, 1 when the
// element is missing or has no value.
int16_t element_value_text(AppData *app, const ElementNode *node, std::string &text);

// An element record with its own value bytes: `element.value` points into
// `value` (null when the value is empty), so the record can be handed to the
// core library, which copies it. Moves keep the pointer valid; no copies.
struct ParsedElement {
    DicomElement element{};
    std::vector<unsigned char> value;
    // Why the value text was refused (status 1): the VR and its rule.
    std::string problem;

    ParsedElement() = default;
    ParsedElement(ParsedElement &&) = default;
    ParsedElement &operator=(ParsedElement &&) = default;
    ParsedElement(const ParsedElement &) = delete;
    ParsedElement &operator=(const ParsedElement &) = delete;
};

// Builds `out` from a tag text ("GGGG EEEE", hexadecimal) and a value text.
// 0 done, 1 a value cannot be read (or the VR is "na"), 2 no memory. On a
// non-zero status `out` holds no value. Numbers must be whole numbers of
// their VR's range, texts of the text VRs must have their VR's form and
// length, and a tag outside the dictionary takes the hexadecimal bytes it
// shows; `out.problem` says which rule a refused text broke.
int16_t element_from_text(AppData *app, const char *tag_text, const char *value_text,
                          ParsedElement &out);

}  // namespace scrivel
