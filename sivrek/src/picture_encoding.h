// A grey picture as the bytes of a GIF file (through the GIF writer with the
// grey ramp) or of a PNG file (8-bit grey).
#pragma once

#include <string>

#include "frame_picture.h"
#include "gifwr.h"

namespace sivrek {

enum class PictureKind { gif, png };

// Writes the picture into the sink; false with `error` set when it failed.
bool encode_picture(const Picture &picture, PictureKind kind, gifwr::ByteSink &sink,
                    std::string &error);

}  // namespace sivrek
