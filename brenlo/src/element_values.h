// Reading and adding elements of the DICOM object being built: the value
// operations every conversion and completion step shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velmor.h"

namespace brenlo {

// The object a conversion fills, with the application record its calls need.
struct Target {
    AppData *app;
    DicomObject *object;
};

// A value found with DO_searchForElement, released when it goes out of scope.
// The core hands out a buffer even for a present empty element, so "without
// value" means not found or length 0.
class FoundValue {
public:
    FoundValue(DicomObject *object, uint16_t group, uint16_t element);
    ~FoundValue();
    FoundValue(const FoundValue &) = delete;
    FoundValue &operator=(const FoundValue &) = delete;

    bool found() const { return found_; }
    bool has_value() const { return found_ && element_.value && element_.length > 0; }
    const DicomElement &element() const { return element_; }
    // The value as text, up to its first zero byte.
    std::string text() const;
    // The first 16-bit word; none when the value is shorter than 2 bytes.
    std::optional<uint16_t> first_u16() const;

private:
    DicomElement element_{};
    bool found_ = false;
};

bool is_absent(const Target &target, uint16_t group, uint16_t element);
bool is_without_value(const Target &target, uint16_t group, uint16_t element);

// A blank appended to a text of odd length.
std::string pad_even(std::string text);
// The text without trailing blanks and zero bytes.
std::string trim_trailing(std::string text);

// Adding replaces an element of the same tag. The value representation is
// the one the dictionary gives the tag.
void add_bytes(const Target &target, uint16_t group, uint16_t element, const void *bytes,
               uint32_t length);
void add_text(const Target &target, uint16_t group, uint16_t element, const std::string &text);
void add_empty(const Target &target, uint16_t group, uint16_t element);
void add_u16(const Target &target, uint16_t group, uint16_t element, uint16_t value);
void delete_element(const Target &target, uint16_t group, uint16_t element);

}  // namespace brenlo
