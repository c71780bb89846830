// The header's key value functions, by section. Each follows the pattern of
// key_value.h: (context, energy window i, loop number j) to value text.
#pragma once

#include "key_value.h"

namespace tarvik {

// One line of the key order: the key text and its value function.
struct HeaderKey {
    const char *text;
    KeyValueFn value;
};

// Preamble and general data (keys_general.cpp).
extern const HeaderKey PREAMBLE_KEYS[15];
extern const HeaderKey GENERAL_DATA_KEYS[9];
extern const HeaderKey GENERAL_IMAGE_DATA_KEYS[7];
// The five keys that open each energy window: three that carry the energy
// window number in their key text ("%d" in the text), then two more.
extern const HeaderKey ENERGY_WINDOW_NUMBERED_KEYS[3];
extern const HeaderKey ENERGY_WINDOW_CORRECTION_KEYS[2];

// Static section (keys_static.cpp).
extern const HeaderKey STATIC_GENERAL_KEYS[2];
extern const HeaderKey STATIC_IMAGE_KEYS[13];

// Dynamic section (keys_dynamic.cpp).
extern const HeaderKey DYNAMIC_GENERAL_KEYS[2];
extern const HeaderKey DYNAMIC_GROUP_KEYS[13];

// Gated section (keys_gated.cpp).
extern const HeaderKey GATED_GENERAL_KEYS[10];
extern const HeaderKey GATED_WINDOW_KEYS[12];

// SPECT section (keys_spect.cpp).
extern const HeaderKey SPECT_GENERAL_KEYS[2];
extern const HeaderKey SPECT_HEAD_KEYS[15];
extern const HeaderKey SPECT_ACQUIRED_KEYS[8];
extern const HeaderKey SPECT_RECONSTRUCTED_KEYS[16];

// Gated SPECT section (keys_gated_spect.cpp).
extern const HeaderKey GATED_SPECT_GENERAL_KEYS[11];
extern const HeaderKey GATED_SPECT_WINDOW_KEYS[12];
extern const HeaderKey GATED_SPECT_HEAD_COUNT_KEY[1];
extern const HeaderKey GATED_SPECT_HEAD_KEYS[7];

// Other data and end (keys_other.cpp).
extern const HeaderKey OTHER_DATA_KEYS[5];
extern const HeaderKey END_KEY[1];

}  // namespace tarvik
