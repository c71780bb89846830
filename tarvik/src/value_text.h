// Element value text: one value of an element as Interfile header text.
#pragma once

#include <cstdint>
#include <string>

#include "velmor.h"

namespace tarvik {

// Size of the value text buffer; a value text holds at most one byte less.
constexpr size_t VALUE_TEXT_SIZE = 4096;

enum class ValueTextKind {
    value,    // the element's value, or an intended empty text
    message,  // one of the fixed error or warning texts stands in for the value
};

struct ValueText {
    std::string text;
    int16_t status = 1;  // 1: nothing usable
    ValueTextKind kind = ValueTextKind::value;
};

// The text of value `index` (from 1) of an element whose value representation
// and multiplicity the dictionary gives as `vr` and `vm` (codes of getVR and
// getVM). Value bytes are read up to `length`, never beyond.
ValueText format_value_text(int32_t vr, int32_t vm, uint16_t group, uint16_t element,
                            const void *value, uint32_t length, int index);

// The same for an element of an object, with the VR and VM of its tag from the
// application's dictionary; writes a terminated text into `buffer` (at least
// VALUE_TEXT_SIZE bytes). Null element: empty text, status 1.
int16_t interfile_value_text(AppData *app, const DicomElement *element, int16_t index,
                             char *buffer);

}  // namespace tarvik
