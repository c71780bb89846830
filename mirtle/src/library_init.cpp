// The gzip plug-in: frames coded with zlib's gzip file functions under the
// private transfer syntax "6.6.6.6.6.6.6.6.6.1". Samples are coded as they lie
// in memory (little endian here): a stored format that only this toolkit reads.
#include "codec_plugin/plugin.h"
#include "gzip_frames.h"

namespace codec_plugin {

const PluginSpec &plugin_spec() {
    static const PluginSpec spec = {
        "gzip",
        UID_GZIP,
        "gzip codec: initializing library ...",
        "gzip codec: ...done.",
        "gzip codec: memalloc failed in Coder()!",
        "gzip codec: code_one_frame() returned error %d in Coder()!",
        "gzip codec: decode_one_frame() returned error %d in Decoder()!",
        "gzip codec: ",
        true,
        mirtle::code_one_frame,
        mirtle::decode_one_frame,
        [](PluginCodecPrivate *codec, const char *parameters) { mirtle::parseGzipLevel(codec, parameters); },
    };
    return spec;
}

}  // namespace codec_plugin

extern "C" __attribute__((visibility("default"))) int16_t LibraryInit(AppData *app, const char *parameters) {
    return codec_plugin::register_plugin(app, parameters);
}
