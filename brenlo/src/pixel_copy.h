// The byte-swapped copy of the pixel data that a file of byte-order type 1
// or 3 needs (and type 0 with 32-bit cells): DICOM knows no such orders, so the samples are written in
// little endian to a file beside the input, which the DICOM file's pixel
// data are then read from. The copy stays after the run, unless its name
// held another file: a copy never replaces a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acrnema.h"

namespace brenlo {

// The copy's name: the input's file name with its first character replaced
// by '_', in the input's folder ("/data/img.acr" gives "/data/_mg.acr").
std::string pixel_copy_name(const std::string &input);

// Where a conversion's copy went. A copy under a fresh name lives as long as
// this record: the conversion keeps it until its DICOM file is written (the
// file reads its pixels from the copy), and it is removed when this goes,
// whether the conversion succeeded or failed.
class PixelCopy {
public:
    PixelCopy() = default;
    PixelCopy(const PixelCopy &) = delete;
    PixelCopy &operator=(const PixelCopy &) = delete;
    ~PixelCopy();

    std::string file;        // the copy; empty while none is made
    bool temporary = false;  // under a fresh name, removed with this record
};

// Places the copy of `length` pixel bytes of the reference, turned from its
// byte-order type into little endian samples of `bits_allocated` bits:
// - under `name` when nothing stands there;
// - as the file under `name`, unwritten, when it holds exactly those bytes
//   (an earlier run's copy of the same input);
// - otherwise (another file, a link, or a name among `names_in_use`, the
//   conversion's other files) under a fresh name in the same folder, with a
//   warning naming both, as a temporary copy.
// Returns "" on success, otherwise what went wrong (nothing is then left
// behind, half written or whole).
std::string place_pixel_copy(const AcrPixelRef &reference, uint64_t length, uint16_t bits_allocated,
                             const std::string &name, const std::vector<std::string> &names_in_use,
                             PixelCopy *copy);

}  // namespace brenlo
