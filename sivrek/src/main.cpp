// sivrek: one frame of a DICOM image, or of every DICOM file of a directory,
// as an 8-bit grey picture.
#include "convert_object.h"
#include "directory_run.h"
#include "options.h"
#include "run_files.h"
#include "toolframe/frame.h"

namespace {

// Hands the tool's own steps to run_tool as hooks. The work step sets up the libraries and tag
// definitions, then converts a whole directory if an input directory name is set, otherwise a
// single file. A single file's failure is logged as text and reason, and the step still returns 0.
int16_t work(toolframe::ToolState &state) {
    native_LibraryInit(&state.app, nullptr);
    png_LibraryInit(&state.app, nullptr);
    if (InitTagDef(&state.app, 0) != 0)
        toolframe::abort_with_reason(&state.app, "Error in parsing DICOM Tag definition files.");
    if (state.input_dir_name) {
        sivrek::run_directory(state);
    } else if (sivrek::Outcome failure = sivrek::convert_single_file(state)) {
        log_abort(state.log_handle(), (failure->text + "\n" + failure->reason).c_str());
    }
    return 0;
}

// Releases the tag definitions that work loaded, ends the log and drops both directory names.
void end_calls(toolframe::ToolState &state) {
    DoneTagDef(&state.app);
    log_end(&state.app.log_handle, &state.app);
    state.input_dir_name.reset();
    state.output_dir_name.reset();
}

}  // namespace

int main(int argc, char **argv) {
    toolframe::ToolHooks hooks;
    hooks.own_option = sivrek::own_option;
    hooks.run_files = sivrek::run_files;
    hooks.work = work;
    hooks.end_calls = end_calls;
    return toolframe::run_tool(toolframe::sivrek_texts, hooks, argc, argv);
}
