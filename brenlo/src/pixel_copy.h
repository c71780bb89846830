// The byte-swapped copy of the pixel data that a file of byte-order type 1
// or 3 needs (and type 0 with 32-bit cells): DICOM knows no such orders, so the samples are written in
// little endian to a file beside the input, which the DICOM file's pixel
// data are then read from. The copy stays after the run.
#pragma once

#include <cstdint>
#include <string>

#include "acrnema.h"

namespace brenlo {

// The copy's name: the input's file name with its first character replaced
// by '_', in the input's folder ("/data/img.acr" gives "/data/_mg.acr").
std::string pixel_copy_name(const std::string &input);

// Writes `length` pixel bytes of the reference, turned from its byte-order
// type into little endian samples of `bits_allocated` bits, to `copy`.
// Returns "" on success, otherwise what went wrong (the copy is then not
// left behind half written).
std::string swap_pixel_file(const AcrPixelRef &reference, uint64_t length, uint16_t bits_allocated,
                            const std::string &copy);

}  // namespace brenlo
