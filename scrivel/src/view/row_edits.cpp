// Questions about a row counted from the current row, and the edits made
// there: an element added to the row's item (or the sequence's), or the
// row's element deleted.
#include <cstdio>

#include "edit_rules.h"
#include "row_links.h"
#include "row_view.h"
#include "value_text.h"

namespace scrivel {
namespace {

constexpr uint32_t kPixelDataTag = 0x7FE00010u;

std::string vm_text(int32_t vm) {
    if (vm == 0) return "n";
    if (vm == -1) return "1-n";
    if (vm < -1) return "1-" + std::to_string(-static_cast<int64_t>(vm));
    return std::to_string(vm);
}

std::string vr_text(AppData *app, uint32_t tag) {
    int32_t vr = VR_UNKNOWN;
    const char *text = nullptr;
    getVRtext(app, tag, &vr, &text);
    switch (vr) {
    case VR_US_OR_SS: return "US or SS";
    case VR_LUT_DESCRIPTOR: return "US\\US or SS\\US";
    case VR_OW_OR_OB: return "OW or OB";
    case VR_NONE: return "";
    default: return text ? text : "";
    }
}

// The item's element level, or for an item the store is still to make (a
// sequence the object lacks), the nearest enclosing one that exists.
const ElementNode *existing_level(const DicomObject *object, const AbcRow *item) {
    for (; item; item = enclosing_item(static_cast<const AbcRow *>(item->parent)))
        if (item->node) return item->node;
    return object->root;
}

}  // namespace

int16_t element_info(AppData *app, AbcRow *start, unsigned long n, RowInfo &info) {
    const AbcRow *row = walk_rows_counting_item_ends(start, n);
    if (!row) return 1;
    info.text = row->text ? row->text : "";
    int32_t vm = 1;
    getVM(app, row->tag, &vm);
    info.vm = vm_text(vm);
    info.vr = vr_text(app, row->tag);
    const char *type = nullptr;
    getCStype(app, row->tag, &type);
    info.type = type ? type : "";
    return 0;
}

int16_t row_add_element(AppData *app, DicomObject *object, AbcRow *start, unsigned long n,
                        const char *tag_text, const char *value_text, int16_t up, std::string *reason) {
    AbcRow *row = walk_rows_counting_item_ends(start, n);
    if (!row) return 1;
    if (up) {
        row = enclosing_sequence(row);
        if (!row) return 3;
    }
    AbcRow *item = row->in_item ? enclosing_item(row) : nullptr;
    if (row->in_item && !item) return 3;
    const ElementNode *level = item ? item->node : object->root;
    ParsedElement parsed;
    const int16_t parsed_status = element_from_script_text(app, level, tag_text, value_text ? value_text : "",
                                                           parsed, existing_level(object, item));
    // What the level's element already shows is what the file holds: kept.
    if (parsed_status == 0 && parsed.unchanged) return 0;
    const DicomElement &element = parsed.element;
    const std::string refusal = refusal_to_add(element.group, element.element);
    if (!refusal.empty()) {
        if (reason) *reason = refusal;
        return 5;
    }
    if (parsed_status != 0) {
        if (reason) *reason = parsed.problem;
        return 2;
    }
    // Pixel data are described, not held, by their element: not edited here.
    if ((uint32_t(element.group) << 16 | element.element) == kPixelDataTag) return 3;
    const ElementNode *held = level_element(level, element.group, element.element);
    if (is_sequence_element(held) || (held && element.vr == VR_SQ)) return 4;
    const std::string kept_vr = refusal_to_replace(held, element);
    if (!kept_vr.empty()) {
        if (reason) *reason = kept_vr;
        return 2;
    }
    if (DEF_add(app, object, item, &parsed.element) != 0) return 3;
    return 0;
}

int16_t row_delete_element(AppData *app, DicomObject *object, AbcRow *start, unsigned long n,
                           int16_t up, std::string *reason) {
    AbcRow *row = walk_rows_counting_item_ends(start, n);
    if (!row) return 1;
    if (up) {
        row = enclosing_item(row);
        if (!row) return 3;
    }
    if (row->tag == kPixelDataTag) return 4;
    // The up flag deletes an item through its row: an item is no element, but
    // may go with everything it holds.
    const std::string refusal =
        is_item_row(row) ? std::string() : refusal_to_delete(uint16_t(row->tag >> 16), uint16_t(row->tag));
    if (!refusal.empty()) {
        if (reason) *reason = refusal;
        return 5;
    }
    // Scripts delete "if present": a row whose element the object lacks is
    // already as the delete would leave it.
    if (!row->node) return 0;
    return DEF_delete(app, object, row) == 0 ? 0 : 3;
}

int16_t tag_kind(AppData *app, const char *tag_text) {
    unsigned short group = 0, element = 0;
    if (!tag_text || std::sscanf(tag_text, "%4hX %4hX", &group, &element) != 2) return 0;
    const uint32_t key = uint32_t(group) << 16 | element;
    int32_t vr = VR_UNKNOWN, vm = 1;
    getVR(app, key, &vr);
    if (vr == VR_SQ) return 3;
    getVM(app, key, &vm);
    return vm == 1 ? 1 : 2;
}

}  // namespace scrivel
