// The Interfile header writer.
#pragma once

#include <cstdio>
#include <string>

#include "nm_records.h"
#include "velmor.h"

namespace tarvik {

// Writes the Interfile header of the converted object to `stream`: the
// preamble, general data, one section per energy window for the study type,
// the other-data section and the end key. Returns false (after a message)
// when the study's loop counts would make a header out of all proportion to
// its frames; the header then holds its general keys and the end key. Write
// errors are left in the stream's error flag for the caller to check.
bool write_interfile_header(FILE *stream, AppData *app, IOObject *io,
                            const EnergyWindowCounts &counts, const StudyKind &kind,
                            const NmFrameIndex &index, const std::string &header_name);

}  // namespace tarvik
