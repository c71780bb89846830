// The conversion proper: fills the empty DICOM object of an IOObject from an
// ACR-NEMA object (elements, pixel description, meta information, module
// completion, UIDs). Writing the file is the caller's.
#pragma once

#include <string>
#include <vector>

#include "acrnema.h"
#include "pixel_copy.h"
#include "velmor.h"

namespace brenlo {

struct ConversionSettings {
    bool skip_retired = false;        // -r: no retired or unknown elements
    const char *nm_letter = nullptr;  // -n, may be null
    std::string copy_name;            // where a byte-swapped pixel copy goes
    // The conversion's other files (input, output, log, command file), whose
    // names a pixel copy never takes.
    std::vector<std::string> names_in_use;
    // Receives the pixel copy, if one is made; the caller keeps it until the
    // DICOM file is written, which reads its pixels from the copy.
    PixelCopy *copy = nullptr;
};

// Returns "" on success, otherwise what failed (the object is then not to be
// written).
std::string acr_to_dicom(AppData *app, AcrObject *acr, IOObject *io, const ConversionSettings &settings);

}  // namespace brenlo
