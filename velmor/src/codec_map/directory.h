// The directory walk of the library (dir_open, dir_next, dir_close).
#pragma once

#include <cstdint>

#include "hidden.h"

namespace velmor_codec_map VELMOR_CODEC_MAP_HIDDEN {

// Attributes of a walked entry, as velmor1's dir_getfiletype reports them.
inline constexpr uint32_t kAttributeDirectory = 0x10u;
inline constexpr uint32_t kAttributeNormal = 0x80u;

// The attributes of the entry the walk stands on; 0 when none.
uint32_t current_entry_attributes();

}  // namespace velmor_codec_map
