// The module-table definition file is read from a data directory a user may
// point anywhere (VELMOR_DEF_PATH): any text gives tables or a reason. Tables
// that parse are bound to a small object (the first SOP class they name,
// overlay groups, a private element, nested sequences), walked, edited
// through their rows and released.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "module_tables/module_table_data.h"
#include "element_tree/object_state.h"
#include "element_tree/tree.h"

namespace {

void add(DicomObject *object, uint16_t group, uint16_t element, int32_t vr, const std::string &value) {
    DicomElement made{};
    made.group = group;
    made.element = element;
    made.vr = vr;
    made.value = const_cast<char *>(value.data());
    made.length = uint32_t(value.size());
    DO_addElement(nullptr, object, &made);
}

// Enters item `item` of a sequence at the cursor's level (adding one for -1)
// and adds an element there.
void add_in_item(DicomObject *object, ElementNode **cursor, uint16_t group, uint16_t element, int16_t item,
                 uint16_t inner_group, uint16_t inner_element) {
    // The search also moves the object's current position, which is where DE_add puts the element;
    // when it fails, nothing is added.
    if (DE_search(nullptr, object, cursor, group, element, item) != 0) return;
    DicomElement made{};
    made.group = inner_group;
    made.element = inner_element;
    made.vr = VR_UI;
    made.value = const_cast<char *>("1.2.3.4");
    // Seven characters and the literal's closing NUL make the even length 8.
    made.length = 8;
    DE_add(nullptr, object, &made);
}

DicomObject *sample_object(const velmor::ModuleTableData &tables) {
    DicomObject *object = velmor::new_object();
    if (!object) return nullptr;
    // A class named by the tables themselves gives the binding something to match; tables without
    // any get "1.2.3".
    const std::string sop_class = tables.sop_classes.empty() ? "1.2.3" : tables.sop_classes.begin()->first;
    // Values are padded to even length: "1.2.3" has 5 characters and gets one NUL.
    add(object, 0x0008, 0x0016, VR_UI, sop_class + (sop_class.size() % 2 ? std::string(1, '\0') : ""));
    add(object, 0x0010, 0x0010, VR_PN, "Doe^Jane");
    add(object, 0x0009, 0x0010, VR_LO, "MAKER ");
    // The explicit length 2 keeps the zero byte, at which a plain literal would end; the bytes are
    // 64 in little-endian order.
    add(object, 0x6000, 0x0010, VR_US, std::string("\x40\x00", 2));
    add(object, 0x6002, 0x0010, VR_US, std::string("\x40\x00", 2));
    add(object, 0x0008, 0x1140, VR_SQ, "");
    add(object, 0x0040, 0xA730, VR_SQ, "");
    ElementNode *cursor = nullptr;
    DE_search(nullptr, object, &cursor, 0xFFFF, 0xFFFF, 0);
    add_in_item(object, &cursor, 0x0008, 0x1140, -1, 0x0008, 0x1155);
    // The call before left the cursor inside an item, so it is set back before the next top-level
    // sequence is entered.
    DE_search(nullptr, object, &cursor, 0xFFFF, 0xFFFF, 0);
    add_in_item(object, &cursor, 0x0040, 0xA730, -1, 0x0040, 0xA040);
    // Without a reset in between, this search starts inside the item just entered, which aims it
    // at a sequence nested there.
    add_in_item(object, &cursor, 0x0040, 0xA730, -1, 0x0008, 0x1199);
    return object;
}

// Returns a sum so that each read has a use, and notes the first item row and the first row inside
// an item that has an element. A row is looked at before its children. Both pointers must be null
// at the start, as a set one is kept.
size_t touch(const AbcRow *row, AbcRow **item_row, AbcRow **held_row) {
    size_t sum = 0;
    for (; row; row = row->next) {
        sum += std::strlen(row->name) + std::strlen(row->text) + std::strlen(row->type) + row->tag;
        if (row->node) sum += row->node->length;
        if (row->tag == 0xFFFEE000u && !*item_row) *item_row = const_cast<AbcRow *>(row);
        if (row->node && row->in_item && !*held_row) *held_row = const_cast<AbcRow *>(row);
        // The child is taken as it stands, without ExpandABCRow, so rows not made yet are not
        // walked.
        sum += touch(row->child, item_row, held_row);
    }
    return sum;
}

size_t touch_all(const DicomObject *object, AbcRow **item_row, AbcRow **held_row) {
    size_t sum = std::strlen(object->modules->name);
    for (const AbcModule *module = object->modules->modules; module; module = module->next)
        sum += std::strlen(module->key) + std::strlen(module->name) + touch(module->rows, item_row, held_row);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string reason;
    const auto tables = velmor::parse_module_tables(std::string(reinterpret_cast<const char *>(data), size), reason);
    if (!tables) {
        // Refused text must come with a reason; the trap turns a silent refusal into a crash that
        // the fuzzer reports.
        if (reason.empty()) __builtin_trap();
        return 0;
    }
    DicomObject *object = sample_object(*tables);
    if (!object) return 0;
    if (velmor::make_module_tables(nullptr, object, tables) == 0) {
        AbcRow *item_row = nullptr, *held_row = nullptr;
        // volatile keeps the compiler from dropping the walk, whose result is otherwise unused.
        volatile size_t sum = touch_all(object, &item_row, &held_row);
        DicomElement element{};
        element.group = 0x0008;
        element.element = 0x0100;
        element.vr = VR_SH;
        element.value = const_cast<char *>("T-1234");
        element.length = 6;
        // item_row is still null when the walk met no item row, and is passed on like that.
        DEF_add(nullptr, object, item_row, &element);
        // held_row was noted before the addition above; using it here relies on rows keeping their
        // addresses across edits.
        DEF_delete(nullptr, object, held_row);
        DEF_search(nullptr, object, nullptr, 0x0008, 0x1140, -1);
        // Cleared because the walk fills only null pointers, and the row just deleted should not
        // be carried on.
        item_row = held_row = nullptr;
        // The second walk reads the rows as the edits left them, so a broken link or stale text
        // shows up.
        sum = sum + touch_all(object, &item_row, &held_row);
        (void)sum;
    }
    // Runs whether or not the tables could be made.
    velmor::free_object(object);
    return 0;
}
