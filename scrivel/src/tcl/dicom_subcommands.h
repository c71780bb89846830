// The subcommands of PACS_Dicom, one function each, grouped by concern:
// opening and saving (dicom_open.cpp), walking rows (dicom_rows.cpp),
// sequences (dicom_sequences.cpp), edits (dicom_edit.cpp). The dispatcher
// (dicom_command.cpp) has checked the word count and, for the subcommands
// that need them, that a main object is open and that there is a current row.
#pragma once

#include "dicom_state.h"
#include "row_text.h"

namespace scrivel {

int dicom_open(const DicomCall &call);
int dicom_close(const DicomCall &call);
int dicom_save_as(const DicomCall &call);
int dicom_second_open(const DicomCall &call);
int dicom_second_close(const DicomCall &call);
int dicom_search_tag(const DicomCall &call);

int dicom_first_module(const DicomCall &call);
int dicom_next_module(const DicomCall &call);
int dicom_first_element(const DicomCall &call);
int dicom_next_element(const DicomCall &call);
int dicom_class(const DicomCall &call);
int dicom_tag_kind(const DicomCall &call);
int dicom_row_info(const DicomCall &call);
int dicom_fill_window(const DicomCall &call);
int dicom_fill_ris(const DicomCall &call);
int dicom_translate(const DicomCall &call);

int dicom_first_sequence_row(const DicomCall &call);
int dicom_next_sequence_row(const DicomCall &call);
int dicom_set_first_up(const DicomCall &call);
int dicom_init_first_row(const DicomCall &call);
int dicom_set_first_row(const DicomCall &call);
int dicom_sequence_empty(const DicomCall &call);
int dicom_reset_first(const DicomCall &call);
int dicom_is_first_item(const DicomCall &call);
int dicom_is_sequence(const DicomCall &call);

int dicom_row_add(const DicomCall &call);
int dicom_row_append_item(const DicomCall &call);
int dicom_top_add(const DicomCall &call);
int dicom_top_delete(const DicomCall &call);
int dicom_row_delete(const DicomCall &call);
int dicom_walk_on_path(const DicomCall &call);
int dicom_add_sequence(const DicomCall &call);
int dicom_add_item(const DicomCall &call);

// Appends one row as the four-element list of tag, mark and name, type, value.
void append_row_result(Tcl_Interp *interp, const RowText &row);

}  // namespace scrivel
