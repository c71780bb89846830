// The exported codec-parameter functions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec_params.h"
#include "option_table.h"
#include "velmor1.h"

using namespace velmor_codec_map;

extern "C" {

// Passes codec parameters on to the shared parsing code and turns PNG settings back into text.
// Exceptions stop here, as -1 when passing parameters but as 0 in setPNGPrivate. getPNGOptStr
// returns a malloc'd string that the caller must free, or null without settings or memory.
VELMOR_EXPORT int32_t passCmdlineParametersToCodec(AppData *app, const char *codec,
                                                   const char *parameters) {
    try {
        return pass_parameters_to_codec(app, codec, parameters);
    } catch (...) {
        return -1;
    }
}

VELMOR_EXPORT int32_t setPNGPrivate(PNGPrivate *settings, const char *parameters) {
    try {
        return set_png_private(settings, parameters);
    } catch (...) {
        return 0;
    }
}

VELMOR_EXPORT char *getPNGOptStr(const PNGPrivate *settings, const char *, const char *) {
    if (!settings) return nullptr;
    int filter_index = 8;  // flags that match none of the seven choices
    for (int i = 0; i < 7; ++i) {
        if (settings->filter_flags == kPngFilterFlags[i]) {
            filter_index = i;
            break;
        }
    }
    char text[96];
    // Mode 1, flags equal to table entry 2, level 6 and interlace 0 give m=1, f=2, c=6 and i=0,
    // separated by tabs.
    std::snprintf(text, sizeof text, "m=%d\tf=%d\tc=%d\ti=%d", settings->mode, filter_index,
                  settings->compression_level, settings->interlace);
    const size_t length = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // extern "C"
