// Helpers shared by the object, reader, writer and text access sources.
#ifndef ACRNEMA_ACR_INTERNAL_H
#define ACRNEMA_ACR_INTERNAL_H

#include <cstdint>

#include "acrnema.h"

namespace acrnema {

constexpr uint16_t kItemGroup = 0xFFFE;
constexpr uint16_t kItem = 0xE000;
constexpr uint16_t kItemDelimitation = 0xE00D;
constexpr uint16_t kSequenceDelimitation = 0xE0DD;
constexpr uint16_t kPixelGroup = 0x7FE0;
constexpr uint16_t kPixelElement = 0x0010;

// The byte-order type the next save writes; set by reads and by acr_set_type.
int32_t &current_byte_order();

inline uint32_t tag_key(uint16_t group, uint16_t element) {
    return (uint32_t(group) << 16) | element;
}
inline uint32_t tag_key(const AcrElement &element) {
    return tag_key(element.group, element.element);
}
inline bool is_tag(const AcrNode *node, uint16_t group, uint16_t element) {
    return node && node->element.group == group && node->element.element == element;
}

// True when the element's value is a pixel reference that the reader made.
bool holds_pixel_reference(const AcrElement &element);

// A new node owning the given element (its value included).
AcrNode *make_node(const AcrElement &element);
// A copy of the element with a freshly allocated value; false without memory.
bool copy_element(const AcrElement &source, AcrElement &copy);
// Adds a node at the object's insertion point (takes ownership).
void append_node(AcrObject *object, AcrNode *node);
// Sorts the whole object, keeping its insertion node and cursor valid.
void sort_object(AcrObject *object);
// Unlinks a top-level or deeper node and releases it with its subtree.
void remove_node(AcrObject *object, AcrNode *node);

}  // namespace acrnema

#endif
