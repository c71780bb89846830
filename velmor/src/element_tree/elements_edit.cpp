// Adding and removing elements: DO_addElement / DO_deleteElement at the top
// level, DE_add / DE_delete at the object's current search position. A node
// replaced or removed is retired (retire_node): kept while module tables may
// point at it.
//
// Values are copied. A (7FE0,0010) value that is a pixel data descriptor (its
// size word equals the value length) is copied as a descriptor, file name
// included; a descriptor whose pieces do not fit its size word is refused.
#include <cstdlib>
#include <cstring>

#include "object_state.h"
#include "pixel_source.h"
#include "tree.h"

using namespace velmor;

namespace {

bool is_pixel_tag(const DicomElement *element) {
    return element->group == 0x7FE0 && element->element == 0x0010;
}

// True when a (7FE0,0010) value claims to be a descriptor.
bool looks_like_descriptor(const DicomElement *element) {
    if (!element->value || element->length < PIXEL_DESCRIPTOR_HEAD_SIZE) return false;
    uint32_t size;
    std::memcpy(&size, element->value, sizeof size);
    return size == element->length;
}

bool set_descriptor_copy(ElementNode *node, const PixelDataDescriptor *descriptor, uint32_t length) {
    char *name = nullptr;
    if (descriptor->file_name) {
        name = strdup(descriptor->file_name);
        if (!name) return false;
    }
    if (!set_value_copy(node, descriptor, length)) {
        std::free(name);
        return false;
    }
    static_cast<PixelDataDescriptor *>(node->value)->file_name = name;
    node->flags |= NODE_PIXEL_DESCRIPTOR;
    return true;
}

// A new node holding a copy of the caller's element; null when the value is
// refused or memory runs out.
ElementNode *node_from(const DicomElement *element) {
    ElementNode *node = new_node(element->group, element->element);
    if (!node) return nullptr;
    node->vr = element->vr;
    if (element->length == VELMOR_UNDEFINED_LENGTH) {
        // An element of undefined length and no value is a new, empty
        // sequence; any other has no bytes that could be copied.
        if (element->value || element->vr != VR_SQ) {
            free_subtree(node);
            return nullptr;
        }
        node->length = VELMOR_UNDEFINED_LENGTH;
        node->flags |= NODE_UNDEFINED_LENGTH;
        return node;
    }
    bool ok;
    if (is_pixel_tag(element) && looks_like_descriptor(element)) {
        const auto *descriptor = static_cast<const PixelDataDescriptor *>(element->value);
        ok = descriptor_is_consistent(descriptor, element->length) &&
             set_descriptor_copy(node, descriptor, element->length);
    } else {
        ok = set_value_copy(node, element->value, element->length);
    }
    if (!ok) {
        free_subtree(node);
        return nullptr;
    }
    return node;
}

// The level the object's search position stands at: the root or an entered
// item, or the level holding the element found last.
ElementNode *current_level(DicomObject *object) {
    ElementNode *current = object->current ? object->current : object->root;
    if ((current->flags & NODE_ROOT) || is_item(current)) return current;
    return current->parent ? current->parent : object->root;
}

// Adds (or replaces) at a level, keeping the search position valid.
int16_t add_at(DicomObject *object, ElementNode *level, const DicomElement *element) {
    ElementNode *node = node_from(element);
    if (!node) return 1;
    ElementNode *old = find_child(level, element->group, element->element);
    if (old && object->current && is_within(object->current, old)) object->current = node;
    retire_node(object, insert_sorted(level, node));
    return 0;
}

int16_t delete_at(DicomObject *object, ElementNode *level, const DicomElement *element) {
    ElementNode *node = find_child(level, element->group, element->element);
    if (!node) return 1;
    if (object->current && is_within(object->current, node)) object->current = level;
    unlink_child(level, node);
    retire_node(object, node);
    return 0;
}

bool usable(const DicomObject *object, const DicomElement *element) {
    return object && object->root && element;
}

}  // namespace

extern "C" {

int16_t DO_addElement(AppData *, DicomObject *object, DicomElement *element) {
    if (!usable(object, element)) return 1;
    return add_at(object, object->root, element);
}

int16_t DO_deleteElement(AppData *, DicomObject *object, DicomElement *element) {
    if (!usable(object, element)) return 1;
    return delete_at(object, object->root, element);
}

int16_t DE_add(AppData *, DicomObject *object, DicomElement *element) {
    if (!usable(object, element)) return 1;
    return add_at(object, current_level(object), element);
}

int16_t DE_delete(AppData *, DicomObject *object, DicomElement *element) {
    if (!usable(object, element)) return 1;
    return delete_at(object, current_level(object), element);
}

}  // extern "C"
