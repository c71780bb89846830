// The lossless JPEG plug-in: frames of "1.2.840.10008.1.2.4.70" coded and
// decoded by the programs jpegls2e and jpegls2d beside it, one frame a run.
// Grey images only: a frame travels as a one-sample PGM file.
#include "codec_plugin/plugin.h"
#include "ljpeg_frames.h"

namespace codec_plugin {

const PluginSpec &plugin_spec() {
    static const PluginSpec spec = {
        "ljpeg1",
        UID_JPEG_LOSSLESS_SV1,
        "LJPG1 codec: initializing library ...",
        "LJPG1 codec: ...done.",
        "JPEG_LS codec: memalloc failed in Coder()!",
        "JPEG_LS codec: code_one_frame() returned error %d in Coder()!",
        // The decoder's message names the coder, as it always has.
        "LJPG1 codec: code_one_frame() returned error %d in Coder()!",
        "LJPG1 codec: ",
        false,  // the parameter string changes nothing
        fenlow::code_one_frame,
        fenlow::decode_one_frame,
        nullptr,
    };
    return spec;
}

}  // namespace codec_plugin

extern "C" __attribute__((visibility("default"))) int16_t LibraryInit(AppData *app, const char *parameters) {
    return codec_plugin::register_plugin(app, parameters);
}
