// The exported codec-map functions that only velmor1 offers (the core
// library shares the others, see the core's codec_map/codec_map.cpp).
#include "codec_map.h"
#include "velmor1.h"

using namespace velmor_codec_map;

extern "C" {

// Passes codec-map calls from C on to the shared map code. Adding an entry and loading a file turn
// any exception into an error code, -2 and -4, as none may reach a C caller. The three lookups
// share map_lookup and differ only in the field they search by and the field they return.
VELMOR_EXPORT int32_t addCodecToCodecMap(CodecMap *map, const char *uid, const char *codec,
                                         const char *library, const char *fourth) {
    try {
        return add_to_codec_map(map, uid, codec, library, fourth);
    } catch (...) {
        return -2;
    }
}

VELMOR_EXPORT int32_t loadCodecMapFile(CodecMap *map, const char *path) {
    try {
        return load_codec_map_file(map, path);
    } catch (...) {
        return -4;
    }
}

VELMOR_EXPORT const char *getLibForUID(const CodecMap *map, const char *uid) {
    return map_lookup(map, MapField::uid, uid, MapField::library);
}

VELMOR_EXPORT const char *getUIDForName(const CodecMap *map, const char *codec) {
    return map_lookup(map, MapField::codec, codec, MapField::uid);
}

VELMOR_EXPORT const char *getLibForName(const CodecMap *map, const char *codec) {
    return map_lookup(map, MapField::codec, codec, MapField::library);
}

}  // extern "C"
