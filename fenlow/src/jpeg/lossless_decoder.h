// Decoding of lossless JPEG (process 14 of ITU-T T.81: Huffman, one
// component): precision 2 to 16, predictors 1 to 7, point transform, restart
// intervals, up to four Huffman tables. Application, comment and quantisation
// segments are passed over, and bytes after the end-of-image marker ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grey_image.h"

namespace fenlow {

// Decodes a whole stream into *image (maximum value 2^P - 1). False with
// *error set for anything that is not a complete lossless grey image; no
// memory is taken beyond what the stream's own bytes can fill.
bool decode_lossless(const std::vector<uint8_t> &bytes, GreyImage *image, std::string *error);

}  // namespace fenlow
