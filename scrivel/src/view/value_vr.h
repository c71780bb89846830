// The VR a value is read and shown by. Mostly the dictionary's code; the
// VRs that came after the old code table have their own letters for the
// text rules (UC, UR and UT come as LO, ST and LT), and a "US or SS" element
// takes the VR its image's Pixel Representation gives it, so a value is
// shown, read and range-checked as the one VR the save writes.
#pragma once

#include <cstdint>
#include <string>

#include "velmor.h"

namespace scrivel {

struct ValueVr {
    int32_t code = VR_UNKNOWN;  // the dictionary's code; VR_US or VR_SS for a resolved "US or SS"
    std::string letters;        // the VR's own letters ("UT", "LO", "US"); empty outside the dictionary
    bool by_pixel_representation = false;  // a "US or SS" element resolved
    int pixel_representation = 0;          // (0028,0103) as found, 0 when absent
};

// The VR of `tag` for a value at `level` (the root or an item; null: no
// object, so "US or SS" reads as US). (0028,0103) is looked for at the level
// and then at the levels above it: a value other than 0 makes SS, as the
// save writes it; 0, and its absence, US.
ValueVr value_vr(AppData *app, uint32_t tag, const ElementNode *level);

}  // namespace scrivel
