// What the pixel data of an ACR-NEMA object hold and whether a DICOM reader
// could decode them once converted: cell size, compression, frame count and
// the bytes the image needs.
#pragma once

#include <cstdint>
#include <string>

#include "acrnema.h"

namespace brenlo {

struct PixelLayout {
    uint16_t rows = 2;            // (0028,0010), 2 when absent
    uint16_t columns = 1;         // (0028,0011), 1 when absent
    uint16_t bits_allocated = 16; // (0028,0100), what the completion adds when absent
    uint64_t frame_length = 0;    // rows x columns x bits allocated / 8
    // 8-bit samples lie in pairs in 16-bit words of the file's byte order:
    // types 0 and 3 hold each pair swapped, and the last word of an odd
    // count holds a pad byte.
    bool words = false;
    // Bytes the pixel data must hold: the frame, in whole words where the
    // samples lie in words.
    uint64_t needed = 0;
};

PixelLayout pixel_layout_of(const AcrObject *object, int32_t byte_order);

// Why the object cannot become a DICOM image a reader decodes ("" when it
// can): packed or unusual cells, compression, several frames, pixel data
// outside (7FE0,0010), or pixel data shorter than the image.
std::string refusal_reason(const AcrObject *object);

}  // namespace brenlo
