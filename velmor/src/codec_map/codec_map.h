// The codec map: transfer-syntax UID -> codec name -> library, read from
// "defcodec.map" (the definition directory) and "usrcodec.map" (the user's).
#pragma once

#include <cstdint>

#include "hidden.h"
#include "velmor.h"

namespace velmor_codec_map VELMOR_CODEC_MAP_HIDDEN {

int32_t add_to_codec_map(CodecMap *map, const char *uid, const char *codec, const char *library,
                         const char *fourth);
int32_t load_codec_map_file(CodecMap *map, const char *path);

enum class MapField { uid, codec, library };
// The `want` text of the first entry whose `key` text equals the given text.
const char *map_lookup(const CodecMap *map, MapField key, const char *text, MapField want);

}  // namespace velmor_codec_map
