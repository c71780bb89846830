// lorvat: lists the elements of a DICOM file as a text table.
#include "listing.h"
#include "toolframe/frame.h"

namespace {

lorvat::SwitchText switch_text;

// "-f" must be the last option: every word after it is a field switch.
// Returns the number of errors: an argument file among the switches that
// cannot be read is one, as it is before "-f".
int scan_field_switches(toolframe::ToolState &state) {
    int errors = 0;
    if (state.scanner.optarg && state.scanner.optarg[0] != '\0')
        switch_text.append_word(state.scanner.optarg);
    for (int letter; (letter = getopt1(&state.scanner, state.argc, state.argv, "")) != -1;) {
        if (letter == GETOPT1_UNKNOWN) {
            ++errors;
            continue;
        }
        // Flags written onto "-f" itself ("-f-gc-ec", as the usage line
        // "-f<flags>" shows them) come back as a "-" with the rest of the
        // word: that dash starts the first flag, it is not one more.
        std::string word = "-";
        if (letter != '-') word += static_cast<char>(letter);
        if (state.scanner.optarg) word += state.scanner.optarg;
        switch_text.append_word(word);
    }
    return errors;
}

int own_option(toolframe::ToolState &state, int letter) {
    const char *argument = state.scanner.optarg ? state.scanner.optarg : "";
    switch (letter) {
    case 'i':
        state.input_name = argument;
        return 0;
    case 'o':
        state.output_name = argument;
        return 0;
    case 'f':
        return scan_field_switches(state) == 0 ? 0 : 1;
    default:
        return 1;
    }
}

int16_t list_object_file(toolframe::ToolState &state) {
    lorvat::ListRequest request;
    request.app = &state.app;
    request.input_name = state.input_name->c_str();
    request.output_name = state.output_name ? state.output_name->c_str() : nullptr;
    request.switch_text = switch_text.text();
    request.meta_ts_write = state.meta_ts_write;
    request.dataset_ts_write = state.dataset_ts_write;
    request.meta_header = state.meta_header;
    return lorvat::listObjectFile(request);
}

}  // namespace

int main(int argc, char **argv) {
    toolframe::ToolHooks hooks;
    hooks.own_option = own_option;
    hooks.work = list_object_file;
    return toolframe::run_tool(toolframe::lorvat_texts, hooks, argc, argv);
}
