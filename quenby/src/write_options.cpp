// "-p", "-mo<c>", "-do<c>", "-E<enc>", "-i<file>", "-o<file>".
#include "write_options.h"

#include <cstdio>

namespace quenby {

namespace {

// The transfer-syntax code of the character after 'o': 'i' 0, 'e' 1, 'b' 2
// (and for the data set 'c' 3); -1 for any other. Characters after it are
// ignored.
int syntax_code(const char *argument, bool data_set) {
    if (!argument || argument[0] != 'o') return -1;
    switch (argument[1]) {
    case 'i': return TS_IMPLICIT_VR_LITTLE_ENDIAN;
    case 'e': return TS_EXPLICIT_VR_LITTLE_ENDIAN;
    case 'b': return TS_EXPLICIT_VR_BIG_ENDIAN;
    case 'c': return data_set ? TS_ENCAPSULATED : -1;
    default: return -1;
    }
}

}  // namespace

int scan_own_option(toolframe::ToolState &state, int letter) {
    const char *argument = state.scanner.optarg;
    switch (letter) {
    case 'p':
        state.copy_pixel_data = 0;
        return 0;
    case 'm': {
        if (argument && argument[0] == 'o' && argument[1] == 'n') {
            state.meta_header = 0;
            return 0;
        }
        const int code = syntax_code(argument, false);
        if (code < 0) return 1;
        state.meta_ts_write = code;
        return 0;
    }
    case 'd': {
        const int code = syntax_code(argument, true);
        if (code < 0) return 1;
        state.dataset_ts_write = code;
        return 0;
    }
    case 'E':
        return 0;  // accepted; encapsulation takes no arguments in this build
    case 'i':
        state.input_name = argument ? argument : "";
        return 0;
    case 'o':
        state.output_name = argument ? argument : "";
        return 0;
    default:
        return 1;
    }
}

void refuse_encapsulated(toolframe::ToolState &state) {
    if (state.dataset_ts_write != TS_ENCAPSULATED) return;
    std::fputs("No encapsulated format support was enabled at compile time.\n", stderr);
    log_abort(state.log_handle(), "");
}

}  // namespace quenby
