// How the row view reads the links of the module tables: which rows end an
// item or a sequence, and the two walks that count rows across items.
#pragma once

#include <cstdint>

#include "velmor.h"

namespace scrivel {

constexpr uint32_t kItemRowTag = 0xFFFEE000u;       // an item of a sequence
constexpr uint32_t kItemEndRowTag = 0xFFFFE00Du;    // ends the rows of an item
constexpr uint32_t kSequenceEndRowTag = 0xFFFFE0DDu; // follows a sequence's last item row

inline bool is_item_row(const AbcRow *row) { return row && row->tag == kItemRowTag; }
inline bool ends_item(const AbcRow *row) { return row && row->tag == kItemEndRowTag; }

// The item row after `item`, none after the last item (a row that ends the
// sequence is not an item).
AbcRow *next_item(const AbcRow *item);

// The module whose top-level list holds `row`; null for rows inside items.
AbcModule *module_of(const AbcRow *row);

// The element an element level (the root, or an item) holds, or null; null
// for no level. The object's search position stays where it is.
const ElementNode *level_element(const ElementNode *level, uint16_t group, uint16_t element);
inline bool level_holds(const ElementNode *level, uint16_t group, uint16_t element) {
    return level_element(level, group, element) != nullptr;
}
// The element of this tag at `level` or, failing that, at the nearest level
// above it (an item's sequence's level, up to the root): where an item's
// values find the data set's character set and pixel representation.
const ElementNode *nearest_level_element(const ElementNode *level, uint16_t group, uint16_t element);
// Whether an element is a sequence: it holds items, or was read or made as
// one (a private sequence too, which the dictionary does not know).
bool is_sequence_element(const ElementNode *node);

// Walk A: n steps from `start`, counting a row that ends an item as a step
// and going on with the next item's first row; sets last_row(). Null when the
// walk runs out of rows (a module's top-level rows have no next item).
AbcRow *walk_rows_counting_item_ends(AbcRow *start, unsigned long n);

// Walk B: n steps from `start`, stepping over the rows that end an item.
AbcRow *walk_rows_over_item_ends(AbcRow *start, unsigned long n);

}  // namespace scrivel
