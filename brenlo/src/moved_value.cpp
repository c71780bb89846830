/*
 * Re-tags a value by adding its bytes under the new tag, then deleting the old element.
 */
#include "moved_value.h"

namespace brenlo {

bool move_value(const Target &target, uint16_t from_group, uint16_t from_element, uint16_t to_group,
                uint16_t to_element) {
    const FoundValue from(target.object, from_group, from_element);
    if (!from.has_value()) return false;
    add_bytes(target, to_group, to_element, from.element().value, from.element().length);
    // Deleting comes last, so equal tags would lose the value.
    delete_element(target, from_group, from_element);
    return true;
}

}  // namespace brenlo
