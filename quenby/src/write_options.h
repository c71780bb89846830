// quenby's own switches: the write settings of the DICOM output.
#pragma once

#include "toolframe/frame.h"

namespace quenby {

// Acts on one of quenby's letters ('p', 'm', 'd', 'E', 'i', 'o'); returns the
// number of errors (0 or 1).
int scan_own_option(toolframe::ToolState &state, int letter);

// After the option loop: "-doc" asks for encapsulated pixel data, which this
// build cannot write; the run ends with a message, whatever else is missing.
void refuse_encapsulated(toolframe::ToolState &state);

}  // namespace quenby
