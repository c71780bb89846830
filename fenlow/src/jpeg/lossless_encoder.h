// Lossless JPEG coding of one grey image: process 14 of ITU-T T.81 (Huffman,
// one component), predictor 1, no point transform, precision 8 for one-byte
// samples and 16 for two-byte ones, and one Huffman table made for the image.
#pragma once

#include <cstdint>
#include <vector>

#include "grey_image.h"

namespace fenlow {

// The whole coded stream, from the start-of-image marker to the end-of-image
// marker.
std::vector<uint8_t> encode_lossless(const GreyImage &image);

}  // namespace fenlow
