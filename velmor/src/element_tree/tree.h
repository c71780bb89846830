// Element trees: nodes of ElementNode, owned by the library.
//
// A node's value is a malloc'd block of `length` bytes followed by one zero
// byte (so text values can be read as C strings). The value of (7FE0,0010)
// holding a PixelDataDescriptor is marked with NODE_PIXEL_DESCRIPTOR; its
// file_name is malloc'd too and freed with it.
#pragma once

#include <cstdint>

#include "velmor.h"

namespace velmor {

enum NodeFlags : uint32_t {
    NODE_PIXEL_DESCRIPTOR = 1u << 0,  // value is a PixelDataDescriptor
    NODE_UNDEFINED_LENGTH = 1u << 1,  // sequence or item read with undefined length
    NODE_ROOT = 1u << 2,
    NODE_INDEXED = 1u << 3,  // its children have an index (find_child, nth_item)
    NODE_SUPERSEDED = 1u << 4,  // while reading: a later element of its tag replaces it
};

inline uint32_t tag_key(uint16_t group, uint16_t element) {
    return (uint32_t(group) << 16) | element;
}
inline uint32_t tag_key(const ElementNode *node) { return tag_key(node->group, node->element); }

constexpr uint16_t ITEM_GROUP = 0xFFFE;
constexpr uint16_t ITEM_ELEMENT = 0xE000;
constexpr uint16_t ITEM_DELIMITER = 0xE00D;
constexpr uint16_t SEQUENCE_DELIMITER = 0xE0DD;

inline bool is_item(const ElementNode *node) {
    return node->group == ITEM_GROUP && node->element == ITEM_ELEMENT;
}

// True when `node` is `ancestor` or lies below it.
inline bool is_within(const ElementNode *node, const ElementNode *ancestor) {
    for (; node; node = node->parent)
        if (node == ancestor) return true;
    return false;
}

// A zeroed node with the tag; null when memory runs out.
ElementNode *new_node(uint16_t group, uint16_t element);
// The root node of a new object.
ElementNode *new_root();

// Frees the node's value (and a pixel descriptor's file name).
void free_value(ElementNode *node);
// Frees the node, its value and all its children; not its siblings.
void free_subtree(ElementNode *node);

// Sets the node's value to a copy of `length` bytes (plus the zero byte).
// Returns false when memory runs out (the node keeps its old value).
bool set_value_copy(ElementNode *node, const void *bytes, uint32_t length);

// Appends `child` as the last child of `parent`; a wide level keeps (or
// gets) its index, so appending to it does not walk it.
void append_child(ElementNode *parent, ElementNode *child);
// Inserts `node` among the children of `parent` in tag order; a child with the
// same tag is replaced where it stands, also on a level that a file listed out
// of order. Returns the replaced child, unlinked but not freed (the caller
// decides when callers holding it are done with it), or null.
[[nodiscard]] ElementNode *insert_sorted(ElementNode *parent, ElementNode *node);
// Unlinks a child from its parent (the node itself is not freed).
void unlink_child(ElementNode *parent, ElementNode *child);
// The first child of `parent` with the tag, or null. A wide level gets an
// index of its children on the first lookup that walks past its first few
// nodes, so a level of hundreds of thousands of elements read once per energy
// window is not walked each time; every change of the level's children
// through this file keeps the index right or drops it (forget_index).
ElementNode *find_child(const ElementNode *parent, uint16_t group, uint16_t element);
// The n-th item (from 1) of a sequence node, or null; indexed like find_child.
ElementNode *nth_item(const ElementNode *sequence, int n);
// Drops the index of a level whose children change. Code that links or
// unlinks children itself (the reader) calls it.
void forget_index(const ElementNode *level);

// Sorts every level of the tree below `root` by tag (stable: equal tags keep
// their order). Items stay in their order.
void sort_tree(ElementNode *root);

// The pixel descriptor of a node, or null.
inline PixelDataDescriptor *pixel_descriptor(const ElementNode *node) {
    return (node && (node->flags & NODE_PIXEL_DESCRIPTOR))
               ? static_cast<PixelDataDescriptor *>(node->value)
               : nullptr;
}

}  // namespace velmor
