// Completion of overlay groups 6000 to 60FF: each group from 6000 on, as long
// as the groups follow one another in the object, gets its rows, columns,
// type, origin and bits allocated when it lacks them.
#include "completion.h"

namespace brenlo {

namespace {

constexpr uint32_t kFirstOverlay = 0x6000;
constexpr uint32_t kLastOverlay = 0x60FF;

// The smallest group above `group` among the top-level elements; none is
// 0x10000. Read by tag each time: adding elements may move the tree's nodes.
uint32_t next_group_after(const DicomObject *object, uint32_t group) {
    uint32_t next = 0x10000;
    for (const ElementNode *node = object->root->child; node; node = node->next)
        if (node->group > group && node->group < next) next = node->group;
    return next;
}

bool group_present(const DicomObject *object, uint16_t group) {
    for (const ElementNode *node = object->root->child; node; node = node->next)
        if (node->group == group) return true;
    return false;
}

// The value of an image element, copied to the overlay (empty when it has none).
void copy_from_image(const Target &target, uint16_t image_element, uint16_t group, uint16_t element) {
    const FoundValue value(target.object, 0x0028, image_element);
    if (value.has_value())
        add_bytes(target, group, element, value.element().value, value.element().length);
    else
        add_empty(target, group, element);
}

// Adds what the group lacks; true when its bits allocated had to be added.
bool complete_overlay_group(const Target &target, uint16_t group) {
    if (is_without_value(target, group, 0x0010)) copy_from_image(target, 0x0010, group, 0x0010);
    if (is_without_value(target, group, 0x0011)) copy_from_image(target, 0x0011, group, 0x0011);
    if (is_without_value(target, group, 0x0040)) add_text(target, group, 0x0040, "R ");
    if (is_without_value(target, group, 0x0050)) {
        const uint16_t origin[2] = {1, 1};
        add_bytes(target, group, 0x0050, origin, sizeof origin);
    }
    if (!is_without_value(target, group, 0x0100)) return false;
    copy_from_image(target, 0x0100, group, 0x0100);
    return true;
}

}  // namespace

void complete_overlays(const Target &target) {
    if (!group_present(target.object, kFirstOverlay)) return;
    for (uint32_t group = kFirstOverlay; group <= kLastOverlay;
         group = next_group_after(target.object, group)) {
        // A group whose bits allocated had to be added is looked at once more;
        // the second pass finds everything in place.
        if (complete_overlay_group(target, uint16_t(group))) complete_overlay_group(target, uint16_t(group));
    }
}

}  // namespace brenlo
