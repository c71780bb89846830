// The version, usage and help printers. Each ends the run: help and version
// with status 0, because asking for them is not a failure; usage through
// log_abort, because a wrong command line is.
#include <cstdio>
#include <cstdlib>

#include "toolframe/frame.h"

namespace toolframe {

namespace {

std::string synopsis_lines(const char *version_line, const char *program, const char *synopsis) {
    std::string text;
    text += version_line ? version_line : "";
    text += "\nUsage:\n  ";
    text += program ? program : "";
    text += ' ';
    text += synopsis;
    text += '\n';
    return text;
}

[[noreturn]] void end_successfully() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(EXIT_SUCCESS);
}

}  // namespace

std::string usage_text(const ToolTexts &texts, const char *version_line, const char *program) {
    return synopsis_lines(version_line, program, texts.usage_synopsis);
}

std::string help_text(const ToolTexts &texts, const char *version_line, const char *program) {
    std::string text = synopsis_lines(version_line, program, texts.help_synopsis);
    text += "Switches:\n";
    for (const char *const *line = texts.switch_lines; *line; ++line) text += *line;
    for (const char *const *piece = texts.terms_pieces; *piece; ++piece) text += *piece;
    return text;
}

void printVersion() {
    const ToolState &state = tool_state();
    std::fprintf(stderr, "%s\n", state.version_line);
    end_successfully();
}

void printUsage(const char *program) {
    ToolState &state = tool_state();
    const std::string text = usage_text(*state.texts, state.version_line, program);
    std::fputs(text.c_str(), stderr);
    log_abort(state.log_handle(), "");
}

void printHelp(const char *program) {
    const ToolState &state = tool_state();
    const std::string text = help_text(*state.texts, state.version_line, program);
    std::fputs(text.c_str(), stdout);
    end_successfully();
}

}  // namespace toolframe
