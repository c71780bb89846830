// The main sequence of the small tools: records, options, log, work, end.
#include <string>

#include "toolframe/frame.h"

namespace toolframe {

void abort_with_reason(LogHandle log, const char *text, const std::string &reason) {
    std::string lines = text ? text : "";
    if (!reason.empty()) lines += "\n" + reason;
    log_abort(log, lines.c_str());
}

void abort_with_reason(AppData *app, const char *text) {
    const char *reason = last_error_AppData(app);
    abort_with_reason(app ? app->log_handle : nullptr, text, reason ? reason : "");
}

namespace {

// The log file is created anew (or emptied) when the log starts: a slip of
// the keyboard must not cost a file the run is about to read or write, so
// the log is checked against all of them before anything is made.
void refuse_log_over_run_file(const ToolState &state, const ToolHooks &hooks) {
    if (!state.log_name || state.log_name->empty()) return;
    std::vector<velmor_support::RunFile> files;
    if (state.input_name) files.push_back({"input file", *state.input_name});
    if (state.output_name) files.push_back({"output file", *state.output_name});
    if (hooks.run_files) hooks.run_files(state, files);
    if (const velmor_support::RunFile *clash = velmor_support::find_same_file(*state.log_name, files))
        abort_with_reason(state.log_handle(), state.texts->scan_failure_text,
                          *state.log_name + ": is the " + clash->role + " " + clash->name +
                              "; the log is not written over it");
}

}  // namespace

ToolState &tool_state() {
    static ToolState state;
    return state;
}

int run_tool(const ToolTexts &texts, const ToolHooks &hooks, int argc, char **argv) {
    ToolState &state = tool_state();
    state.texts = &texts;
    init_AppData(&state.app, texts.tool_name, tool_version, state.version_line);
    if (hooks.after_init) hooks.after_init(state);

    if (parseCommandLine(argc, argv, hooks) != 0)
        log_abort(state.log_handle(), texts.scan_failure_text);

    refuse_log_over_run_file(state, hooks);

    state.app.log_handle =
        log_start(&state.app, state.log_name ? state.log_name->c_str() : nullptr,
                  state.version_line, state.verbosity_mask, 0, argc, argv);
    if (hooks.after_log_start) hooks.after_log_start(state);

    if (hooks.work && hooks.work(state) != 0)
        log_abort(state.log_handle(), texts.work_failure_text);

    if (hooks.end_calls) hooks.end_calls(state);
    state.input_name.reset();
    state.output_name.reset();
    state.log_name.reset();
    done_AppData(&state.app);
    return 0;
}

}  // namespace toolframe
