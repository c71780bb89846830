// The files a run of quenby reads besides its -i and -o files, which its log
// must not be.
#pragma once

#include <vector>

#include "toolframe/frame.h"

namespace quenby {

// The image data file the -i header names, as the conversion finds it.
void run_files(const toolframe::ToolState &state, std::vector<velmor_support::RunFile> &files);

}  // namespace quenby
