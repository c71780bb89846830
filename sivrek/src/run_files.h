// The files a run of sivrek reads and writes besides its -i and -o files,
// which its log must not be.
#pragma once

#include <vector>

#include "toolframe/frame.h"

namespace sivrek {

// A single-file run: the picture named after the input when there is no -o.
// A folder run: the list file and every file of the input folder.
void run_files(const toolframe::ToolState &state, std::vector<velmor_support::RunFile> &files);

}  // namespace sivrek
