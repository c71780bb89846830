// One frame through zlib, in pieces of 20000 bytes, by way of a file
// "gzipcomp.tmp" in a private directory: coded with the gzip file functions,
// decoded by inflating the one member the coded frame must be.
#pragma once

#include "codec_plugin/plugin.h"

namespace mirtle {

// The compression level of a single well-formed 'c=0'..'c=9' parameter, else 5
// (codec->level). 0, or -1 no entry, -3 no number, -4 a number outside 0..9.
int parseGzipLevel(codec_plugin::PluginCodecPrivate *codec, const char *parameters);

// Codes the frame into one gzip member, which becomes the fragment's buffer.
int16_t code_one_frame(codec_plugin::PluginCodecPrivate *codec, const FrameBuffer *frame,
                       CodedFragment *fragment);

// Fills the frame buffer, from its start and for its length, from the coded
// frame: 0 only when that is one gzip member giving exactly the frame's
// bytes, its CRC and length verified, followed by nothing but the zero byte
// that pads an odd member; else codec_plugin::kCodedDataWrong.
int16_t decode_one_frame(codec_plugin::PluginCodecPrivate *codec, FrameBuffer *frame,
                         const FrameBuffer *coded);

}  // namespace mirtle
