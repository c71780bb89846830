// The conversion of one Interfile study into a DICOM file.
#pragma once

#include <cstdint>

#include "toolframe/frame.h"

namespace quenby {

// The Interfile application record of the run.
IAppData &interfile_record();

// The built-in codecs the writer may need: native syntaxes, raw Interfile
// frames and our PNG syntax.
void registerCodecLibraries(AppData *app);

// Reads and checks the header named by -i, builds the object and writes it
// to -o; every failure ends the run with its text and the reason. Returns 0.
int16_t convertInterfileToDicom(toolframe::ToolState &state);

}  // namespace quenby
