// Codec parameters: the parameter string of a built-in codec ('c=9,i=1')
// turned into its codec library's private record.
#pragma once

#include <cstdint>

#include "hidden.h"
#include "velmor.h"

namespace velmor_codec_map VELMOR_CODEC_MAP_HIDDEN {

// The PNG filter choices: an index 0..6 names one of these libpng filter flag
// sets: 0 leaves the choice to the coder, then none, sub, up, average, Paeth,
// and all of them.
inline constexpr int16_t kPngFilterFlags[7] = {0, 8, 16, 32, 64, 128, 248};

int32_t pass_parameters_to_codec(AppData *app, const char *codec, const char *parameters);
int32_t set_png_private(PNGPrivate *settings, const char *parameters);

}  // namespace velmor_codec_map
