// Building the elements of an object from Interfile values.
#include "interfile_object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmor {

namespace {

// The longest value each text VR may hold.
size_t longest_text(int32_t vr) {
    switch (vr) {
    case VR_AE: case VR_CS: case VR_DS: case VR_SH: case VR_TM: return 16;
    case VR_AS: return 4;
    case VR_DA: return 8;
    case VR_IS: return 12;
    case VR_LO: case VR_PN: case VR_UI: return 64;
    case VR_ST: return 1024;
    case VR_LT: return 10240;
    default: return 65534;
    }
}

}  // namespace

// The lookup's result code is not checked: vr starts as VR_UNKNOWN, for which longest_text falls
// to its default.
int32_t ObjectBuilder::vr_of(uint16_t group, uint16_t element) {
    int32_t vr = VR_UNKNOWN;
    DOU_defXVRTypeByTags(app_, group, element, &vr);
    return vr;
}

// in_item_ decides where the element goes, so the calls to top(), item() and nested_item() before
// an add matter.
bool ObjectBuilder::add(DicomElement &element) {
    return (in_item_ ? DE_add(app_, object_, &element) : DO_addElement(app_, object_, &element)) == 0;
}

bool ObjectBuilder::text(uint16_t group, uint16_t element, const std::string &value) {
    DicomElement e{};
    e.group = group;
    e.element = element;
    e.vr = vr_of(group, element);
    // Each value of a multi-valued text has the VR's length limit.
    std::string text;
    const size_t longest = longest_text(e.vr);
    bool cut = false;
    // "<=" lets an empty value pass once and keeps an empty last value after a trailing backslash.
    // For "A\B" start runs 0, 2, 4: the parts are "A" and "B", and 4 is past the size of 3.
    for (size_t start = 0; start <= value.size();) {
        const size_t end = std::min(value.find('\\', start), value.size());
        std::string part = value.substr(start, end - start);
        if (part.size() > longest) {
            part.resize(longest);
            cut = true;
        }
        text += (start ? "\\" : "") + part;
        start = end + 1;
    }
    if (cut) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "(%04X,%04X)", group, element);
        log_message(log_, (source_ + ": the value \"" + value + "\" is longer than " + tag + " may hold (" +
                           std::to_string(longest) + " characters) and is cut")
                              .c_str(),
                    LOG_WARNING);
    }
    // The element points into the local text, which lives until add() has returned.
    e.value = text.empty() ? nullptr : const_cast<char *>(text.data());
    e.length = uint32_t(text.size());
    return add(e);
}

bool ObjectBuilder::us(uint16_t group, uint16_t element, const std::vector<uint16_t> &values) {
    return raw(group, element, VR_US, values.data(), uint32_t(values.size() * 2));
}

bool ObjectBuilder::tags(uint16_t group, uint16_t element, uint16_t tag_group,
                         const std::vector<uint16_t> &elements) {
    // Each tag takes two words, group first: group 0054 with elements 0010 and 0020 gives 0054
    // 0010 0054 0020, a length of 8 bytes.
    std::vector<uint16_t> words;
    for (uint16_t tag_element : elements) {
        words.push_back(tag_group);
        words.push_back(tag_element);
    }
    return raw(group, element, VR_AT, words.data(), uint32_t(words.size() * 2));
}

bool ObjectBuilder::raw(uint16_t group, uint16_t element, int32_t vr, const void *value, uint32_t length) {
    DicomElement e{};
    e.group = group;
    e.element = element;
    e.vr = vr;
    // An empty vector or zero length becomes a null value, so us() and tags() with no values add
    // an empty element.
    e.value = length ? const_cast<void *>(value) : nullptr;
    e.length = length;
    return add(e);
}

bool ObjectBuilder::sequence(uint16_t group, uint16_t element) {
    // Leaves any open item first, so the sequence is added at the top level; item() then makes its
    // items.
    top();
    DicomElement e{};
    e.group = group;
    e.element = element;
    e.vr = VR_SQ;
    return add(e);
}

void ObjectBuilder::top() {
    DE_search(app_, object_, &cursor_, 0xFFFF, 0xFFFF, 0);
    in_item_ = false;
}

bool ObjectBuilder::item(uint16_t group, uint16_t element) {
    top();
    // A new item is entered at once.
    if (DE_search(app_, object_, &cursor_, group, element, -1) != 0) return false;
    in_item_ = true;
    // Remembered because nested_item() moves cursor_ further down and has to come back to this
    // item.
    item_ = cursor_;
    return true;
}

// Needs a successful item() since the last top(). Repeated calls add sequences side by side in
// that top-level item, not one inside the other.
bool ObjectBuilder::nested_item(uint16_t group, uint16_t element) {
    if (!in_item_) return false;
    // The nested sequence goes into the current top-level item, then gets its item.
    cursor_ = item_;
    // add() passes no cursor, so the object's own position is set back along with cursor_; an
    // earlier nested_item() may have moved them.
    object_->current = item_;
    DicomElement e{};
    e.group = group;
    e.element = element;
    e.vr = VR_SQ;
    if (!add(e)) return false;
    if (DE_search(app_, object_, &cursor_, group, element, -1) != 0) return false;
    in_item_ = true;
    return true;
}

}  // namespace velmor
