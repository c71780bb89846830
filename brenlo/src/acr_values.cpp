/*
 * Looks tags up by a linear walk over the root's direct children, where the first of duplicate
 * tags wins, and builds on that typed readers that answer a missing or unfit element with an empty
 * result.
 */
#include "acr_values.h"

#include <cstring>

#include "element_values.h"

namespace brenlo {

const AcrElement *find_acr_element(const AcrObject *object, uint16_t group, uint16_t element) {
    if (!object || !object->root) return nullptr;
    for (const AcrNode *node = object->root->first_child; node; node = node->next)
        if (node->element.group == group && node->element.element == element) return &node->element;
    return nullptr;
}

std::optional<uint16_t> acr_u16(const AcrObject *object, uint16_t group, uint16_t element) {
    const AcrElement *found = find_acr_element(object, group, element);
    // The value of a pixel reference points to an AcrPixelRef, not to the element's own bytes, so
    // it must not be read as a number.
    if (!found || !found->value || found->length < 2 || found->pixel_reference) return std::nullopt;
    uint16_t value;
    std::memcpy(&value, found->value, sizeof value);
    return value;
}

std::string acr_text(const AcrObject *object, uint16_t group, uint16_t element) {
    const AcrElement *found = find_acr_element(object, group, element);
    if (!found || !found->value || found->pixel_reference) return std::string();
    const char *bytes = static_cast<const char *>(found->value);
    // strnlen keeps the scan within length when the value holds no zero byte.
    return trim_trailing(std::string(bytes, strnlen(bytes, found->length)));
}

AcrPixelRef *acr_pixel_reference(const AcrObject *object) {
    const AcrElement *found = find_acr_element(object, 0x7FE0, 0x0010);
    if (!found || !found->pixel_reference || !found->value) return nullptr;
    return static_cast<AcrPixelRef *>(found->value);
}

}  // namespace brenlo
