// One frame through the lossless JPEG programs: the frame goes to jpegls2e as
// "velpgm.tmp" and comes back coded as "velljpeg1.tmp", or the other way round
// through jpegls2d, both files in a private directory.
#pragma once

#include "codec_plugin/plugin.h"

namespace fenlow {

// 0, or -1 no coded file (also when jpegls2e failed), -2 it cannot be
// opened, -3 it cannot be read; or a codec_plugin status.
int16_t code_one_frame(codec_plugin::PluginCodecPrivate *codec, const FrameBuffer *frame,
                       CodedFragment *fragment);

// 0, or -2 no PGM file (also when jpegls2d failed), -3 not "P5", -4 a size
// other than the frame's, -5 two-byte samples for a frame of at most 8 bits;
// or a codec_plugin status.
int16_t decode_one_frame(codec_plugin::PluginCodecPrivate *codec, FrameBuffer *frame,
                         const FrameBuffer *coded);

}  // namespace fenlow
