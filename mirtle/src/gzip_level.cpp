/*
 * Turns a plug-in parameter string into a gzip level from 0 to 9, keeping 5 when there is none or
 * it does not parse.
 */
#include <cstdlib>

#include "gzip_frames.h"
#include "velmor1.h"

namespace mirtle {

int parseGzipLevel(codec_plugin::PluginCodecPrivate *codec, const char *parameters) {
    // Stored first because the plug-in's wrapper drops the return code, so a failure must still
    // leave a usable level.
    codec->level = 5;
    if (!parameters) return 0;
    OPTS table;
    initOPTS_L2(&table, "c");
    reinitOPTS(&table);
    char **names = nullptr;
    char **values = nullptr;
    const int32_t entries = buildoptstable(&table, parameters, &names, &values);
    int result = entries > 0 ? 0 : -1;
    long level = 5;
    for (int32_t i = 0; i < entries && result == 0; ++i) {
        const char *value = values[i] ? values[i] : "";
        char *end = nullptr;
        level = std::strtol(value, &end, 10);
        // An empty value ends here with -3; "7x" passes as 7, since strtol stops at the x.
        if (end == value) result = -3;
        else if (level < 0 || level > 9) result = -4;
    }
    freeOPTS(&table);
    if (result == 0) codec->level = int(level);
    return result;
}

}  // namespace mirtle
