// Finding elements: DO_searchForElement (top level, a copy for the caller)
// and DE_search (a cursor walking levels and items), and the caller's value
// buffers D_Alloc / D_Free.
#include <cstdlib>
#include <cstring>

#include "pixel_descriptor.h"
#include "tree.h"

using namespace velmor;

namespace {

// The level a cursor searches: the children of the root or of an entered
// item; for a found element, its siblings.
const ElementNode *level_of(const ElementNode *cursor) {
    if ((cursor->flags & NODE_ROOT) || is_item(cursor)) return cursor;
    return cursor->parent;
}

// Items go into sequences and into empty elements (a sequence just added
// with an empty value), never into an element that holds value bytes.
bool can_hold_items(const ElementNode *node) {
    if (pixel_descriptor(node)) return false;
    return !node->value || node->length == 0 || node->vr == VR_SQ ||
           std::strcmp(node->vr_text, "SQ") == 0;
}

// Appends an empty item of undefined length to a sequence; null when memory runs out.
ElementNode *append_item(ElementNode *sequence) {
    ElementNode *item = new_node(ITEM_GROUP, ITEM_ELEMENT);
    if (!item) return nullptr;
    item->vr = VR_NONE;
    item->length = VELMOR_UNDEFINED_LENGTH;
    item->flags |= NODE_UNDEFINED_LENGTH;
    append_child(sequence, item);
    return item;
}

}  // namespace

extern "C" {

int16_t DO_searchForElement(DicomObject *object, DicomElement *element) {
    if (!object || !element) return 1;
    const ElementNode *node = find_child(object->root, element->group, element->element);
    if (!node) return 1;
    if (const PixelDataDescriptor *descriptor = pixel_descriptor(node)) {
        PixelDataDescriptor *copy = copy_pixel_descriptor(descriptor);
        if (!copy) return 1;
        element->value = copy;
        element->length = copy->size;
        return 0;
    }
    // Sequences have no value bytes of their own: they give an empty value.
    const uint32_t length = node->value ? node->length : 0;
    auto *value = static_cast<uint8_t *>(std::malloc(size_t(length) + 1));
    if (!value) return 1;
    if (length) std::memcpy(value, node->value, length);
    value[length] = 0;
    element->value = value;
    element->length = length;
    return 0;
}

int16_t D_Alloc(DicomElement *element) {
    if (!element) return 1;
    element->value = std::calloc(size_t(element->length) + 1, 1);
    return element->value ? 0 : 1;
}

int16_t D_Free(DicomElement *element) {
    if (!element) return 1;
    std::free(element->value);
    element->value = nullptr;
    return 0;
}

int16_t DE_search(AppData *app, DicomObject *object, ElementNode **cursor, uint16_t group,
                  uint16_t element, int16_t item) {
    (void)app;
    if (!object || !cursor) return 1;
    if (group == 0xFFFF && element == 0xFFFF && item == 0) {
        *cursor = object->root;
        object->current = object->root;
        return 0;
    }
    ElementNode *found = nullptr;
    // A cursor left in what an edit took out of the tree finds nothing there.
    if (*cursor && is_within(*cursor, object->root)) {
        ElementNode *node = find_child(level_of(*cursor), group, element);
        if (node && item == 0) {
            found = node;
        } else if (node && item > 0) {
            found = nth_item(node, item);
        } else if (node && item == -1 && can_hold_items(node)) {
            // Adds an item to the sequence found and enters it.
            found = append_item(node);
        }
    }
    *cursor = found;
    object->current = found;
    return found ? 0 : 1;
}

}  // extern "C"
