// interfile_value_text: value text with the VR and VM from the dictionary.
#include <cstring>

#include "value_text.h"

namespace tarvik {

// Writes one value of an element into the caller's buffer as NUL-terminated text, using the
// dictionary's VR and VM for format_value_text. The buffer needs room for VALUE_TEXT_SIZE bytes;
// longer text is cut. A null element leaves an empty string and returns 1.
int16_t interfile_value_text(AppData *app, const DicomElement *element, int16_t index,
                             char *buffer) {
    buffer[0] = '\0';
    if (!element) return 1;
    uint32_t key = (uint32_t(element->group) << 16) | element->element;
    int32_t vr = VR_UNKNOWN;
    int32_t vm = 1;
    // A failed lookup falls back to the defaults, whatever the call left in vr.
    if (getVR(app, key, &vr) != 0) vr = VR_UNKNOWN;
    if (getVM(app, key, &vm) != 0) vm = 1;
    ValueText text = format_value_text(vr, vm, element->group, element->element, element->value,
                                       element->length, index);
    size_t size = std::min(text.text.size(), VALUE_TEXT_SIZE - 1);
    std::memcpy(buffer, text.text.data(), size);
    buffer[size] = '\0';
    return text.status;
}

}  // namespace tarvik
