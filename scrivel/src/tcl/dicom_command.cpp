// The PACS_Dicom command: finds the subcommand, checks its word count and
// whether it needs an open main object, and calls it.
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "command_state.h"
#include "dicom_subcommands.h"
#include "scrivel.h"
#include "tcl_text.h"

namespace scrivel {
namespace {

// Finds the row for argv[1] in one table, checks the call against what that row asks for, and
// hands it to the row's function. PACS_DICOMCmd is the entry from Tcl and turns exceptions into an
// error result; dispatch does the work between. It tests word count, open object, current row and
// lost row in that order and reports the first that fails. Usage selects only the wording of the
// count message, while Needs selects the tests on the state, so a subcommand's function can rely
// on the conditions named in its row.
enum class Usage { open_file, plain, no_period, none };

// What a subcommand fails without: an open main object, or also a current
// row (firstelem, firstseq or a later walk sets one), and for an edit at
// that row also one that no failed setFirstRow left behind.
enum class Needs { nothing, object, row, edit_row };

// run is called only after the checks on words and needs have passed, so a row with too weak a
// need lets its function run without the object or row it uses.
struct Subcommand {
    const char *name;
    int words;            // argv count including the command name; -1 any
    Usage usage;
    Needs needs;
    int (*run)(const DicomCall &);
};

// Names are compared whole and with case, so the order of the rows does not decide which one runs.
// It does set the order in which the names are passed on for an unknown subcommand.
const Subcommand kSubcommands[] = {
    {"open", 3, Usage::open_file, Needs::nothing, dicom_open},
    {"close", -1, Usage::none, Needs::nothing, dicom_close},
    {"save_as", 3, Usage::plain, Needs::object, dicom_save_as},
    {"firstmodul", 2, Usage::plain, Needs::object, dicom_first_module},
    {"nextmodul", 2, Usage::plain, Needs::object, dicom_next_module},
    {"firstelem", 3, Usage::plain, Needs::object, dicom_first_element},
    {"nextelem", 2, Usage::plain, Needs::object, dicom_next_element},
    {"CLASS", 2, Usage::plain, Needs::nothing, dicom_class},
    {"smstest", 3, Usage::plain, Needs::object, dicom_tag_kind},
    {"getinfo", 3, Usage::plain, Needs::object, dicom_row_info},
    {"upadd", 6, Usage::plain, Needs::edit_row, dicom_row_add},
    {"upappend", 4, Usage::plain, Needs::edit_row, dicom_row_append_item},
    {"risadd", 4, Usage::plain, Needs::object, dicom_top_add},
    {"risdel", 4, Usage::plain, Needs::object, dicom_top_delete},
    {"updel", 4, Usage::plain, Needs::edit_row, dicom_row_delete},
    {"firstseq", 3, Usage::plain, Needs::row, dicom_first_sequence_row},
    {"nextseq", 2, Usage::plain, Needs::object, dicom_next_sequence_row},
    {"setFirstUp", 2, Usage::plain, Needs::object, dicom_set_first_up},
    {"initFirstRow", 2, Usage::plain, Needs::object, dicom_init_first_row},
    {"setFirstRow", 5, Usage::plain, Needs::row, dicom_set_first_row},
    {"isSQEmpty", 2, Usage::plain, Needs::row, dicom_sequence_empty},
    {"resetFirst", 2, Usage::plain, Needs::object, dicom_reset_first},
    {"walk_on_path", 5, Usage::plain, Needs::object, dicom_walk_on_path},
    {"addsq", 3, Usage::plain, Needs::object, dicom_add_sequence},
    {"additem", 4, Usage::plain, Needs::object, dicom_add_item},
    {"isFirstItem", 2, Usage::plain, Needs::row, dicom_is_first_item},
    {"isSQ", 2, Usage::plain, Needs::row, dicom_is_sequence},
    {"fillwin", 3, Usage::plain, Needs::object, dicom_fill_window},
    {"fillris", 2, Usage::plain, Needs::object, dicom_fill_ris},
    {"tr", 5, Usage::plain, Needs::nothing, dicom_translate},
    {"SearchTag", 4, Usage::plain, Needs::nothing, dicom_search_tag},
    {"Sopen", 4, Usage::open_file, Needs::nothing, dicom_second_open},
    {"Sclose", 3, Usage::no_period, Needs::nothing, dicom_second_close},
};

// The default covers plain and none. The one row with none is close, whose count of -1 is not
// checked, so it does not get here.
int wrong_count(const DicomCall &call, Usage usage) {
    switch (usage) {
    case Usage::open_file:
        return call.fail({"wrong # args, should be \"", call.command(), " open filename \""});
    case Usage::no_period: return call.fail({"wrong # args"});
    default: return call.fail({"wrong # args."});
    }
}

int dispatch(Tcl_Interp *interp, int argc, const char *argv[]) {
    DicomCall call{interp, argc, argv, dicom_state()};
    // Has to come before the loop, which reads argv[1].
    if (argc < 2)
        return call.fail({"wrong # args: should be \"", call.command(), " open, close, ... \""});
    for (const Subcommand &sub : kSubcommands) {
        if (std::strcmp(argv[1], sub.name) != 0) continue;
        // The count is tested before the state: "firstelem" without its module has 2 words instead
        // of 3 and gets the usage message even when no object is open.
        if (sub.words >= 0 && argc != sub.words) return wrong_count(call, sub.usage);
        // Every need other than nothing includes an open main object, so the row tests below run
        // only with one open.
        if (sub.needs != Needs::nothing && !call.state.main_open())
            return call.fail({call.command(), " ", sub.name, ": no DICOM object open, use \"",
                              call.command(), " open filename\" first"});
        // After an open, "updel 1 2" stops here until a walk has set a row, while risadd needs
        // only the object and passes.
        if ((sub.needs == Needs::row || sub.needs == Needs::edit_row) && !call.state.current_row)
            return call.fail({call.command(), " ", sub.name, ": no current row, use \"", call.command(),
                              " firstelem module\" first"});
        // Only edits are refused after a failed setFirstRow. setFirstRow and firstseq ask for row,
        // not edit_row, so they stay callable and can set a position again.
        if (sub.needs == Needs::edit_row && call.state.row_lost)
            return call.fail({call.command(), " ", sub.name,
                              ": the last setFirstRow found no such item, so no row is current; set "
                              "the position again (firstelem, firstseq, setFirstRow, setFirstUp or "
                              "initFirstRow)"});
        return sub.run(call);
    }
    // A typo ("saveas") must not pass for a call that did its work.
    std::vector<std::string_view> names;
    // The views point at string literals in the table, so they stay valid for the call below.
    for (const Subcommand &sub : kSubcommands) names.push_back(sub.name);
    append_unknown_subcommand(interp, argv[0], argv[1], names);
    return TCL_ERROR;
}

}  // namespace
}  // namespace scrivel

extern "C" int PACS_DICOMCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]) {
    // Nothing may unwind into Tcl's C frames.
    try {
        return scrivel::dispatch(interp, argc, argv);
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler must stand before the general one
        // to be reached.
        scrivel::append_message(interp, {"out of memory"});
    } catch (const std::exception &error) {
        scrivel::append_message(interp, {error.what()});
    } catch (...) {
        scrivel::append_message(interp, {"internal error"});
    }
    // All three handlers end here, so a caught exception reaches the script as an ordinary Tcl
    // error.
    return TCL_ERROR;
}
