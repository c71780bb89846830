// Element tree nodes: creation, linking, ordering and release.
#include "tree.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>
#include <algorithm>

namespace velmor {

namespace {

// Levels up to this many nodes are walked; a lookup that walks past them
// builds the level's index.
constexpr int WALKED_WIDTH = 32;

// The index of one level: the first child of each tag, the items in order,
// and the last child, with whether the children stand in tag order, so that an
// element added after the last one (as a program building an object adds them)
// is appended without a walk of the level.
struct LevelIndex {
    std::unordered_map<uint32_t, ElementNode *> first_of_tag;
    std::vector<ElementNode *> items;
    ElementNode *last = nullptr;
    bool in_tag_order = true;
};

// Indexes by level node, for every object of the process (the library is
// single-threaded). A node carries NODE_INDEXED while it has an entry, so a
// level without one costs no lookup here. Never destroyed: objects may be
// freed while the process ends.
std::unordered_map<const ElementNode *, LevelIndex> &level_indexes() {
    static auto *indexes = new std::unordered_map<const ElementNode *, LevelIndex>();
    return *indexes;
}

// The level's index, built when missing; null when memory runs out (the
// caller walks the level instead).
const LevelIndex *index_of(const ElementNode *level) {
    try {
        auto &indexes = level_indexes();
        if (level->flags & NODE_INDEXED) return &indexes.at(level);
        LevelIndex index;
        for (ElementNode *node = level->child; node; node = node->next) {
            index.first_of_tag.emplace(tag_key(node), node);
            if (is_item(node)) index.items.push_back(node);
            if (index.last && tag_key(index.last) > tag_key(node)) index.in_tag_order = false;
            index.last = node;
        }
        LevelIndex &stored = indexes[level];
        stored = std::move(index);
        const_cast<ElementNode *>(level)->flags |= NODE_INDEXED;
        return &stored;
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The level's index when it has one; never builds one.
LevelIndex *existing_index(const ElementNode *level) {
    if (!(level->flags & NODE_INDEXED)) return nullptr;
    return &level_indexes().at(level);
}

// Keeps an indexed level's index right after `node` took its place among the
// children, new or in place of the first child of its tag: an insertion by
// tag order keeps an ordered level ordered. Items drop the index (it holds
// their order), as does running out of memory.
void note_inserted(ElementNode *level, ElementNode *node) {
    LevelIndex *index = existing_index(level);
    if (!index) return;
    if (is_item(node)) {
        forget_index(level);
        return;
    }
    try {
        index->first_of_tag[tag_key(node)] = node;
    } catch (const std::bad_alloc &) {
        forget_index(level);
        return;
    }
    if (!node->next) index->last = node;
}

// Appends `child` to an indexed level through its index, which it keeps;
// false when the level has no index (or memory runs out, which drops it).
bool append_indexed(ElementNode *parent, ElementNode *child) {
    LevelIndex *index = existing_index(parent);
    if (!index || !index->last) return false;
    try {
        index->first_of_tag.emplace(tag_key(child), child);
        if (is_item(child)) index->items.push_back(child);
    } catch (const std::bad_alloc &) {
        forget_index(parent);
        return false;
    }
    if (tag_key(index->last) > tag_key(child)) index->in_tag_order = false;
    index->last->next = child;
    index->last = child;
    return true;
}

}  // namespace

void forget_index(const ElementNode *level) {
    if (!level || !(level->flags & NODE_INDEXED)) return;
    level_indexes().erase(level);
    const_cast<ElementNode *>(level)->flags &= ~uint32_t(NODE_INDEXED);
}

ElementNode *new_node(uint16_t group, uint16_t element) {
    auto *node = static_cast<ElementNode *>(std::calloc(1, sizeof(ElementNode)));
    if (!node) return nullptr;
    node->group = group;
    node->element = element;
    node->vr = VR_UNKNOWN;
    return node;
}

ElementNode *new_root() {
    ElementNode *root = new_node(0, 0);
    if (root) root->flags |= NODE_ROOT;
    return root;
}

void free_value(ElementNode *node) {
    if (PixelDataDescriptor *descriptor = pixel_descriptor(node)) std::free(descriptor->file_name);
    std::free(node->value);
    node->value = nullptr;
    node->length = 0;
    node->flags &= ~uint32_t(NODE_PIXEL_DESCRIPTOR);
}

void free_subtree(ElementNode *node) {
    if (!node) return;
    forget_index(node);
    // Walk children iteratively along siblings; recursion only follows depth.
    ElementNode *child = node->child;
    while (child) {
        ElementNode *next = child->next;
        free_subtree(child);
        child = next;
    }
    free_value(node);
    std::free(node);
}

bool set_value_copy(ElementNode *node, const void *bytes, uint32_t length) {
    auto *copy = static_cast<uint8_t *>(std::malloc(size_t(length) + 1));
    if (!copy) return false;
    if (length && bytes) std::memcpy(copy, bytes, length);
    else if (length) std::memset(copy, 0, length);
    copy[length] = 0;
    free_value(node);
    node->value = copy;
    node->length = length;
    return true;
}

void append_child(ElementNode *parent, ElementNode *child) {
    child->parent = parent;
    child->next = nullptr;
    if (!parent->child) {
        forget_index(parent);
        parent->child = child;
        return;
    }
    ElementNode *last = parent->child;
    if (!(parent->flags & NODE_INDEXED)) {
        for (int walked = 0; last->next && walked < WALKED_WIDTH; ++walked) last = last->next;
        if (!last->next) {
            last->next = child;
            return;
        }
        // A wide level is indexed as a lookup would index it, so that items
        // appended one by one to a long sequence do not walk it each time.
        index_of(parent);
    }
    if (append_indexed(parent, child)) return;
    while (last->next) last = last->next;
    last->next = child;
}

ElementNode *insert_sorted(ElementNode *parent, ElementNode *node) {
    node->parent = parent;
    const uint32_t key = tag_key(node);
    LevelIndex *index = is_item(node) ? nullptr : existing_index(parent);
    // An element past the last one of an ordered, indexed level: appended.
    if (index && index->in_tag_order && index->last && tag_key(index->last) < key) {
        try {
            index->first_of_tag.emplace(key, node);
            node->next = nullptr;
            index->last->next = node;
            index->last = node;
            return nullptr;
        } catch (const std::bad_alloc &) {
            forget_index(parent);
            index = nullptr;
        }
    }
    ElementNode **link = &parent->child;
    // A file may list its elements out of order: an element of equal tag is
    // replaced where it stands, wherever that is, so no tag is ever doubled.
    // An index tells at once whether the level holds the tag.
    if (!index || index->first_of_tag.count(key))
        while (*link && tag_key(*link) != key) link = &(*link)->next;
    else
        link = nullptr;
    if (!link || !*link) {
        link = &parent->child;
        while (*link && tag_key(*link) < key) link = &(*link)->next;
    }
    if (*link && tag_key(*link) == key) {
        ElementNode *old = *link;
        node->next = old->next;
        *link = node;
        old->next = nullptr;
        old->parent = nullptr;
        note_inserted(parent, node);
        return old;
    }
    node->next = *link;
    *link = node;
    note_inserted(parent, node);
    return nullptr;
}

void unlink_child(ElementNode *parent, ElementNode *child) {
    forget_index(parent);
    for (ElementNode **link = &parent->child; *link; link = &(*link)->next) {
        if (*link == child) {
            *link = child->next;
            child->next = nullptr;
            child->parent = nullptr;
            return;
        }
    }
}

ElementNode *find_child(const ElementNode *parent, uint16_t group, uint16_t element) {
    if (!parent) return nullptr;
    const uint32_t key = tag_key(group, element);
    if (!(parent->flags & NODE_INDEXED)) {
        int walked = 0;
        ElementNode *node = parent->child;
        for (; node && walked < WALKED_WIDTH; node = node->next, ++walked)
            if (tag_key(node) == key) return node;
        if (!node) return nullptr;
    }
    if (const LevelIndex *index = index_of(parent)) {
        auto found = index->first_of_tag.find(key);
        return found == index->first_of_tag.end() ? nullptr : found->second;
    }
    for (ElementNode *node = parent->child; node; node = node->next)
        if (tag_key(node) == key) return node;
    return nullptr;
}

ElementNode *nth_item(const ElementNode *sequence, int n) {
    if (!sequence || n < 1) return nullptr;
    if (n <= WALKED_WIDTH && !(sequence->flags & NODE_INDEXED)) {
        int count = 0;
        for (ElementNode *node = sequence->child; node; node = node->next)
            if (is_item(node) && ++count == n) return node;
        return nullptr;
    }
    if (const LevelIndex *index = index_of(sequence))
        return size_t(n) <= index->items.size() ? index->items[size_t(n) - 1] : nullptr;
    int count = 0;
    for (ElementNode *node = sequence->child; node; node = node->next)
        if (is_item(node) && ++count == n) return node;
    return nullptr;
}

void sort_tree(ElementNode *root) {
    if (!root) return;
    forget_index(root);
    std::vector<ElementNode *> level;
    for (ElementNode *node = root->child; node; node = node->next) level.push_back(node);
    // Items of a sequence all share one tag, so a stable sort keeps their order.
    std::stable_sort(level.begin(), level.end(), [](const ElementNode *a, const ElementNode *b) {
        return tag_key(a) < tag_key(b);
    });
    ElementNode **link = &root->child;
    for (ElementNode *node : level) {
        *link = node;
        link = &node->next;
    }
    *link = nullptr;
    for (ElementNode *node : level) sort_tree(node);
}

}  // namespace velmor
