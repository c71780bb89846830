// Element values as one display text by the dictionary's VR, and a tag text
// with a value text back into an element record. Multiple values are joined
// by a backslash in both directions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
// missing element or one without value), as bytes of the object. 0 when a
// text was made, 1 when the element is missing or has no value. A "US or SS"
// element shows by the Pixel Representation of its level (value_vr.h).
int16_t element_value_text(AppData *app, const ElementNode *node, std::string &text);
// The same text as the script sees it: UTF-8, from the character set of the
// element's level (value_charset.h).
int16_t element_script_text(AppData *app, const ElementNode *node, std::string &text);

// An element record with its own value bytes: `element.value` points into
// `value` (null when the value is empty), so the record can be handed to the
// core library, which copies it. Moves keep the pointer valid; no copies.
struct ParsedElement {
    DicomElement element{};
    std::vector<unsigned char> value;
    // Why the value text was refused (status 1): the VR and its rule.
    std::string problem;
    // The text is what the element held at the level already shows: there
    // is nothing to store (element_from_script_text).
    bool unchanged = false;

    ParsedElement() = default;
    ParsedElement(ParsedElement &&) = default;
    ParsedElement &operator=(ParsedElement &&) = default;
    ParsedElement(const ParsedElement &) = delete;
    ParsedElement &operator=(const ParsedElement &) = delete;
};

// Builds `out` from a tag text ("GGGG EEEE", hexadecimal) and a value text
// (bytes of the object) for an element to be stored at `level` (the root or
// an item; null: no object). 0 done, 1 a value cannot be read (or the VR is
// "na"), 2 no memory. On a non-zero status `out` holds no value. Numbers
// must be whole numbers of their VR's range, texts of the text VRs must have
// their VR's form, length and characters, and a tag outside the dictionary
// takes the hexadecimal bytes it shows; `out.problem` says which rule a
// refused text broke. The level gives "US or SS" its VR and the texts their
// character set.
int16_t element_from_text(AppData *app, const char *tag_text, const char *value_text,
                          ParsedElement &out, const ElementNode *level = nullptr);

// element_from_text for the script's text (UTF-8) of a value to store at
// `level`. A text equal to what the element the level holds shows (blanks
// at the end aside) is what the file holds, valid or not: it is taken
// without a check, and `out.unchanged` says there is nothing to store.
// Otherwise the text must cross into the level's character set (status 1
// with the reason when it holds a character the set cannot hold) and read
// as its VR. `context`, when given, stands for a level that does not exist
// yet (an item the store will make): the nearest one that does.
int16_t element_from_script_text(AppData *app, const ElementNode *level, const char *tag_text,
                                 std::string_view script_text, ParsedElement &out,
                                 const ElementNode *context = nullptr);

}  // namespace scrivel
