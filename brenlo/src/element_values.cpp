/*
 * Looks up, adds and deletes single elements of the DICOM object in a Target. Reads go through
 * FoundValue, which owns the buffer found and frees it on leaving scope. The add functions for
 * text, empty values and 16-bit words all end in add_bytes, which builds a temporary record and
 * hands it to the core.
 */
#include "element_values.h"

#include <cstring>

namespace brenlo {

FoundValue::FoundValue(DicomObject *object, uint16_t group, uint16_t element) {
    element_.group = group;
    element_.element = element;
    found_ = DO_searchForElement(object, &element_) == 0;
    // After a failed search the pointer is cleared, and the destructor, going by `found_`, frees
    // nothing.
    if (!found_) element_.value = nullptr;
}

FoundValue::~FoundValue() {
    if (found_) D_Free(&element_);
}

std::string FoundValue::text() const {
    if (!has_value()) return std::string();
    const char *bytes = static_cast<const char *>(element_.value);
    // The element's length bounds the search for a zero byte, as a value that fills its buffer has
    // none.
    return std::string(bytes, strnlen(bytes, element_.length));
}

std::optional<uint16_t> FoundValue::first_u16() const {
    if (!found_ || !element_.value || element_.length < 2) return std::nullopt;
    uint16_t value;
    // Copied bytewise, since the buffer need not be aligned for a 16-bit read; the word is taken
    // in the machine's byte order.
    std::memcpy(&value, element_.value, sizeof value);
    return value;
}

bool is_absent(const Target &target, uint16_t group, uint16_t element) {
    return !FoundValue(target.object, group, element).found();
}

bool is_without_value(const Target &target, uint16_t group, uint16_t element) {
    return !FoundValue(target.object, group, element).has_value();
}

std::string pad_even(std::string text) {
    // "1" becomes "1 ", while "12" and "" stay as they are.
    if (text.size() % 2) text += ' ';
    return text;
}

std::string trim_trailing(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

void add_bytes(const Target &target, uint16_t group, uint16_t element, const void *bytes,
               uint32_t length) {
    DicomElement record{};
    record.group = group;
    record.element = element;
    record.length = length;
    // The representation comes from the tag alone, so a caller cannot choose another.
    DOU_defXVRTypeByTags(target.app, group, element, &record.vr);
    // An empty element needs no buffer, so `bytes` may be null here.
    if (length == 0) {
        DO_addElement(target.app, target.object, &record);
        return;
    }
    if (D_Alloc(&record) != 0) return;
    std::memcpy(record.value, bytes, length);
    DO_addElement(target.app, target.object, &record);
    D_Free(&record);
}

void add_text(const Target &target, uint16_t group, uint16_t element, const std::string &text) {
    add_bytes(target, group, element, text.data(), uint32_t(text.size()));
}

void add_empty(const Target &target, uint16_t group, uint16_t element) {
    add_bytes(target, group, element, nullptr, 0);
}

void add_u16(const Target &target, uint16_t group, uint16_t element, uint16_t value) {
    add_bytes(target, group, element, &value, sizeof value);
}

void delete_element(const Target &target, uint16_t group, uint16_t element) {
    DicomElement record{};
    record.group = group;
    record.element = element;
    DO_deleteElement(target.app, target.object, &record);
}

}  // namespace brenlo
