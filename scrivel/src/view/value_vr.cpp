/*
 * Resolves the VR in steps: the dictionary's code and VR text first, then Pixel Representation for
 * "US or SS", and last the letters, which depend on both.
 */
#include "value_vr.h"

#include <cstring>

#include "row_links.h"
#include "value_text.h"

namespace scrivel {
namespace {

constexpr uint16_t kImageGroup = 0x0028;
constexpr uint16_t kPixelRepresentation = 0x0103;

int pixel_representation_at(const ElementNode *level) {
    const ElementNode *node = nearest_level_element(level, kImageGroup, kPixelRepresentation);
    // A missing, empty or one-byte value counts as 0, hence US. The undefined length is a marker,
    // not a byte count, so it is excluded separately.
    if (!node || !node->value || node->length < 2 || node->length == VELMOR_UNDEFINED_LENGTH) return 0;
    uint16_t value = 0;
    std::memcpy(&value, node->value, sizeof value);
    return value;
}

}  // namespace

ValueVr value_vr(AppData *app, uint32_t tag, const ElementNode *level) {
    ValueVr vr;
    const char *text = nullptr;
    getVRtext(app, tag, &vr.code, &text);
    const std::string dictionary_text = text ? text : "";
    if (vr.code == VR_US_OR_SS && dictionary_text == "US or SS") {
        vr.pixel_representation = pixel_representation_at(level);
        // The code changes before the letters are chosen below, so a resolved element gets the
        // letters of its final VR.
        vr.code = vr.pixel_representation != 0 ? VR_SS : VR_US;
        vr.by_pixel_representation = true;
    }
    const bool later_text_vr = (vr.code == VR_LO && dictionary_text == "UC") ||
                               (vr.code == VR_ST && dictionary_text == "UR") ||
                               (vr.code == VR_LT && dictionary_text == "UT");
    if (later_text_vr) vr.letters = dictionary_text;
    else if (vr.code >= 0 && vr.code < kVrTableSize) vr.letters = kVrTable[vr.code].code;
    return vr;
}

}  // namespace scrivel
