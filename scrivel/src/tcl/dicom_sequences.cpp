// Descending into sequences: the current row, the sequence listing cursor and
// the questions about the item and sequence a row lies in.
#include "dicom_subcommands.h"
#include "row_links.h"
#include "row_view.h"
#include "tcl_text.h"

namespace scrivel {

// Moves current_row down into the sequence, so row numbers given afterwards count from the row
// entered. The new position is found in a local first; a failure leaves both cursors as they were.
int dicom_first_sequence_row(const DicomCall &call) {
    DicomState &state = call.state;
    unsigned long n = 0;
    if (!read_row_number(call.argv[2], n))
        return call.fail({call.command(), " firstseq: \"", call.argv[2], "\" is no row number"});
    AbcRow *first = nullptr;
    if (row_enter_sequence(state.current_row, n, first) != 0 || !first)
        return call.fail({call.command(), " firstseq: no sequence row with an item at row ", call.argv[2]});
    state.sequence_cursor = state.current_row = first;
    state.row_lost = false;
    return TCL_OK;
}

int dicom_next_sequence_row(const DicomCall &call) {
    DicomState &state = call.state;
    // Without a sequence cursor the walk may still go on from last_row(), the last row a walk
    // passed, which clear_cursors resets.
    if (!state.sequence_cursor && !last_row())
        return call.fail({call.command(), " nextseq: no sequence listed, use \"", call.command(),
                          " firstseq row\" first"});
    RowText row;
    const int16_t answer = sequence_next_row(state.app(), state.sequence_cursor, row);
    // The row is appended before the answer is judged, so the error for answer 2 carries a row
    // list as well.
    append_row_result(call.interp, row);
    return answer == 2 ? TCL_ERROR : TCL_OK;
}

int dicom_set_first_up(const DicomCall &call) {
    DicomState &state = call.state;
    if (!state.current_row) return TCL_ERROR;
    row_up(state.current_row);
    // The listing cursor follows the current row up, so that nextseq goes on from the new level.
    state.sequence_cursor = state.current_row;
    state.row_lost = false;
    return TCL_OK;
}

// Before the first firstelem module_start is null, and current_row then becomes null too. The
// sequence cursor is left where it was.
int dicom_init_first_row(const DicomCall &call) {
    call.state.current_row = call.state.module_start;
    call.state.row_lost = false;
    return TCL_OK;
}

int dicom_set_first_row(const DicomCall &call) {
    DicomState &state = call.state;
    uint16_t group = 0, element = 0;
    int16_t n = 0;
    // Words that cannot be read fail before row_lost is touched, so the earlier position and its
    // flag stand.
    if (!read_hex_word(call.argv[2], group) || !read_hex_word(call.argv[3], element) ||
        !read_item_number(call.argv[4], n))
        return call.fail({call.command(), " setFirstRow: group and element in hexadecimal and an item number"});
    // No such item: the result stays empty, but the position is not where
    // the script asked for, and an edit there would land in another item.
    state.row_lost = row_find_item(state.current_row, group, element, n) != 0;
    if (!state.row_lost) state.sequence_cursor = state.current_row;
    return TCL_OK;
}

int dicom_sequence_empty(const DicomCall &call) {
    // A top-level row is an error here, while dicom_is_sequence answers 1 for it.
    AbcRow *sequence = enclosing_sequence(call.state.current_row);
    if (!sequence)
        return call.fail({call.command(), " isSQEmpty: the current row lies at the module's top level, "
                          "in no sequence"});
    set_number_result(call.interp, isSQEmpty(sequence));
    return TCL_OK;
}

// Lets nextseq start again from the current row; row_lost is not cleared, since the position
// itself has not changed.
int dicom_reset_first(const DicomCall &call) {
    call.state.sequence_cursor = call.state.current_row;
    return TCL_OK;
}

int dicom_is_first_item(const DicomCall &call) {
    const AbcRow *item = enclosing_item(call.state.current_row);
    // Read as (!item || item->node) ? 1 : 0. The answer is 0 only for a row inside an item that
    // has no element in the object; a top-level row gives 1.
    set_number_result(call.interp, !item || item->node ? 1 : 0);
    return TCL_OK;
}

int dicom_is_sequence(const DicomCall &call) {
    const AbcRow *sequence = enclosing_sequence(call.state.current_row);
    // The same rule for the sequence row: 0 only when the row lies in a sequence that has no
    // element behind it.
    set_number_result(call.interp, !sequence || sequence->node ? 1 : 0);
    return TCL_OK;
}

}  // namespace scrivel
