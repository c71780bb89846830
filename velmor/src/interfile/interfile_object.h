// Adding the elements of a new object: texts cut to their VR with a warning,
// binary values, empty type 2 elements and sequences with items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmor.h"

namespace velmor {

class ObjectBuilder {
public:
    ObjectBuilder(AppData *app, DicomObject *object, LogHandle log, std::string source)
        : app_(app), object_(object), log_(log), source_(std::move(source)) {}

    // A text value (empty: the element is present without a value).
    bool text(uint16_t group, uint16_t element, const std::string &value);
    bool us(uint16_t group, uint16_t element, const std::vector<uint16_t> &values);
    // Tags of group 0054 as an AT value.
    bool tags(uint16_t group, uint16_t element, uint16_t tag_group, const std::vector<uint16_t> &elements);
    // A value that is given whole (the pixel data descriptor).
    bool raw(uint16_t group, uint16_t element, int32_t vr, const void *value, uint32_t length);

    // Sequences: `sequence` adds an empty one at the top level; `item` adds an
    // item to it and makes that item the place where the next elements go
    // (with `nested`, to a sequence of the current item). `top` returns to the
    // top level.
    bool sequence(uint16_t group, uint16_t element);
    bool item(uint16_t group, uint16_t element);
    bool nested_item(uint16_t group, uint16_t element);
    void top();

private:
    bool add(DicomElement &element);
    int32_t vr_of(uint16_t group, uint16_t element);

    AppData *app_;
    DicomObject *object_;
    LogHandle log_;
    std::string source_;
    ElementNode *cursor_ = nullptr;
    bool in_item_ = false;
    // The current top-level item, to come back to after a nested one: kept,
    // not searched for by its number (an item number is 16 bits and signed,
    // and a sequence may hold 65535 items).
    ElementNode *item_ = nullptr;
};

}  // namespace velmor
