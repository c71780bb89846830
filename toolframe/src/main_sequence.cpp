// The main sequence of the small tools: records, options, log, work, end.
#include <cstdio>
#include <string>

#include "toolframe/frame.h"
#include "velmor_support/same_file.h"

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

    // The log file is created anew when the log starts: a slip of the
    // keyboard must not empty the input file before the tool has read it.
    if (state.log_name && state.input_name && velmor_support::same_file(*state.log_name, *state.input_name)) {
        std::fprintf(stderr, "%s: is the input file; the log is not written over it\n",
                     state.log_name->c_str());
        log_abort(state.log_handle(), texts.scan_failure_text);
    }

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
