// The pixel data descriptor of the DICOM object: where the pixel bytes lie
// (the input file, or the byte-swapped copy) and, once the image elements
// are complete, the image they hold.
#pragma once

#include <string>
#include <vector>

#include "element_values.h"
#include "pixel_layout.h"

namespace brenlo {

// Where the converted object reads its pixel bytes from.
struct PixelPlace {
    std::string file;
    uint32_t offset = 0;
    uint32_t length = 0;
    int32_t ts_code = TS_IMPLICIT_VR_LITTLE_ENDIAN;
    const char *ts_uid = UID_IMPLICIT_VR_LITTLE_ENDIAN;
    bool words = false;  // 8-bit samples paired in big-endian words (pixel data of VR OW)
};

// The first description: the place, no image yet, no pieces.
std::vector<uint8_t> first_descriptor(const PixelPlace &place);

// Completes the object's descriptor from its image elements; false when the
// object holds none or it cannot be handed back.
bool complete_descriptor(const Target &target, const PixelLayout &layout);

}  // namespace brenlo
