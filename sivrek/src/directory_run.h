// The directory run: every file of the -I directory as a picture in the -O
// directory (or the -I directory), named after its Instance Number, with one
// line per picture in "files.lst".
#pragma once

#include "toolframe/frame.h"

namespace sivrek {

// Converts the directory. A file that cannot be converted is skipped with its
// reason and the run goes on; the run then ends non-zero with the count.
// Failures of the run itself (the list file, the codec map) end it at once.
void run_directory(toolframe::ToolState &state);

}  // namespace sivrek
