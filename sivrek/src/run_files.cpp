/*
 * Appends labelled paths to the caller's vector: a folder name takes precedence over a single
 * input, and a single input with -o, or no input, adds nothing.
 */
#include "run_files.h"

#include "convert_object.h"
#include "directory_run.h"

namespace sivrek {

void run_files(const toolframe::ToolState &state, std::vector<velmor_support::RunFile> &files) {
    if (state.input_dir_name) {
        files.push_back({"list file", list_file_path(state)});
        for (const std::string &input : folder_inputs(*state.input_dir_name))
            files.push_back({"input file", input});
    } else if (state.input_name && !state.output_name) {
        files.push_back({"output file", single_picture_name(state)});
    }
}

}  // namespace sivrek
