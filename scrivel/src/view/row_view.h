// The row view: an object seen through the module tables of its class, module
// by module, row by row, with sequences shown item by item and an end-of-item
// row between two items. The tables belong to the core library (InitUABCDef);
// these functions walk them, show rows, answer row questions and edit at a row.
// All return 0 for done unless said otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "row_text.h"
#include "velmor.h"

namespace scrivel {

// The last row a row walk passed (walk A and sequence_next_row set it;
// sequence_next_row continues from it when its cursor is none).
AbcRow *&last_row();

// 1 when there is no class or no module; else the cursor is the first module.
int16_t module_first(const AbcClass *table, AbcModule *&cursor, const char *&name);
// 1 at the last module (cursor kept), and 1 when the next module is a
// "P.R.I.V.A.T.E" module without rows (cursor moved onto it).
int16_t module_next(AbcModule *&cursor, const char *&name);
// Module n counted from 0: 1 when there is none (or it has no rows); else the
// cursor is its first row and `text` that row's display.
int16_t module_rows(AppData *app, const AbcClass *table, unsigned long n, AbcRow *&cursor,
                    RowText &text);
// 1 when the row has no next row; else the cursor moves on.
int16_t row_next(AppData *app, AbcRow *&cursor, RowText &text);
int16_t element_row(AppData *app, const AbcRow *row, RowText &text);

// Walk A, n steps from `start`: 1 when it finds no row.
int16_t element_info(AppData *app, AbcRow *start, unsigned long n, RowInfo &info);
// Walk A; the value text is the script's (UTF-8), taken in the character
// set of the item or data set it goes to; a text equal to what the element
// there shows changes nothing and answers 0. Non-zero (and nothing
// changed): 1 when there is no row, 2 when the value does not parse, 3 when the element may not be edited here (pixel
// data, the up flag on a top-level row, an edit the core refuses), 4 when
// the tag is a sequence the level already holds (the empty sequence a
// sequence tag makes would take the place of its items), 5 when no data set
// may hold the tag or the save would undo the edit (edit_rules.h). For 2
// and 5 `reason`, when given, says why.
int16_t row_add_element(AppData *app, DicomObject *object, AbcRow *start, unsigned long n,
                        const char *tag_text, const char *value_text, int16_t up,
                        std::string *reason = nullptr);
// 1 when there is no row, 3 when the up flag is given on a top-level row (or
// the core refuses the delete), 4 when the row is the pixel data's, 5 when
// the save would write the element back (`reason` says why). A row (or with
// the up flag its item) whose element the object lacks is done: 0, and
// nothing changes.
int16_t row_delete_element(AppData *app, DicomObject *object, AbcRow *start, unsigned long n,
                           int16_t up, std::string *reason = nullptr);

// The item row whose list holds `row`, and the sequence row of that item:
// null for a module's top-level rows (and for item rows themselves), so the
// caller can refuse what only makes sense inside a sequence.
AbcRow *enclosing_item(const AbcRow *row);
AbcRow *enclosing_sequence(const AbcRow *row);

// The cursor moves to the first row of the enclosing list: inside an item of
// a top-level sequence, the module's first row; deeper, the first row of the
// first item of the sequence above; at top level, the module's first row.
void row_up(AbcRow *&cursor);
// Walk B, n steps from `start`: 1 when it finds no row (or the row found has
// no item with rows); else `out` is the first row of the sequence's first item.
int16_t row_enter_sequence(AbcRow *start, unsigned long n, AbcRow *&out);
// 0 a row of the current item; 1 the end-of-item row, the cursor moved to the
// next item's first row; 2 the end of the sequence (cursor kept). Past the
// last row of an item the cursor rests on the next item row, so the listing
// continues from its own position whatever other walks do in between; only
// a cursor of none continues from last_row().
int16_t sequence_next_row(AppData *app, AbcRow *&cursor, RowText &text);

// 3 when the tag's VR is SQ, 1 when its VM is exactly 1, else 2; 0 when the
// tag text cannot be read.
int16_t tag_kind(AppData *app, const char *tag_text);
// 1 when not found (cursor kept): no such row after the cursor, no item n
// (n 0 and 1 both name the first item), or an item without rows; else the
// cursor is the first row of item n.
int16_t row_find_item(AbcRow *&cursor, uint16_t group, uint16_t element, int16_t n);

// The eight patient and study values as a list (UTF-8, as the script sees them).
int16_t fill_ris(AppData *app, DicomObject *object, std::string &list);
// The tags listed in a text file (";" comment lines): 1 when it cannot be
// read or is no regular file; else their names and values as two lists of
// nine entries (UTF-8: the file's lines as ISO 8859-1, the values as the
// script sees them).
int16_t fill_win(AppData *app, DicomObject *object, const char *file, std::string &names,
                 std::string &values);
// Replaces each character of `text` found in `from` by the character of `to`
// at the same position.
void translate_chars(const char *from, const char *to, std::string &text);

}  // namespace scrivel
