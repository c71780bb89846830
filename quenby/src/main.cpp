// quenby: converts an Interfile study into a DICOM file.
#include "convert.h"
#include "run_files.h"
#include "toolframe/frame.h"
#include "write_options.h"

namespace {

// Runs as the after_init hook, before there is a log, so the record starts without one.
void make_interfile_record(toolframe::ToolState &) {
    init_IAppData(&quenby::interfile_record(), "quenby", toolframe::tool_version, nullptr);
}

// Hands the run's log handle to the Interfile record, so both records use the same log during the
// conversion.
void share_log(toolframe::ToolState &state) { quenby::interfile_record().log_handle = state.app.log_handle; }

void release_interfile_record(toolframe::ToolState &) { done_IAppData(&quenby::interfile_record()); }

}  // namespace

// The hooks tie the shared Interfile record to the run: made, given the log, used by the work
// hook, then released.
int main(int argc, char **argv) {
    toolframe::ToolHooks hooks;
    hooks.own_option = quenby::scan_own_option;
    hooks.after_options = quenby::refuse_encapsulated;
    hooks.after_init = make_interfile_record;
    hooks.run_files = quenby::run_files;
    hooks.after_log_start = share_log;
    hooks.work = quenby::convertInterfileToDicom;
    hooks.end_calls = release_interfile_record;
    return toolframe::run_tool(toolframe::quenby_texts, hooks, argc, argv);
}
