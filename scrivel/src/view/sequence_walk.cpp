// Into a sequence, through its items row by row, and back up to the list
// that holds it.
#include <cstdio>

#include "row_links.h"
#include "row_view.h"

namespace scrivel {
namespace {

// The row shown between two items; its texts are fixed.
void item_end_text(RowText &text) {
    std::snprintf(text.tag, sizeof text.tag, "FFFF E00D");
    text.name = "---------------";
    text.type = "---";
    text.value = "---------------";
    text.element_flag = 0;
}

// The listing passed the end of an item and goes on with `item`: into its
// first row, or, for an item without rows, on to the item after it (whose
// start the next call shows as one more end-of-item row).
int16_t enter_next_item(AbcRow *&cursor, AbcRow *item) {
    if (item->child) {
        cursor = item->child;
        return 1;
    }
    AbcRow *after = next_item(item);
    if (!after) return 2;
    cursor = after;
    return 1;
}

}  // namespace

int16_t row_enter_sequence(AbcRow *start, unsigned long n, AbcRow *&out) {
    AbcRow *row = walk_rows_over_item_ends(start, n);
    // The rows of a sequence the object lacks are made when it is entered.
    if (row) ExpandABCRow(row);
    if (!row || !is_item_row(row->child) || !row->child->child) return 1;
    out = row->child->child;
    return 0;
}

void row_up(AbcRow *&cursor) {
    const AbcRow *sequence = enclosing_sequence(cursor);
    if (!sequence) {
        // Already at a module's top level: back to its first row.
        if (const AbcModule *module = module_of(cursor); module && module->rows) cursor = module->rows;
        return;
    }
    if (sequence->in_item == 0) {
        if (const AbcModule *module = module_of(sequence); module && module->rows) cursor = module->rows;
        return;
    }
    const AbcRow *outer = enclosing_sequence(sequence);
    if (outer && is_item_row(outer->child) && outer->child->child) {
        cursor = outer->child->child;
        return;
    }
    // An outer first item without rows: the first row of the list that holds
    // the sequence.
    if (const AbcRow *item = enclosing_item(sequence); item && item->child) cursor = item->child;
}

int16_t sequence_next_row(AppData *app, AbcRow *&cursor, RowText &text) {
    if (!cursor || ends_item(cursor) || is_item_row(cursor)) {
        item_end_text(text);
        if (is_item_row(cursor)) return enter_next_item(cursor, cursor);
        if (!cursor) cursor = last_row();
        if (!cursor) return 2;
        AbcRow *following = next_item(enclosing_item(cursor));
        if (!following) return 2;
        return enter_next_item(cursor, following);
    }
    element_row(app, cursor, text);
    if (cursor->next) {
        last_row() = cursor;
        cursor = cursor->next;
        return 0;
    }
    AbcRow *following = next_item(enclosing_item(cursor));
    if (!following) return 2;
    // Past the last row of an item the cursor rests on the next item row, so
    // the end-of-item row comes next whatever walks run in between.
    last_row() = cursor;
    cursor = following;
    return 0;
}

int16_t row_find_item(AbcRow *&cursor, uint16_t group, uint16_t element, int16_t n) {
    if (n < 0) return 1;
    const uint32_t key = uint32_t(group) << 16 | element;
    AbcRow *row = cursor;
    while (row && row->tag != key) row = row->next;
    if (row) ExpandABCRow(row);
    if (!row || !is_item_row(row->child)) return 1;
    AbcRow *item = row->child;
    for (int16_t i = 1; i < n && item; ++i) item = next_item(item);
    if (!item || !item->child) return 1;
    cursor = item->child;
    return 0;
}

}  // namespace scrivel
