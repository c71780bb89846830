// The ACR-NEMA object: a tree of element nodes with doubly linked sibling
// lists. Top-level elements stand under a root node without element; sequence
// items and their contents one level down.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "acr_internal.h"

using namespace acrnema;

namespace {

// Every root knows its object, so that a sort started from any node can keep
// the object's insertion node and cursor pointing at live nodes.
std::unordered_map<const AcrNode *, AcrObject *> &objects_by_root() {
    // Built on the first call, so the map exists no matter which file first makes an object.
    static std::unordered_map<const AcrNode *, AcrObject *> objects;
    return objects;
}

// Climbs to the root and looks it up. A tree whose root is not registered, such as a node not yet
// linked, gives nullptr, and callers then skip the repair of object references.
AcrObject *object_of(AcrNode *node) {
    while (node && node->parent) node = node->parent;
    auto &objects = objects_by_root();
    const auto found = objects.find(node);
    return found == objects.end() ? nullptr : found->second;
}

bool is_item(const AcrNode *node) { return is_tag(node, kItemGroup, kItem); }
bool is_item_delimitation(const AcrNode *node) {
    return is_tag(node, kItemGroup, kItemDelimitation);
}
bool is_sequence_delimitation(const AcrNode *node) {
    return is_tag(node, kItemGroup, kSequenceDelimitation);
}

// Clearing the pointer lets the element be released again or its node deleted later without a
// second free. Tag and length stay as they are.
void release_element(AcrElement &element) {
    std::free(element.value);
    element.value = nullptr;
}

// Releases a node and everything below it without recursion (hostile files
// can nest items deeply). References of the object into the released nodes
// move to the fallback node.
void release_subtree(AcrNode *top, AcrObject *object, AcrNode *fallback) {
    // The links that lead to top are not touched: the caller must have unlinked it or must
    // overwrite those links afterwards. The fallback has to lie outside the released nodes, or the
    // object would point at freed memory.
    std::vector<AcrNode *> pending{top};
    while (!pending.empty()) {
        AcrNode *node = pending.back();
        pending.pop_back();
        // The children are queued before the node is deleted, because its child links are gone
        // afterwards.
        for (AcrNode *child = node->first_child; child; child = child->next)
            pending.push_back(child);
        if (object) {
            if (object->insert_at == node) object->insert_at = fallback;
            if (object->cursor == node) object->cursor = fallback;
        }
        release_element(node->element);
        delete node;
    }
}

// The node's old sibling links are overwritten without being followed, so it must not be linked
// anywhere else at this point.
void link_last_child(AcrNode *parent, AcrNode *node) {
    node->parent = parent;
    node->next = nullptr;
    node->previous = parent->last_child;
    if (parent->last_child)
        parent->last_child->next = node;
    else
        parent->first_child = node;
    parent->last_child = node;
}

void link_after(AcrNode *anchor, AcrNode *node) {
    AcrNode *parent = anchor->parent;
    node->parent = parent;
    node->previous = anchor;
    node->next = anchor->next;
    // With a following sibling the parent's last_child stays right; only a new last node changes
    // it. A node without parent has no such ends to update.
    if (anchor->next)
        anchor->next->previous = node;
    else if (parent)
        parent->last_child = node;
    anchor->next = node;
}

void link_before(AcrNode *anchor, AcrNode *node) {
    AcrNode *parent = anchor->parent;
    node->parent = parent;
    node->next = anchor;
    node->previous = anchor->previous;
    if (anchor->previous)
        anchor->previous->next = node;
    else if (parent)
        parent->first_child = node;
    anchor->previous = node;
}

// Closes the gap from both sides, moving the parent's first_child or last_child when the node
// stood at an end. The node keeps its parent pointer and its children; only the sibling links are
// cleared, once both sides have been read.
void unlink(AcrNode *node) {
    if (node->previous)
        node->previous->next = node->next;
    else if (node->parent)
        node->parent->first_child = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else if (node->parent)
        node->parent->last_child = node->previous;
    node->next = node->previous = nullptr;
}

// Where put and remove start: at the cursor, or behind it when it is an item
// marker; the level is that of the start.
struct LevelStart {
    AcrNode *node;    // may be null: the level is empty from here on
    AcrNode *parent;  // the level's parent
};

LevelStart level_start(AcrObject *object) {
    AcrNode *start = object->cursor ? object->cursor : object->root->first_child;
    // Without a cursor and without elements the level is the empty top level, so a put appends
    // below the root.
    if (!start) return {nullptr, object->root};
    AcrNode *parent = start->parent ? start->parent : object->root;
    // An item marker is a sibling in front of the item's elements, not their parent. Stepping past
    // it keeps the walk from comparing against the marker's high tag. The parent was taken before,
    // so it is known even if nothing follows.
    if (is_item(start)) start = start->next;
    return {start, parent};
}

// Returns the first node whose tag is not below the key, an item delimitation, or null at the end
// of the list. It relies on ascending tags: in a level with (0008,0060) and (0028,0010), the key
// of (0010,0010) stops at (0028,0010). The caller must still compare the tag, since a stop is not
// a match.
AcrNode *walk_to(AcrNode *node, uint32_t key) {
    while (node && tag_key(node->element) < key && !is_item_delimitation(node)) node = node->next;
    return node;
}

// Sorts one run of siblings (first to last inclusive) by tag; equal tags merge
// into the first node, which takes the element of the last one.
void sort_run(std::vector<AcrNode *> &run, AcrObject *object) {
    if (run.size() < 2) return;
    // The sort must be stable: the merge below takes the last of equal tags as the latest, which
    // holds only while they keep their order.
    std::stable_sort(run.begin(), run.end(), [](const AcrNode *a, const AcrNode *b) {
        return tag_key(a->element) < tag_key(b->element);
    });
    std::vector<AcrNode *> kept;
    kept.reserve(run.size());
    for (AcrNode *node : run) {
        // Equal tags are neighbours after the sort, so a look at the last kept node is enough. The
        // tags A1, B, A2 sort to A1, A2, B and leave two nodes: the A1 node, now holding the
        // element of A2, and B.
        if (kept.empty() || tag_key(kept.back()->element) != tag_key(node->element)) {
            kept.push_back(node);
            continue;
        }
        // The later element wins, at the place of the first.
        AcrNode *survivor = kept.back();
        release_element(survivor->element);
        // The value pointer changes its owner here; the reset of the node's element below leaves
        // it with one owner.
        survivor->element = node->element;
        node->element = AcrElement{};
        // The old children belonged to the overwritten element, so they go too. The next pointer
        // is saved first because the release deletes the child.
        for (AcrNode *child = survivor->first_child; child;) {
            AcrNode *next = child->next;
            release_subtree(child, object, survivor);
            child = next;
        }
        survivor->first_child = node->first_child;
        survivor->last_child = node->last_child;
        // The adopted children still name the node about to be deleted as their parent; climbing
        // to the root from them would read freed memory.
        for (AcrNode *child = survivor->first_child; child; child = child->next)
            child->parent = survivor;
        node->first_child = node->last_child = nullptr;
        if (object) {
            // The object may point at the duplicate itself, which release_subtree does not handle
            // here because the node is deleted directly.
            if (object->insert_at == node) object->insert_at = survivor;
            if (object->cursor == node) object->cursor = survivor;
        }
        delete node;
    }
    // The caller's list now holds just the surviving nodes. Their sibling links may still name
    // deleted ones until sort_level writes them anew.
    run.swap(kept);
}

// Works on a list of pointers and rewrites the links at the end, so that no half-sorted chain has
// to be followed.
void sort_level(AcrNode *parent, AcrObject *object) {
    std::vector<AcrNode *> children;
    for (AcrNode *child = parent->first_child; child; child = child->next) children.push_back(child);
    if (children.size() < 2) return;
    std::vector<AcrNode *> result;
    result.reserve(children.size());
    // The first child decides: an item marker there means that the children are the flat contents
    // of a sequence, otherwise they form a single run.
    if (!is_item(children.front())) {
        sort_run(children, object);
        result = children;
    } else {
        // A sequence: each item's elements are sorted among themselves, never
        // past the item markers and delimitations; nothing after the sequence
        // delimitation moves.
        std::vector<AcrNode *> run;
        run.reserve(children.size());
        bool ended = false;
        for (AcrNode *child : children) {
            const bool marker = child->element.group == kItemGroup &&
                                (is_item(child) || is_item_delimitation(child) ||
                                 is_sequence_delimitation(child));
            // A marker closes the run collected so far and then takes its own place behind it.
            // Item, (0010,0010), (0008,0060), delimitation becomes item, (0008,0060), (0010,0010),
            // delimitation. Equal tags in different items land in different runs and are therefore
            // not merged.
            if (ended || marker) {
                sort_run(run, object);
                result.insert(result.end(), run.begin(), run.end());
                run.clear();
                result.push_back(child);
                if (is_sequence_delimitation(child)) ended = true;
            } else {
                run.push_back(child);
            }
        }
        // The last item may have no delimitation after it, so its elements are still waiting in
        // the run.
        sort_run(run, object);
        result.insert(result.end(), run.begin(), run.end());
    }
    // Rebuilds the whole chain from the result, which also drops merged nodes from it. Parent
    // pointers need no change, as nodes stay on their level.
    AcrNode *previous = nullptr;
    for (AcrNode *node : result) {
        node->previous = previous;
        node->next = nullptr;
        if (previous) previous->next = node;
        previous = node;
    }
    // The result cannot be empty: there were at least two children, and a merge keeps one node for
    // each tag.
    parent->first_child = result.front();
    parent->last_child = result.back();
}

void sort_tree(AcrNode *top, AcrObject *object) {
    // Levels below first: collect the nodes that have children, then sort
    // their child lists from the deepest up.
    std::vector<AcrNode *> parents;
    std::vector<AcrNode *> pending{top};
    while (!pending.empty()) {
        AcrNode *node = pending.back();
        pending.pop_back();
        if (!node->first_child) continue;
        // A node is listed before its descendants, so the reverse walk below meets them first.
        // This order matters: sorting a level can delete duplicates with all their children, and a
        // deleted node must not still be waiting in the list.
        parents.push_back(node);
        for (AcrNode *child = node->first_child; child; child = child->next)
            pending.push_back(child);
    }
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) sort_level(*it, object);
}

}  // namespace

namespace acrnema {

// The flag alone is not enough. The value must also be present and have exactly the size of a
// reference before it may be read as one.
bool holds_pixel_reference(const AcrElement &element) {
    return element.pixel_reference && element.value && element.length == sizeof(AcrPixelRef);
}

// Takes over the value pointer without copying the bytes. If the allocation throws, the value
// still belongs to the caller, who has to free it.
AcrNode *make_node(const AcrElement &element) {
    AcrNode *node = new AcrNode{};
    node->element = element;
    return node;
}

// Makes a copy with a value buffer of its own. On failure the copy's value is null, so the caller
// has nothing to free.
bool copy_element(const AcrElement &source, AcrElement &copy) {
    copy = source;
    copy.value = nullptr;
    copy.pixel_reference = holds_pixel_reference(source) ? 1 : 0;
    // Empty and undefined lengths are kept as they are, without a value; acr_value_alloc would
    // return null for them, which would look like a lack of memory.
    if (source.length == 0 || source.length == 0xFFFFFFFFu) return true;
    // This may raise the length in the copy, not in the source: a source of 5 bytes gets a buffer
    // of 6, of which 5 are copied.
    void *value = acr_value_alloc(&copy);
    if (!value) return false;
    // Only the source's own bytes: an odd value keeps the fill in its pad byte.
    if (source.value) std::memcpy(value, source.value, source.length);
    copy.value = value;
    if (copy.pixel_reference) {
        auto *reference = static_cast<AcrPixelRef *>(value);
        // Forces an end into the file name, so that it can be read as a C string whatever the
        // source held.
        reference->file[ACR_PIXEL_FILE_SIZE - 1] = '\0';
    }
    return true;
}

// Takes ownership of the node and places it by the insertion node, which stands for the last place
// in file order. A sequence element gets its item markers as children, while an item's elements
// follow their marker as siblings.
void append_node(AcrObject *object, AcrNode *node) {
    AcrNode *root = object->root;
    AcrNode *at = object->insert_at ? object->insert_at : root;
    if (is_item(node)) {
        link_last_child(at, node);
        object->insert_at = node;
    } else if (is_item_delimitation(node)) {
        if (at == root || at->parent == root) {
            // No enclosing item: at the top level the delimitation closes
            // nothing and is taken as absent.
            release_subtree(node, nullptr, nullptr);
            return;
        }
        link_after(at, node);
        // Back to the element that holds the items: a further item becomes its child, and an
        // ordinary element its next sibling.
        object->insert_at = at->parent ? at->parent : root;
    } else if (is_sequence_delimitation(node)) {
        // The insertion node stays on the sequence element, so the next ordinary element follows
        // the sequence instead of entering it.
        link_last_child(at, node);
    } else if (at == root) {
        link_last_child(root, node);
        object->insert_at = node;
    } else {
        link_after(at, node);
        object->insert_at = node;
    }
}

void sort_object(AcrObject *object) {
    if (object && object->root) sort_tree(object->root, object);
}

void remove_node(AcrObject *object, AcrNode *node) {
    // Chosen before the unlinking, which clears the previous pointer.
    AcrNode *fallback = node->previous ? node->previous : node->parent;
    if (!fallback) fallback = object->root;
    unlink(node);
    release_subtree(node, object, fallback);
}

}  // namespace acrnema

extern "C" int16_t acr_object_new(AcrObject **object) {
    if (!object) return 1;
    // An object already held is freed first, so the pointer must be null or valid on entry, not
    // uninitialised.
    acr_object_free(object);
    try {
        auto *created = new AcrObject{};
        created->root = new AcrNode{};
        created->insert_at = created->root;
        created->cursor = nullptr;
        objects_by_root()[created->root] = created;
        *object = created;
    } catch (...) {
        return 1;
    }
    return 0;
}

extern "C" int16_t acr_object_free(AcrObject **object) {
    if (!object || !*object) return 0;
    AcrObject *gone = *object;
    // The entry goes before the memory does; otherwise a later root at the same address could be
    // found with a dead object.
    objects_by_root().erase(gone->root);
    if (gone->root) release_subtree(gone->root, nullptr, nullptr);
    delete gone;
    *object = nullptr;
    return 0;
}

// Empties the node but leaves it linked in its tree, with its tag. Object references to its
// children move to the node itself.
extern "C" void acr_release_node(AcrNode *node) {
    if (!node) return;
    AcrObject *object = object_of(node);
    for (AcrNode *child = node->first_child; child;) {
        AcrNode *next = child->next;
        release_subtree(child, object, node);
        child = next;
    }
    node->first_child = node->last_child = nullptr;
    release_element(node->element);
}

extern "C" void *acr_value_alloc(AcrElement *element) {
    if (!element || element->length == 0 || element->length == 0xFFFFFFFFu) return nullptr;
    // The caller's length is changed to the even size, for example 7 to 8. The undefined length
    // was refused above, so adding one cannot wrap to zero.
    if (element->length & 1u) element->length += 1;
    void *value = std::malloc(element->length);
    if (!value) return nullptr;
    // Texts are padded with spaces; binary and unknown values start zeroed.
    const bool text = element->vr == ACR_VR_AT || element->vr == ACR_VR_AN;
    std::memset(value, text ? ' ' : 0, element->length);
    return value;
}

extern "C" int16_t acr_object_append(AcrObject *object, const AcrElement *element) {
    if (!object || !element) return 1;
    AcrElement copy;
    if (!copy_element(*element, copy)) return 1;
    try {
        append_node(object, make_node(copy));
    } catch (...) {
        std::free(copy.value);
        return 1;
    }
    return 0;
}

// Looks through the top level only and returns the first match as a copy, whose value the caller
// must free. If the copy fails, the result is the same as for a missing tag.
extern "C" int16_t acr_object_get(AcrObject *object, AcrElement *element) {
    if (!element) return 1;
    if (object) {
        const uint32_t key = tag_key(*element);
        for (AcrNode *node = object->root->first_child; node; node = node->next) {
            if (tag_key(node->element) != key) continue;
            AcrElement copy;
            if (!copy_element(node->element, copy)) break;
            *element = copy;
            return 0;
        }
    }
    element->value = nullptr;
    return 1;
}

extern "C" int16_t acr_object_seek(AcrObject *object, AcrNode **node, uint16_t group,
                                   uint16_t element) {
    if (!object || !node) return 1;
    // This tag pair rewinds to the first top-level node. It succeeds on an empty object too, with
    // a null node.
    if (group == 0xFFFF && element == 0xFFFF) {
        *node = object->root->first_child;
        object->cursor = *node;
        return 0;
    }
    for (AcrNode *at = *node; at; at = at->next) {
        // The search starts at the given node itself and does not leave the item: at its
        // delimitation it fails with the caller's node unchanged, whereas the end of the list sets
        // it to null. Neither failure moves the cursor.
        if (is_item_delimitation(at) && !(group == kItemGroup && element == kItemDelimitation))
            return 1;
        if (at->element.group == group && at->element.element == element) {
            *node = at;
            object->cursor = at;
            return 0;
        }
    }
    *node = nullptr;
    return 1;
}

extern "C" int16_t acr_object_put(AcrObject *object, const AcrElement *element) {
    if (!object || !element) return 1;
    AcrElement copy;
    if (!copy_element(*element, copy)) return 1;
    AcrNode *node = nullptr;
    try {
        node = make_node(copy);
    } catch (...) {
        std::free(copy.value);
        return 1;
    }
    const LevelStart start = level_start(object);
    // The node was made first, so from here on no allocation can fail and the tree is changed in
    // one go.
    AcrNode *stop = walk_to(start.node, tag_key(copy));
    if (stop && tag_key(stop->element) == tag_key(copy)) {
        // Replaced in place, value included; children stay.
        release_element(stop->element);
        stop->element = copy;
        // The value now belongs to the node in the tree.
        node->element = AcrElement{};
        delete node;
    } else if (stop) {
        link_before(stop, node);
    } else {
        // Nothing at or above the tag was found, so the node ends the level that the search
        // started in, which may be empty.
        link_last_child(start.parent, node);
    }
    return 0;
}

extern "C" int16_t acr_object_remove(AcrObject *object, const AcrElement *element) {
    if (!object || !element) return 1;
    const LevelStart start = level_start(object);
    AcrNode *found = walk_to(start.node, tag_key(*element));
    if (!found || tag_key(found->element) != tag_key(*element)) return 1;
    // Read before the node is deleted. The cursor then goes to the following node; after the last
    // one it is null, and the next put or remove starts at the first top-level element.
    AcrNode *after = found->next;
    remove_node(object, found);
    object->cursor = after;
    return 0;
}

// Sorts what lies below the node; the node itself and its siblings keep their places.
extern "C" void acr_sort(AcrNode *node) {
    if (!node) return;
    try {
        sort_tree(node, object_of(node));
    } catch (...) {
        // Out of memory for the work lists: the tree stays as it was.
    }
}
