/*
 * Finds a row's or an element's surroundings by following parent, child and next links, and walks
 * a number of rows onward from a start row. The two walks differ in whether the row that ends an
 * item takes a step of its own. The counting walk also records its position in last_row(), which
 * is shared by the whole process. All results point into the existing trees, and nothing is
 * allocated.
 */
#include "row_links.h"

#include <cstring>

#include "row_view.h"

namespace scrivel {

AbcRow *&last_row() {
    static AbcRow *row = nullptr;
    return row;
}

// An item row itself gives null. To climb further, pass the item's parent, the sequence row.
AbcRow *enclosing_item(const AbcRow *row) {
    // Top-level rows have their module as parent, item rows their sequence.
    if (!row || row->in_item == 0 || is_item_row(row)) return nullptr;
    auto *item = static_cast<AbcRow *>(row->parent);
    return is_item_row(item) ? item : nullptr;
}

AbcRow *enclosing_sequence(const AbcRow *row) {
    const AbcRow *item = enclosing_item(row);
    return item ? static_cast<AbcRow *>(item->parent) : nullptr;
}

AbcRow *next_item(const AbcRow *item) {
    if (!item || !is_item_row(item->next)) return nullptr;
    return item->next;
}

AbcModule *module_of(const AbcRow *row) {
    // The cast below holds only for top-level rows, so rows inside items and item rows leave here.
    if (!row || row->in_item != 0 || is_item_row(row)) return nullptr;
    return static_cast<AbcModule *>(row->parent);
}

const ElementNode *level_element(const ElementNode *level, uint16_t group, uint16_t element) {
    // Only direct children are compared, and the first match wins. A null level gives null; it
    // does not stand for the object's root.
    for (const ElementNode *node = level ? level->child : nullptr; node; node = node->next)
        if (node->group == group && node->element == element) return node;
    return nullptr;
}

const ElementNode *nearest_level_element(const ElementNode *level, uint16_t group, uint16_t element) {
    // An item's parent is its sequence, whose parent is the level holding it.
    for (; level; level = level->parent ? level->parent->parent : nullptr)
        if (const ElementNode *found = level_element(level, group, element)) return found;
    return nullptr;
}

bool is_sequence_element(const ElementNode *node) {
    if (!node) return false;
    const ElementNode *child = node->child;
    // The item test recognises a sequence whose VR does not say so, but an empty one is known by
    // its VR alone.
    return node->vr == VR_SQ || std::strncmp(node->vr_text, "SQ", sizeof node->vr_text) == 0 ||
           (child && child->group == 0xFFFE && child->element == 0xE000);
}

// For an item with rows A, B and end row E, followed by an item starting with C, n = 2 from A
// gives E and n = 3 gives C. Zero steps return the start row.
AbcRow *walk_rows_counting_item_ends(AbcRow *start, unsigned long n) {
    AbcRow *&last = last_row();
    last = start;
    AbcRow *row = start;
    for (unsigned long step = 0; step < n && row; ++step) {
        if (row->next && !ends_item(row)) {
            last = row;
            row = row->next;
            continue;
        }
        // At the end of a list the row before it leads to the same item. A top-level row has no
        // item, so the walk ends there with null.
        if (!row->next) row = last;
        AbcRow *following = next_item(enclosing_item(row));
        if (!following) return nullptr;
        last = following->child;
        row = last;
    }
    return row;
}

AbcRow *walk_rows_over_item_ends(AbcRow *start, unsigned long n) {
    AbcRow *row = start;
    for (unsigned long step = 0; step < n && row; ++step) {
        // Looking one row ahead keeps the walk off end rows: in the same example n = 2 from A
        // already gives C. last_row() stays untouched.
        if (row->next && !ends_item(row->next)) {
            row = row->next;
        } else {
            AbcRow *following = next_item(enclosing_item(row));
            row = following ? following->child : nullptr;
        }
    }
    return row;
}

}  // namespace scrivel
