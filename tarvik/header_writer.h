// The Interfile header writer.
#pragma once

#include <cstdio>
#include <string>

#include "nm_records.h"
#include "velmor.h"

namespace tarvik {

// Writes the Interfile header of the converted object to `stream`. Write
// errors are left in the stream's error flag for the caller to check.
void write_interfile_header(FILE *stream, AppData *app, IOObject *io,
                            const EnergyWindowCounts &counts, const StudyKind &kind,
                            const NmFrameIndex &index, const std::string &header_name);

}  // namespace tarvik
