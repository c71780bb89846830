// Module tables of an object: the modules of its IOD, each with its attribute
// rows bound to the elements the object holds, sequences item by item, and a
// "P.R.I.V.A.T.E" module for the top-level elements no other row binds.
//
// Rows and modules keep their addresses until the tables are released: a
// rebind after an edit reuses each row that still stands for the same
// attribute, and rows no longer listed are only unlinked. Element nodes that
// an edit replaces or removes (DEF_* and DE_*/DO_* alike) are kept until
// release as well, so that no row or cursor of a caller points into freed
// memory; rows and edits reach only nodes still in the object's tree.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "module_table_data.h"
#include "element_tree/object_state.h"
#include "element_tree/tree.h"

using namespace velmor;

namespace {

// Rows in blocks: an object of many items has millions of rows, each a
// separate allocation otherwise. Rows never move, as callers keep pointers.
class RowArena {
public:
    AbcRow *make() {
        if (used_ == block_size_) {
            block_size_ = blocks_.empty() ? 64 : std::min<size_t>(block_size_ * 2, 16384);
            // Not zeroed here: a row is cleared when it is handed out, so
            // the unused end of a block costs no pages.
            blocks_.emplace_back(new AbcRow[block_size_]);
            used_ = 0;
        }
        AbcRow *row = &blocks_.back()[used_++];
        std::memset(row, 0, sizeof *row);
        return row;
    }

private:
    std::vector<std::unique_ptr<AbcRow[]>> blocks_;
    size_t block_size_ = 0;
    size_t used_ = 0;
};

}  // namespace

struct VelmorModuleTables {
    std::shared_ptr<const ModuleTableData> data;
    const IodTemplate *iod = nullptr;
    std::vector<const std::vector<AttributeTemplate> *> attributes;  // of each of the IOD's modules
    std::string class_name;
    AppData *app = nullptr;                           // of the last binding: for rows made later
    RowArena rows;                                    // every row ever made
    std::vector<std::unique_ptr<AbcModule>> modules;
    std::deque<std::string> texts;                    // names of rows without a template
    std::vector<ElementNode *> removed;               // nodes taken out of the tree
    AbcModule *private_module = nullptr;
};

namespace {

const char PRIVATE_KEY[] = "P.R.I.V.A.T.E";
constexpr uint32_t ITEM_KEY = 0xFFFEE000u;
const AttributeTemplate NO_TEMPLATE{};
const std::vector<AttributeTemplate> NO_ATTRIBUTES;

bool is_item_key(uint32_t key) { return key == ITEM_KEY; }

bool is_delimiter(const ElementNode *node) {
    return node->group == 0xFFFF || (node->group == ITEM_GROUP && node->element != ITEM_ELEMENT);
}

// The value of a top-level text element, blanks and NULs at its end cut.
std::string text_value(const ElementNode *root, uint16_t group, uint16_t element) {
    const ElementNode *node = find_child(root, group, element);
    if (!node || !node->value || pixel_descriptor(node)) return "";
    std::string text(static_cast<const char *>(node->value), node->length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

const IodTemplate *class_of(const ModuleTableData &data, const DicomObject *object) {
    std::string uid = text_value(object->root, 0x0008, 0x0016);
    if (uid.empty()) uid = text_value(object->root, 0x0002, 0x0002);
    const auto sop = data.sop_classes.find(uid);
    if (sop != data.sop_classes.end()) {
        const auto iod = data.iods.find(sop->second);
        if (iod != data.iods.end()) return &iod->second;
    }
    return &data.fallback;
}

class Binder {
public:
    Binder(AppData *app, VelmorModuleTables &state) : app_(app), state_(state) {}

    // Brings a list of rows in line with the templates and the level's
    // elements; `extras` adds a row for every element of the level that no
    // template row binds (inside items, and for the private module).
    void bind_list(AbcRow *&head, ElementNode *level, const std::vector<AttributeTemplate> &templates,
                   void *parent, int16_t in_item, bool extras, std::set<const ElementNode *> *bound) {
        std::vector<AbcRow *> old;
        for (AbcRow *row = head; row; row = row->next) old.push_back(row);
        size_t reuse = 0;
        std::vector<AbcRow *> rows;
        std::set<const ElementNode *> here;
        auto take = [&](const AttributeTemplate *pattern, uint32_t key, ElementNode *node) {
            AbcRow *row = nullptr;
            for (size_t i = reuse; i < old.size(); ++i) {
                if (old[i]->reserved0 == pattern && old[i]->tag == key) {
                    row = old[i];
                    reuse = i + 1;
                    break;
                }
            }
            if (!row) row = new_row(pattern, key);
            row->node = node;
            row->parent = parent;
            row->in_item = in_item;
            if (node) here.insert(node);
            rows.push_back(row);
            // The rows of a sequence the object lacks wait until a walk
            // enters it (ExpandABCRow); once made (or once the sequence was
            // held) they are kept up to date, as cursors may point into them.
            if ((node || row->child || is_expanded(row)) && is_sequence(*pattern, row))
                bind_items(row, *pattern);
            else row->child = nullptr;
        };
        for (const AttributeTemplate &pattern : templates) {
            bool any = false;
            if (level && pattern.tag.find('x') == std::string::npos) {
                // Looked up, not walked: a level may hold hundreds of thousands of elements.
                const uint32_t key = pattern.base_key();
                if (ElementNode *node = find_child(level, uint16_t(key >> 16), uint16_t(key))) {
                    take(&pattern, key, node);
                    any = true;
                }
            } else if (level) {
                // A repeating group: a row for each group held.
                for (ElementNode *node = level->child; node; node = node->next) {
                    if (is_delimiter(node) || !pattern.matches(tag_key(node))) continue;
                    take(&pattern, tag_key(node), node);
                    any = true;
                }
            }
            if (!any) take(&pattern, pattern.base_key(), nullptr);
        }
        if (extras && level) {
            for (ElementNode *node = level->child; node; node = node->next) {
                if (is_delimiter(node) || here.count(node) || (bound && bound->count(node))) continue;
                take(&NO_TEMPLATE, tag_key(node), node);
            }
        }
        if (bound) bound->insert(here.begin(), here.end());
        for (size_t i = 0; i < rows.size(); ++i) rows[i]->next = i + 1 < rows.size() ? rows[i + 1] : nullptr;
        head = rows.empty() ? nullptr : rows.front();
    }

    // Makes the rows under a sequence row the object lacks; false when the
    // row stands for no sequence.
    bool expand(AbcRow *sequence) {
        const auto *pattern = static_cast<const AttributeTemplate *>(sequence->reserved0);
        if (!pattern || !is_sequence(*pattern, sequence)) return false;
        sequence->reserved2 = sequence;  // expanded: rebinds keep its rows
        bind_items(sequence, *pattern);
        return true;
    }

    static bool is_expanded(const AbcRow *row) { return row->reserved2 != nullptr; }

private:
    AbcRow *new_row(const AttributeTemplate *pattern, uint32_t key) {
        AbcRow *row = state_.rows.make();
        row->tag = key;
        row->reserved0 = pattern;
        row->reserved1 = &state_;
        if (pattern != &NO_TEMPLATE) {
            row->name = pattern->name.c_str();
            std::strncpy(row->type, pattern->type.c_str(), sizeof row->type - 1);
            row->text = pattern->text.c_str();
        } else {
            row->name = dictionary_name(key);
            row->text = "";
        }
        return row;
    }

    const char *dictionary_name(uint32_t key) {
        if (is_item_key(key)) return "Item";
        int32_t vr = 0;
        const char *vr_text = nullptr, *name = nullptr;
        if (getVRandName(app_, key, &vr, &vr_text, &name) == 0 && name) {
            state_.texts.emplace_back(name);
        } else {
            state_.texts.emplace_back("Unknown");
        }
        return state_.texts.back().c_str();
    }

    bool is_sequence(const AttributeTemplate &pattern, const AbcRow *row) {
        if (!pattern.children.empty()) return true;
        if (row->node && row->node->child && is_item(row->node->child)) return true;
        int32_t vr = 0;
        return getVR(app_, row->tag, &vr) == 0 && vr == VR_SQ;
    }

    // One item row per item held, or one without element.
    void bind_items(AbcRow *sequence, const AttributeTemplate &pattern) {
        std::vector<ElementNode *> items;
        if (sequence->node)
            for (ElementNode *node = sequence->node->child; node; node = node->next)
                if (is_item(node)) items.push_back(node);
        if (items.empty()) items.push_back(nullptr);
        std::vector<AbcRow *> old;
        for (AbcRow *row = sequence->child; row; row = row->next) old.push_back(row);
        AbcRow *previous = nullptr;
        for (size_t i = 0; i < items.size(); ++i) {
            AbcRow *item = i < old.size() ? old[i] : new_row(&NO_TEMPLATE, ITEM_KEY);
            item->node = items[i];
            item->parent = sequence;
            item->in_item = sequence->in_item;
            item->next = nullptr;
            if (previous) previous->next = item;
            else sequence->child = item;
            previous = item;
            bind_list(item->child, items[i], pattern.children, item, 1, true, nullptr);
        }
    }

    AppData *app_;
    VelmorModuleTables &state_;
};

void bind_all(AppData *app, DicomObject *object) {
    VelmorModuleTables &state = *object->modules->state;
    state.app = app;
    Binder binder(app, state);
    std::set<const ElementNode *> bound;
    size_t index = 0;
    for (const std::vector<AttributeTemplate> *attributes : state.attributes) {
        AbcModule *module = state.modules[index++].get();
        binder.bind_list(module->rows, object->root, *attributes, module, 0, false, &bound);
    }
    binder.bind_list(state.private_module->rows, object->root, NO_ATTRIBUTES, state.private_module, 0, true,
                     &bound);
}

void release(DicomObject *object) {
    if (!object || !object->modules) return;
    VelmorModuleTables *state = object->modules->state;
    for (ElementNode *node : state->removed) free_subtree(node);
    delete state;
    delete object->modules;
    object->modules = nullptr;
}

// The element level an item row stands for, making the sequence and item
// when the object lacks them; the root for no row. Null when it cannot be.
ElementNode *item_level(DicomObject *object, AbcRow *item_row, int depth = 0) {
    if (!item_row) return object->root;
    // A row not rebound since its item was removed: the item is no longer the object's.
    if (item_row->node)
        return is_item(item_row->node) && is_within(item_row->node, object->root) ? item_row->node : nullptr;
    if (!is_item_key(item_row->tag) || depth > 64) return nullptr;
    auto *sequence_row = static_cast<AbcRow *>(item_row->parent);
    if (!sequence_row) return nullptr;
    if (!sequence_row->node) {
        ElementNode *level =
            item_level(object, sequence_row->in_item ? static_cast<AbcRow *>(sequence_row->parent) : nullptr,
                       depth + 1);
        if (!level) return nullptr;
        ElementNode *sequence = find_child(level, uint16_t(sequence_row->tag >> 16), uint16_t(sequence_row->tag));
        if (!sequence) {
            sequence = new_node(uint16_t(sequence_row->tag >> 16), uint16_t(sequence_row->tag));
            if (!sequence) return nullptr;
            sequence->vr = VR_SQ;
            sequence->length = VELMOR_UNDEFINED_LENGTH;
            sequence->flags |= NODE_UNDEFINED_LENGTH;
            retire_node(object, insert_sorted(level, sequence));
        }
        sequence_row->node = sequence;
    }
    ElementNode *item = new_node(ITEM_GROUP, ITEM_ELEMENT);
    if (!item) return nullptr;
    item->vr = VR_NONE;
    item->length = VELMOR_UNDEFINED_LENGTH;
    item->flags |= NODE_UNDEFINED_LENGTH;
    append_child(sequence_row->node, item);
    item_row->node = item;
    return item;
}

bool has_tables(const DicomObject *object) { return object && object->root && object->modules; }

// An element that replaces one read with an explicit VR keeps that VR,
// whatever its tag: the save then writes it as it wrote the element read.
// For a tag outside the dictionary nothing else could name the VR (UN would
// lose what the value is); for a tag of several VRs ("OB or OW", "US or OW")
// the save would otherwise choose from facts the level may lack, and an OW
// written as OB changes its bytes' order in a big-endian file. A sequence's
// VR does not pass to a value that holds no items.
void keep_read_vr(const ElementNode *old, ElementNode *added) {
    if (!old || !added || added == old || added->vr_text[0]) return;
    if (std::strncmp(old->vr_text, "SQ", sizeof old->vr_text) == 0) return;
    std::memcpy(added->vr_text, old->vr_text, sizeof added->vr_text);
}

// Binds the rows anew; false when memory ran out (the rows then still point
// only at nodes that are kept, old or new).
bool rebind(AppData *app, DicomObject *object) noexcept {
    try {
        bind_all(app, object);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// False when a module of the object's class cannot be expanded.
bool build_tables(DicomObject *object, const std::shared_ptr<const ModuleTableData> &data) {
    auto state = std::make_unique<VelmorModuleTables>();
    state->data = data;
    state->iod = class_of(*data, object);
    state->class_name = state->iod->name;
    for (const IodModule &entry : state->iod->modules) {
        const std::vector<AttributeTemplate> *attributes =
            entry.module ? data->attributes_of(*entry.module) : &NO_ATTRIBUTES;
        if (!attributes) return false;
        state->attributes.push_back(attributes);
        auto module = std::make_unique<AbcModule>();
        std::memset(module.get(), 0, sizeof(AbcModule));
        module->key = entry.module ? entry.module->table.c_str() : "";
        module->name = entry.name.c_str();
        if (!state->modules.empty()) state->modules.back()->next = module.get();
        state->modules.push_back(std::move(module));
    }
    auto private_module = std::make_unique<AbcModule>();
    std::memset(private_module.get(), 0, sizeof(AbcModule));
    private_module->key = PRIVATE_KEY;
    private_module->name = PRIVATE_KEY;
    state->private_module = private_module.get();
    if (!state->modules.empty()) state->modules.back()->next = private_module.get();
    state->modules.push_back(std::move(private_module));

    auto table = std::make_unique<AbcClass>();
    table->state = state.release();
    table->name = table->state->class_name.c_str();
    table->modules = table->state->modules.front().get();
    object->modules = table.release();
    return true;
}

}  // namespace

namespace velmor {

int16_t make_module_tables(AppData *app, DicomObject *object, const std::shared_ptr<const ModuleTableData> &data) {
    if (!object || !object->root || !data) return 1;
    release(object);
    try {
        if (!build_tables(object, data)) return 1;
    } catch (const std::exception &) {
        release(object);
        return 1;
    }
    if (!rebind(app, object)) {
        release(object);
        return 1;
    }
    return 0;
}

}  // namespace velmor

extern "C" {

int16_t InitUABCDef(AppData *app, DicomObject *object, int) {
    std::string reason;
    return make_module_tables(app, object, module_table_data(reason));
}

int16_t RebindABCDef(AppData *app, DicomObject *object) {
    if (!has_tables(object)) return 1;
    return rebind(app, object) ? 0 : 1;
}

int16_t DoneABCDef(DicomObject *object) {
    if (!object) return 1;
    release(object);
    return 0;
}

int16_t DEF_add(AppData *app, DicomObject *object, AbcRow *item_row, DicomElement *element) {
    if (!has_tables(object) || !element) return 1;
    // Pixel data are not edited through rows: their value is a descriptor.
    if (element->group == 0x7FE0 && element->element == 0x0010) return 1;
    ElementNode *level = item_level(object, item_row);
    if (!level) {
        RebindABCDef(app, object);
        return 1;
    }
    ElementNode *old = find_child(level, element->group, element->element);
    if (old) {
        if (is_within(object->current, old)) object->current = level;
        unlink_child(level, old);
        retire_node(object, old);
    }
    ElementNode *saved = object->current;
    object->current = level;
    const int16_t status = DE_add(app, object, element);
    object->current = saved ? saved : object->root;
    keep_read_vr(old, find_child(level, element->group, element->element));
    RebindABCDef(app, object);
    return status;
}

int16_t DEF_search(AppData *app, DicomObject *object, AbcRow *item_row, uint16_t group, uint16_t element,
                   int16_t item) {
    if (!has_tables(object)) return 1;
    ElementNode *level = item_level(object, item_row);
    if (!level) return 1;
    ElementNode *sequence = find_child(level, group, element);
    if (!sequence && item == -1) {
        sequence = new_node(group, element);
        if (!sequence) return 1;
        sequence->vr = VR_SQ;
        sequence->length = VELMOR_UNDEFINED_LENGTH;
        sequence->flags |= NODE_UNDEFINED_LENGTH;
        retire_node(object, insert_sorted(level, sequence));
    }
    int16_t status = 1;
    if (sequence) {
        ElementNode *cursor = sequence;
        status = DE_search(app, object, &cursor, group, element, item);
    }
    RebindABCDef(app, object);
    return status;
}

int16_t DEF_delete(AppData *app, DicomObject *object, AbcRow *row) {
    if (!has_tables(object) || !row || !row->node) return 1;
    ElementNode *node = row->node;
    ElementNode *parent = node->parent;
    if (!parent || (node->flags & NODE_ROOT) || !is_within(node, object->root)) return 1;
    if (is_within(object->current, node)) object->current = object->root;
    unlink_child(parent, node);
    retire_node(object, node);
    RebindABCDef(app, object);
    return 0;
}

int16_t ExpandABCRow(AbcRow *sequence_row) {
    if (!sequence_row || !sequence_row->reserved1) return 1;
    if (sequence_row->child) return 0;
    auto *state = static_cast<VelmorModuleTables *>(sequence_row->reserved1);
    try {
        Binder binder(state->app, *state);
        return binder.expand(sequence_row) ? 0 : 1;
    } catch (const std::exception &) {
        return 1;
    }
}

int16_t isSQEmpty(AbcRow *sequence_row) {
    if (!sequence_row || !sequence_row->node) return 1;
    for (const ElementNode *node = sequence_row->node->child; node; node = node->next)
        if (is_item(node)) return 0;
    return 1;
}

}  // extern "C"

namespace velmor {
// Called when an object is freed, so tables never outlive it.
void release_module_tables(DicomObject *object) { release(object); }

void retire_node(DicomObject *object, ElementNode *node) {
    if (!node) return;
    forget_record_offsets(object, node);
    if (!has_tables(object)) {
        free_subtree(node);
        return;
    }
    try {
        object->modules->state->removed.push_back(node);
    } catch (const std::bad_alloc &) {
        // Rows may point into it: losing the memory is the safe choice.
    }
}
}  // namespace velmor
