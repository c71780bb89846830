// Editing the main object: elements added, replaced and deleted at a row or at
// the top level, sequences and items added along a search path. An edit that
// cannot be made fails and changes nothing. Pixel data are never edited here:
// their value is where the pixels lie, not the pixels.
#include <cstdio>

#include "dicom_subcommands.h"
#include "edit_rules.h"
#include "row_links.h"
#include "row_view.h"
#include "tcl_text.h"
#include "value_text.h"

namespace scrivel {
namespace {

constexpr uint16_t kItemGroup = 0xFFFE;
constexpr uint16_t kItemElement = 0xE000;

bool is_pixel_data(uint16_t group, uint16_t element) { return group == 0x7FE0 && element == 0x0010; }

bool read_group_element(const DicomCall &call, uint16_t &group, uint16_t &element, int &status) {
    if (read_hex_word(call.argv[2], group) && read_hex_word(call.argv[3], element)) return true;
    status = call.fail({call.command(), " ", call.argv[1],
                        ": group and element must be hexadecimal numbers of up to four digits"});
    return false;
}

// A tag no data set may hold, or whose edit the save would undo, is refused.
bool may_add(const DicomCall &call, uint16_t group, uint16_t element, int &status) {
    const std::string refusal = refusal_to_add(group, element);
    if (refusal.empty()) return true;
    status = call.fail({call.command(), " ", call.argv[1], ": ", refusal});
    return false;
}

// Items go only into sequences: a tag the dictionary gives another VR is refused.
bool may_hold_items(const DicomCall &call, uint16_t group, uint16_t element, int &status) {
    if (!may_add(call, group, element, status)) return false;
    int32_t vr = VR_UNKNOWN;
    const uint32_t key = uint32_t(group) << 16 | element;
    if (!is_pixel_data(group, element) &&
        (getVR(call.state.app(), key, &vr) != 0 || vr == VR_UNKNOWN || vr == VR_SQ))
        return true;
    char tag[10];
    std::snprintf(tag, sizeof tag, "%04X %04X", unsigned(group), unsigned(element));
    status = call.fail({call.command(), " ", call.argv[1], ": ", tag, " is no sequence"});
    return false;
}

bool in_list(const ElementNode *parent, const ElementNode *child) {
    for (const ElementNode *node = parent->child; node; node = node->next)
        if (node == child) return true;
    return false;
}

// An edit may take out the element the search cursor stands in (the library
// keeps such elements until the object is closed): the cursor then goes back
// to the top level.
void keep_object_cursor_in_tree(DicomState &state) {
    const ElementNode *root = state.main.object->root;
    for (const ElementNode *node = state.object_cursor; node && node != root; node = node->parent) {
        if (!node->parent || !in_list(node->parent, node)) {
            state.object_cursor = state.main.object->root;
            return;
        }
    }
}

// The level a search cursor stands at: the root, an entered item, or for a
// found element the level that holds it.
ElementNode *level_of(DicomObject *object, ElementNode *cursor) {
    if (!cursor || cursor == object->root) return object->root;
    if (cursor->group == kItemGroup && cursor->element == kItemElement) return cursor;
    return cursor->parent ? cursor->parent : object->root;
}

// The row number (argv[2]) and the up flag of an edit at the current row;
// the flag names the item or sequence above, which a top-level row lacks.
bool read_row_edit(const DicomCall &call, const char *flag_word, unsigned long &n, int16_t &up, int &status) {
    if (!read_row_number(call.argv[2], n))
        return status = call.fail({call.command(), " ", call.argv[1], ": \"", call.argv[2], "\" is no row number"}),
               false;
    if (!read_item_number(flag_word, up))
        return status = call.fail({call.command(), " ", call.argv[1], ": \"", flag_word, "\" is no flag"}), false;
    if (up != 0 && !call.state.current_row->in_item)
        return status = call.fail({call.command(), " ", call.argv[1],
                                   ": the current row lies at the module's top level, in no item"}),
               false;
    return true;
}

}  // namespace

int dicom_row_add(const DicomCall &call) {
    DicomState &state = call.state;
    int status = TCL_ERROR;
    unsigned long n = 0;
    int16_t up = 0;
    if (!read_row_edit(call, call.argv[5], n, up, status)) return status;
    std::string tag;
    if (!read_tag_text(call.argv[3], tag))
        return call.fail({call.command(), " upadd: ", quoted_word(call.argv[3]), " is no tag text"});
    std::string reason;
    const int16_t answer = row_add_element(state.app(), state.main.object, state.current_row, n, tag.c_str(),
                                           call.argv[4], up, &reason);
    if (answer == 5) return call.fail({call.command(), " upadd: ", reason});
    if (answer == 2)
        return call.fail({call.command(), " upadd: ", quoted_word(call.argv[4]), " is no value of ", call.argv[3],
                          reason.empty() ? "" : ": ", reason});
    if (answer == 4)
        return call.fail({call.command(), " upadd: ", call.argv[3], " is a sequence the item holds"});
    if (answer != 0)
        return call.fail({call.command(), " upadd: cannot set ", call.argv[3], " to ", quoted_word(call.argv[4]),
                          " at row ", call.argv[2]});
    keep_object_cursor_in_tree(state);
    return TCL_OK;
}

int dicom_row_delete(const DicomCall &call) {
    DicomState &state = call.state;
    int status = TCL_ERROR;
    unsigned long n = 0;
    int16_t up = 0;
    if (!read_row_edit(call, call.argv[3], n, up, status)) return status;
    std::string reason;
    const int16_t answer = row_delete_element(state.app(), state.main.object, state.current_row, n, up, &reason);
    if (answer == 4) return call.fail({call.command(), " updel: pixel data cannot be edited"});
    if (answer == 5) return call.fail({call.command(), " updel: ", reason});
    if (answer != 0)
        return call.fail({call.command(), " updel: nothing to delete at row ", call.argv[2]});
    keep_object_cursor_in_tree(state);
    return TCL_OK;
}

int dicom_row_append_item(const DicomCall &call) {
    DicomState &state = call.state;
    // The sequence row of the current row's list, and the item that holds it.
    const AbcRow *sequence = enclosing_sequence(state.current_row);
    if (!sequence)
        return call.fail({call.command(), " upappend: the current row lies at the module's top level, "
                          "in no sequence"});
    int status = TCL_ERROR;
    uint16_t group = 0, element = 0;
    if (!read_group_element(call, group, element, status) || !may_hold_items(call, group, element, status))
        return status;
    AbcRow *holder = enclosing_item(sequence);
    if (DEF_search(state.app(), state.main.object, holder, group, element, -1) != 0)
        return call.fail({call.command(), " upappend: cannot add an item to ", call.argv[2], " ", call.argv[3]});
    return TCL_OK;
}

int dicom_top_add(const DicomCall &call) {
    DicomState &state = call.state;
    std::string tag;
    if (!read_tag_text(call.argv[2], tag))
        return call.fail({call.command(), " risadd: ", quoted_word(call.argv[2]), " is no tag text"});
    ParsedElement parsed;
    const int16_t parsed_status =
        element_from_script_text(state.app(), state.main.object->root, tag.c_str(), call.argv[3], parsed);
    // What the object's element already shows is what the file holds: kept.
    if (parsed_status == 0 && parsed.unchanged) return TCL_OK;
    int status = TCL_ERROR;
    if (!may_add(call, parsed.element.group, parsed.element.element, status)) return status;
    if (parsed_status != 0)
        return call.fail({call.command(), " risadd: ", quoted_word(call.argv[3]), " is no value of ", call.argv[2],
                          parsed.problem.empty() ? "" : ": ", parsed.problem});
    if (is_pixel_data(parsed.element.group, parsed.element.element))
        return call.fail({call.command(), " risadd: pixel data cannot be edited"});
    // A sequence the object holds is never replaced: its items would go (a
    // sequence tag makes an empty sequence, any other value holds none).
    const ElementNode *held = level_element(state.main.object->root, parsed.element.group, parsed.element.element);
    if (is_sequence_element(held) || (held && parsed.element.vr == VR_SQ))
        return call.fail({call.command(), " risadd: ", call.argv[2], " is a sequence the object holds"});
    const std::string kept_vr = refusal_to_replace(held, parsed.element);
    if (!kept_vr.empty())
        return call.fail({call.command(), " risadd: ", quoted_word(call.argv[3]), " is no value of ", call.argv[2],
                          ": ", kept_vr});
    if (DEF_add(state.app(), state.main.object, nullptr, &parsed.element) != 0)
        return call.fail({call.command(), " risadd: cannot add ", call.argv[2]});
    keep_object_cursor_in_tree(state);
    return TCL_OK;
}

int dicom_top_delete(const DicomCall &call) {
    DicomState &state = call.state;
    int status = TCL_ERROR;
    uint16_t group = 0, element = 0;
    if (!read_group_element(call, group, element, status)) return status;
    if (is_pixel_data(group, element))
        return call.fail({call.command(), " risdel: pixel data cannot be edited"});
    const std::string refusal = refusal_to_delete(group, element);
    if (!refusal.empty()) return call.fail({call.command(), " risdel: ", refusal});
    DicomObject *object = state.main.object;
    ElementNode *cursor = nullptr;
    DE_search(state.app(), object, &cursor, 0xFFFF, 0xFFFF, 0);
    // Scripts delete "if present": an element the object lacks is already gone.
    if (DE_search(state.app(), object, &cursor, group, element, 0) != 0) return TCL_OK;
    // Deleted through the row that shows it, so the element is kept until
    // close for any row or cursor still pointing into it.
    AbcRow *row = nullptr;
    for (AbcModule *module = object->modules->modules; module && !row; module = module->next)
        for (AbcRow *at = module->rows; at && !row; at = at->next)
            if (at->node == cursor) row = at;
    if (!row || DEF_delete(state.app(), object, row) != 0)
        return call.fail({call.command(), " risdel: cannot delete ", call.argv[2], " ", call.argv[3]});
    keep_object_cursor_in_tree(state);
    return TCL_OK;
}

int dicom_walk_on_path(const DicomCall &call) {
    DicomState &state = call.state;
    int status = TCL_ERROR;
    uint16_t group = 0, element = 0;
    int16_t n = 0;
    if (!read_group_element(call, group, element, status)) return status;
    if (!read_item_number(call.argv[4], n))
        return call.fail({call.command(), " walk_on_path: \"", call.argv[4], "\" is no item number"});
    // Item -1 would add an item: that is additem's work, which keeps the rows in step.
    if (n < 0) return call.fail({call.command(), " walk_on_path: item numbers count from 0"});
    DicomObject *object = state.main.object;
    ElementNode *before = state.object_cursor;
    const bool found = DE_search(state.app(), object, &state.object_cursor, group, element, n) == 0;
    if (!found) {
        state.object_cursor = before;
        object->current = before;
    }
    set_number_result(call.interp, found ? 0 : 1);
    return TCL_OK;
}

int dicom_add_sequence(const DicomCall &call) {
    DicomState &state = call.state;
    std::string tag;
    if (!read_tag_text(call.argv[2], tag))
        return call.fail({call.command(), " addsq: ", quoted_word(call.argv[2]), " is no tag text"});
    ParsedElement parsed;
    if (element_from_text(state.app(), tag.c_str(), "", parsed) != 0)
        return call.fail({call.command(), " addsq: cannot make an element of ", call.argv[2]});
    const uint16_t group = parsed.element.group, element = parsed.element.element;
    int status = TCL_ERROR;
    if (!may_hold_items(call, group, element, status)) return status;
    DicomObject *object = state.main.object;
    ElementNode *level = level_of(object, state.object_cursor);
    if (level_holds(level, group, element))
        return call.fail({call.command(), " addsq: ", call.argv[2], " is already there"});
    object->current = level;
    if (DE_add(state.app(), object, &parsed.element) != 0)
        return call.fail({call.command(), " addsq: cannot add ", call.argv[2]});
    RebindABCDef(state.app(), object);
    return TCL_OK;
}

int dicom_add_item(const DicomCall &call) {
    DicomState &state = call.state;
    int status = TCL_ERROR;
    uint16_t group = 0, element = 0;
    if (!read_group_element(call, group, element, status) || !may_hold_items(call, group, element, status))
        return status;
    DicomObject *object = state.main.object;
    ElementNode *before = state.object_cursor;
    if (DE_search(state.app(), object, &state.object_cursor, group, element, -1) != 0) {
        state.object_cursor = before;
        object->current = before;
        return call.fail({call.command(), " additem: no sequence ", call.argv[2], " ", call.argv[3],
                          " where the search stands"});
    }
    RebindABCDef(state.app(), object);
    return TCL_OK;
}

}  // namespace scrivel
