// The directory run: every file of the -I directory as a picture in the -O
// directory (or the -I directory), named after its Instance Number, with one
// line per picture in "files.lst".
#pragma once

#include <string>
#include <vector>

#include "toolframe/frame.h"

namespace sivrek {

// Converts the directory. A file that cannot be converted is skipped with its
// reason and the run goes on; the run then ends non-zero with the count.
// Failures of the run itself (the list file, the codec map) end it at once.
void run_directory(toolframe::ToolState &state);

// The folder the pictures and the list go to: -O, or else -I.
std::string output_folder(const toolframe::ToolState &state);
// The list file of the run: "files.lst" in the output folder.
std::string list_file_path(const toolframe::ToolState &state);
// The files the walk of the input folder meets (the walk skips names ending
// in the -z extension).
std::vector<std::string> folder_inputs(const std::string &input_dir);

}  // namespace sivrek
