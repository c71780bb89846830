// A grey image as the lossless JPEG programs exchange it with the plug-in:
// a binary PGM file with the rows first on the size line and two-byte samples
// least significant byte first (the toolkit's frame-file layout).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fenlow {

struct GreyImage {
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t max_value = 255;        // 255 or less: one byte per sample
    std::vector<uint16_t> samples;   // rows x columns, row after row

    int bytes_per_sample() const { return max_value > 255 ? 2 : 1; }
};

// Parses the bytes of a PGM file; false with *error set when they are not one.
bool parse_pgm(const std::vector<uint8_t> &bytes, GreyImage *image, std::string *error);

// The bytes of a PGM file holding the image.
std::vector<uint8_t> pgm_bytes(const GreyImage &image);

}  // namespace fenlow
