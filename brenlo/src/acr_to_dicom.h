// The conversion proper: fills the empty DICOM object of an IOObject from an
// ACR-NEMA object (elements, pixel description, meta information, module
// completion, UIDs). Writing the file is the caller's.
#pragma once

#include <string>

#include "acrnema.h"
#include "velmor.h"

namespace brenlo {

struct ConversionSettings {
    bool skip_retired = false;        // -r: no retired or unknown elements
    const char *nm_letter = nullptr;  // -n, may be null
    std::string copy_name;            // where a byte-swapped pixel copy goes
};

// Returns "" on success, otherwise what failed (the object is then not to be
// written).
std::string acr_to_dicom(AppData *app, AcrObject *acr, IOObject *io, const ConversionSettings &settings);

}  // namespace brenlo
