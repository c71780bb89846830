// Module tables built by hand for the row view's tests: modules, rows,
// sequences with items, and (where a test wants them) the rows that end an
// item or a sequence, linked the way the core library links its own.
#pragma once

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "velmor.h"

namespace row_view_test {

class RowTables {
public:
    RowTables() { table_.name = "Test Image"; }

    AbcClass *table() { return &table_; }

    AbcModule *module(const char *key, const char *name) {
        AbcModule &module = modules_.emplace_back();
        module.key = key;
        module.name = name;
        if (modules_.size() == 1) table_.modules = &module;
        else modules_[modules_.size() - 2].next = &module;
        return &module;
    }

    // A row appended to a module's top-level rows.
    AbcRow *row(AbcModule *module, uint32_t tag, const char *name = "Row") {
        AbcRow *made = make(tag, name, module, 0);
        append(module->rows, made);
        return made;
    }

    // A row appended to the rows of an item.
    AbcRow *row(AbcRow *item, uint32_t tag, const char *name = "Row") {
        AbcRow *made = make(tag, name, item, 1);
        append(item->child, made);
        return made;
    }

    // An item row appended to a sequence row's items.
    AbcRow *item(AbcRow *sequence) {
        AbcRow *made = make(0xFFFEE000u, "Item", sequence, sequence->in_item);
        append(sequence->child, made);
        return made;
    }

    // An item's rows ending with the row that ends an item.
    AbcRow *item_end(AbcRow *item) { return row(item, 0xFFFFE00Du, "Item Delimitation Item"); }
    // The row after a sequence's last item row.
    AbcRow *sequence_end(AbcRow *sequence) {
        AbcRow *made = make(0xFFFFE0DDu, "Sequence Delimitation Item", sequence, sequence->in_item);
        append(sequence->child, made);
        return made;
    }

private:
    AbcRow *make(uint32_t tag, const char *name, void *parent, int16_t in_item) {
        AbcRow &row = rows_.emplace_back();
        row.tag = tag;
        row.name = name;
        row.text = "";
        row.parent = parent;
        row.in_item = in_item;
        return &row;
    }

    static void append(AbcRow *&head, AbcRow *row) {
        AbcRow **link = &head;
        while (*link) link = &(*link)->next;
        *link = row;
    }

    AbcClass table_{};
    std::deque<AbcModule> modules_;
    std::deque<AbcRow> rows_;
};

}  // namespace row_view_test
