// The dynamic section: once per energy window, one block per frame group
// (a phase of the acquisition).
#include "header_keys.h"
#include "section_keys.h"

namespace tarvik {
namespace {

// Goes to frame_tally with the classifier. The SPECT and gated SPECT sections use 3 to 7 for other
// groupings, so a new grouping needs a number of its own.
constexpr int RULE_PHASE = 1;

// Frames of frame group j in energy window i: that window, that phase and
// the selected detector.
const FrameTally &group_tally(const KeyContext &c, uint32_t i, uint32_t j) {
    const NmFrameIndex &index = c.index;
    const uint32_t frames =
        frames_with_entries(index, {&index.energy_window, &index.phase, &index.detector});
    // The classifier gives each frame its (window, phase) key, or nullopt to leave the frame out.
    // It dereferences entry(n) unchecked, so the frame limit must come from the same vectors that
    // it reads.
    return frame_tally(
        c, RULE_PHASE, frames,
        [&](uint32_t n) -> std::optional<TallyKey> {
            if (!index.detector.matches(n, index.selected_detector)) return std::nullopt;
            return TallyKey{*index.energy_window.entry(n), *index.phase.entry(n)};
        },
        {i, j});
}

// No count for window i gives an empty value, not "0".
std::string frame_groups(const KeyContext &c, uint32_t i, uint32_t) {
    std::optional<uint32_t> groups = window_count(c.counts.frame_groups, i);
    return groups ? decimal(*groups) : std::string();
}

std::string group_number(const KeyContext &, uint32_t, uint32_t j) { return decimal(j); }

// Uses the same tally as group_maximum, so the count and the maximum describe the same frames.
std::string images_in_group(const KeyContext &c, uint32_t i, uint32_t j) {
    return decimal(int64_t(group_tally(c, i, j).frames));
}

// A time of item j of the Phase Information Sequence, in seconds.
std::string phase_seconds(const KeyContext &c, uint32_t j, uint16_t element) {
    std::optional<std::string> text = element_text(c, {{0x0054, 0x0032, j}, {0x0018, element}});
    return text ? milliseconds_as_seconds(*text) : std::string();
}

// The energy window is ignored: group j has the same duration in each window, because the phase
// items are not split by window.
std::string image_duration(const KeyContext &c, uint32_t, uint32_t j) {
    return phase_seconds(c, j, 0x1242);
}

// Reads the element directly because phase_seconds fixes the element group at 0x0018, and this
// pause lies in group 0x0054.
std::string pause_between_images(const KeyContext &c, uint32_t, uint32_t j) {
    std::optional<std::string> text = element_text(c, {{0x0054, 0x0032, j}, {0x0054, 0x0038}});
    return text ? milliseconds_as_seconds(*text) : std::string();
}

std::string pause_between_groups(const KeyContext &c, uint32_t, uint32_t j) {
    std::optional<std::string> text = element_text(c, {{0x0054, 0x0032, j}, {0x0054, 0x0036}});
    return text ? milliseconds_as_seconds(*text) : std::string();
}

// Pixel Representation decides which maximum is meaningful: 16-bit samples 0005 and FFFF have
// maximum 5 when signed (FFFF is -1) and 65535 when unsigned. Without it the key stays empty and
// no tally is requested.
std::string group_maximum(const KeyContext &c, uint32_t i, uint32_t j) {
    SampleSign sign = pixel_representation(c);
    if (!sign.present) return std::string();
    const FrameTally &tally = group_tally(c, i, j);
    return decimal(sign.is_signed ? tally.max_signed : tally.max_unsigned);
}

}  // namespace

const HeaderKey DYNAMIC_GENERAL_KEYS[2] = {
    {"!DYNAMIC STUDY (general)", empty_value},
    {"!number of frame groups", frame_groups},
};

// The bound is explicit: a row too many fails to compile, but a row too few leaves a zeroed entry
// at the end.
const HeaderKey DYNAMIC_GROUP_KEYS[13] = {
    {"!Dynamic Study (each frame group)", empty_value},
    {"!frame group number", group_number},
    {"!matrix size[1]", columns_quiet_key},
    {"!matrix size[2]", rows_quiet_key},
    {"!number format", number_format_key},
    {"!number of bytes per pixel", bytes_per_pixel_key},
    {"scaling factor (mm/pixel)[1]", scaling_x_key},
    {"scaling factor (mm/pixel)[2]", scaling_y_key},
    {"!number of images this frame group", images_in_group},
    {"image duration (sec)", image_duration},
    {"pause between images (sec)", pause_between_images},
    {"pause between frame groups (sec)", pause_between_groups},
    {"!maximum pixel count in group", group_maximum},
};

}  // namespace tarvik
