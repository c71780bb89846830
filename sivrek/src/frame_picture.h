// A decoded frame made into an 8-bit grey picture: its size from the
// subsampling or size options, the window for 16-bit samples, and the
// mapping by stepping through the samples.
//
// Everything here works on bytes in memory; decoding the frame and writing
// the picture are the callers'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_attributes.h"
#include "options.h"

namespace sivrek {

// Why a frame cannot be made into a picture (a frame of another kind than
// 8 or 16 bits, one grey sample per pixel), or nothing.
std::optional<std::string> unsupported_frame(const ImageAttributes &attributes);

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The picture size the options give; a reason instead when it has no pixel
// or more than 65535 in a direction.
std::optional<std::string> picture_size(const ImageAttributes &attributes,
                                        const PictureOptions &options, PictureSize &size);

// The sample (column or row) each picture column or row takes: a 32-bit
// floating-point step of samples / picture, the position moving on by the
// integer part of the fraction whenever it reaches 1; never past the last sample.
std::vector<uint32_t> stepping_positions(uint32_t samples, uint32_t picture);

struct Window {
    int64_t minimum = 0;
    int64_t maximum = 0;
};

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // rows from the top
    bool has_window = false;      // 16-bit samples were windowed
    Window window;
};

// Makes the picture of one frame of `length` bytes in host byte order.
// A reason instead when the frame cannot be made into a picture.
std::optional<std::string> make_picture(const ImageAttributes &attributes,
                                        const PictureOptions &options, const uint8_t *frame,
                                        size_t length, Picture &picture);

// A value read from text, cut toward zero to an integer after it was brought
// into the range where the cut is defined (and a window's differences fit).
int64_t cut_to_integer(float value);

}  // namespace sivrek
