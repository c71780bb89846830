// Walking the main object's modules and their top-level rows; row questions
// that need no current row; the fixed value lists and the translator.
#include "dicom_subcommands.h"
#include "list_text.h"
#include "row_view.h"
#include "tcl_text.h"

namespace scrivel {

// Both prefixes are two characters wide, so the name starts at the same offset in each row: "*
// Modality" with the flag set, "  Modality" without. Name and type are converted from Latin-1
// here, while tag and value go into the list as they are.
void append_row_result(Tcl_Interp *interp, const RowText &row) {
    const std::string name = latin1_to_utf8(std::string(row.element_flag ? "* " : "  ") + row.name);
    append_message(interp, {list_of({row.tag, name, latin1_to_utf8(row.type), row.value})});
}

int dicom_first_module(const DicomCall &call) {
    DicomState &state = call.state;
    const char *name = nullptr;
    if (module_first(state.class_table(), state.module_cursor, name) != 0) return TCL_ERROR;
    append_result(call.interp, name);
    return TCL_OK;
}

int dicom_next_module(const DicomCall &call) {
    DicomState &state = call.state;
    if (!state.module_cursor)
        return call.fail({call.command(), " nextmodul: no module listed, use \"", call.command(),
                          " firstmodul\" first"});
    const char *name = nullptr;
    // The error carries no message here, unlike the one above for a walk that was not started.
    if (module_next(state.module_cursor, name) != 0) return TCL_ERROR;
    append_result(call.interp, name);
    return TCL_OK;
}

// Sets three positions to the module's first row: element_cursor is what nextelem moves,
// module_start is what initFirstRow returns to, and current_row is the base for later row numbers.
int dicom_first_element(const DicomCall &call) {
    DicomState &state = call.state;
    unsigned long n = 0;
    if (!read_row_number(call.argv[2], n)) return TCL_ERROR;
    AbcRow *first = nullptr;
    RowText row;
    // Past the last module, or a module without rows: the cursors stay.
    if (module_rows(state.app(), state.class_table(), n, first, row) != 0 || !first) return TCL_ERROR;
    state.element_cursor = state.module_start = state.current_row = first;
    // A row was found, so edits refused since a failed setFirstRow are allowed again.
    state.row_lost = false;
    append_row_result(call.interp, row);
    return TCL_OK;
}

int dicom_next_element(const DicomCall &call) {
    DicomState &state = call.state;
    // The end of the rows is an empty result with TCL_OK, not an error. The cursor stays on the
    // last row, so further calls give the same answer. current_row does not follow this walk.
    if (!state.element_cursor || !state.element_cursor->next) return TCL_OK;
    RowText row;
    if (row_next(state.app(), state.element_cursor, row) == 0) append_row_result(call.interp, row);
    return TCL_OK;
}

int dicom_class(const DicomCall &call) {
    const AbcClass *table = call.state.class_table();
    set_text_result(call.interp, table && table->name ? table->name : "");
    return TCL_OK;
}

int dicom_tag_kind(const DicomCall &call) {
    std::string tag;
    // The blank is required: "0010 0020" passes, "00100020" does not, nor does a word that begins
    // with a blank, as its group part is then empty.
    if (!read_tag_text(call.argv[2], tag))
        return call.fail({call.command(), " smstest: \"", call.argv[2],
                          "\" is no tag text (group and element in hexadecimal, separated by a blank)"});
    set_number_result(call.interp, tag_kind(call.state.app(), tag.c_str()));
    return TCL_OK;
}

int dicom_row_info(const DicomCall &call) {
    DicomState &state = call.state;
    unsigned long n = 0;
    if (!read_row_number(call.argv[2], n))
        return call.fail({call.command(), " getinfo: \"", call.argv[2], "\" is no row number"});
    RowInfo info;
    // With no current row the test stops before element_info, and the call still succeeds through
    // the fallback below: for row 99 the list is 99, an empty field, the current row's text if it
    // has one, and an empty field.
    if (state.current_row && element_info(state.app(), state.current_row, n, info) == 0) {
        append_result(call.interp, list_of({info.vr, info.vm, info.text ? info.text : "", info.type}));
        return TCL_OK;
    }
    // No such row: the number asked for, and what the current row says of itself.
    const char *text = state.current_row && state.current_row->text ? state.current_row->text : "";
    append_result(call.interp, list_of({call.argv[2], "", text, ""}));
    return TCL_OK;
}

int dicom_fill_window(const DicomCall &call) {
    DicomState &state = call.state;
    std::string names, values;
    if (fill_win(state.app(), state.main.object, call.argv[2], names, values) != 0)
        return call.fail({call.command(), " fillwin: cannot read \"", call.argv[2], "\""});
    append_message(call.interp, {list_of({names, values})});
    return TCL_OK;
}

int dicom_fill_ris(const DicomCall &call) {
    DicomState &state = call.state;
    std::string values;
    fill_ris(state.app(), state.main.object, values);
    append_message(call.interp, {values});
    return TCL_OK;
}

int dicom_translate(const DicomCall &call) {
    std::string from, to, text;
    // The three words are turned into single-byte ISO 8859-1 first, so that one character is one
    // byte: "é" would take two bytes in UTF-8.
    if (!argument_bytes(call.argv[2], from) || !argument_bytes(call.argv[3], to) ||
        !argument_bytes(call.argv[4], text))
        return call.fail({call.command(), " tr: a character outside ISO 8859-1"});
    translate_chars(from.c_str(), to.c_str(), text);
    append_result(call.interp, text);
    return TCL_OK;
}

}  // namespace scrivel
