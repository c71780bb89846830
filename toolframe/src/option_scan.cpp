// The option scan shared by the small tools.
#include "toolframe/frame.h"

namespace toolframe {

namespace {

// An empty name counts as given, since only the optional is tested and not the string in it.
bool required_names_present(const ToolState &state) {
    switch (state.texts->required) {
    case RequiredNames::input:
        return state.input_name.has_value();
    case RequiredNames::input_or_input_dir:
        return state.input_name.has_value() || state.input_dir_name.has_value();
    case RequiredNames::input_and_output:
        return state.input_name.has_value() && state.output_name.has_value();
    }
    return false;
}

}  // namespace

// run_tool sets state.texts and calls init_AppData before this, as both are used at once. Errors
// are only counted until the loop ends, so a later "-h" still prints the help after a bad option.
int16_t parseCommandLine(int argc, char **argv, const ToolHooks &hooks) {
    ToolState &state = tool_state();
    const ToolTexts &texts = *state.texts;
    state.argc = argc;
    state.argv = argv;
    int errors = 0;
    state.meta_ts_write = -1;
    state.dataset_ts_write = -1;
    state.meta_header = 1;
    state.copy_pixel_data = 1;
    if (texts.mask_during_scan) log_mask(state.log_handle(), 0);

    const char *program = argc > 0 && argv ? argv[0] : texts.tool_name;
    initgetopt1(&state.scanner);
    // Options act in the order given: "-V", "-?" and "-h" end the run at once.
    for (int letter; (letter = getopt1(&state.scanner, argc, argv, texts.option_string)) != -1;) {
        const char *argument = state.scanner.optarg;
        switch (letter) {
        // printHelp and printVersion are [[noreturn]], so these cases cannot fall through.
        case '?':
        case 'h':
            printHelp(program);
        case 'V':
            printVersion();
        case 'l':
            // A missing argument becomes an empty name, which refuse_log_over_run_file passes over
            // just like an unset one.
            state.log_name = argument ? argument : "";
            break;
        case 'v':
            if (argument && argument[0] != '\0') {
                errors += parse_verbosity_mask(argument, state.verbosity_mask,
                                               texts.mask_during_scan);
                if (texts.mask_during_scan) log_mask(state.log_handle(), state.verbosity_mask);
            } else {
                ++errors;
            }
            break;
        default:
            // "-i" and "-o" have no case above, so they arrive here too: the tool's hooks must
            // store the names that required_names_present looks for.
            if (letter != GETOPT1_UNKNOWN && hooks.own_option)
                errors += hooks.own_option(state, letter);
            else
                ++errors;
            break;
        }
    }
    if (hooks.after_options) hooks.after_options(state);
    if (!required_names_present(state)) ++errors;
    if (state.scanner.optind < argc) ++errors;  // a word that is not an option
    if (errors == 0) return 0;
    // This does not return, so the caller only ever receives 0.
    printUsage(program);
}

}  // namespace toolframe
