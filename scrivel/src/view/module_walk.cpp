// Modules one after another, and the top-level rows of a module one by one,
// each shown as its tag, name, type and value texts.
#include <cstdio>
#include <cstring>

#include "row_links.h"
#include "row_view.h"
#include "value_text.h"

namespace scrivel {
namespace {

const char kPrivateModuleKey[] = "P.R.I.V.A.T.E";
const char kSequenceText[] = "SQ tag. Double click to edit!";

bool is_private_module_without_rows(const AbcModule *module) {
    return module->key && std::strcmp(module->key, kPrivateModuleKey) == 0 && !module->rows;
}

// A row the dictionary does not call a sequence shows as one when the tables
// list items under it (its rows are made when asked for, when the object
// lacks its element).
bool shows_as_sequence(AppData *app, const AbcRow *row) {
    int32_t vr = VR_UNKNOWN;
    if (getVR(app, row->tag, &vr) == 0 && vr == VR_SQ) return true;
    if (!row->child) ExpandABCRow(const_cast<AbcRow *>(row));
    return is_item_row(row->child);
}

}  // namespace

int16_t module_first(const AbcClass *table, AbcModule *&cursor, const char *&name) {
    if (!table || !table->modules) return 1;
    cursor = table->modules;
    name = cursor->name ? cursor->name : "";
    return 0;
}

int16_t module_next(AbcModule *&cursor, const char *&name) {
    if (!cursor || !cursor->next) return 1;
    cursor = cursor->next;
    // The private module is listed only when the object holds elements for it.
    if (is_private_module_without_rows(cursor)) return 1;
    name = cursor->name ? cursor->name : "";
    return 0;
}

int16_t module_rows(AppData *app, const AbcClass *table, unsigned long n, AbcRow *&cursor,
                    RowText &text) {
    if (!table) return 1;
    const AbcModule *module = table->modules;
    for (unsigned long i = 0; i < n && module; ++i) module = module->next;
    if (!module || !module->rows) return 1;
    cursor = module->rows;
    return element_row(app, cursor, text);
}

int16_t row_next(AppData *app, AbcRow *&cursor, RowText &text) {
    if (!cursor || !cursor->next) return 1;
    cursor = cursor->next;
    return element_row(app, cursor, text);
}

int16_t element_row(AppData *app, const AbcRow *row, RowText &text) {
    std::snprintf(text.tag, sizeof text.tag, "%04hX %04hX", static_cast<unsigned short>(row->tag >> 16),
                  static_cast<unsigned short>(row->tag & 0xFFFF));
    text.name = row->name ? row->name : "";
    text.type = row->type;
    text.value.clear();
    text.element_flag = row->node ? 1 : 0;
    if (row->node) element_script_text(app, row->node, text.value);
    if (shows_as_sequence(app, row)) text.value = kSequenceText;
    return 0;
}

}  // namespace scrivel
