// The gated SPECT section: once per energy window, a general block, one
// block per time window, then the detector-head blocks of the SPECT section.
#include "header_keys.h"
#include "section_keys.h"

namespace tarvik {
namespace {

constexpr int RULE_GATE_IMAGES = 6;   // images of one projection (or slice set) per gate
constexpr int RULE_GATE_FRAMES = 7;   // every frame of a gate

bool acquired(const KeyContext &c) { return c.kind.tomo_kind == TOMO_ACQUIRED; }

// Acquired: frames of energy window i, R-R interval j, the selected detector
// and angular view 1. Reconstructed: frames of R-R interval j and time slot 1.
const FrameTally &gate_images(const KeyContext &c, uint32_t i, uint32_t j) {
    const NmFrameIndex &index = c.index;
    if (acquired(c)) {
        const uint32_t frames = frames_with_entries(
            index, {&index.energy_window, &index.rr_interval, &index.detector, &index.angular_view});
        return frame_tally(
            c, RULE_GATE_IMAGES, frames,
            [&](uint32_t n) -> std::optional<TallyKey> {
                if (!index.detector.matches(n, index.selected_detector) ||
                    !index.angular_view.matches(n, 1))
                    return std::nullopt;
                return TallyKey{*index.energy_window.entry(n), *index.rr_interval.entry(n)};
            },
            {i, j});
    }
    const uint32_t frames = frames_with_entries(index, {&index.rr_interval, &index.time_slot});
    return frame_tally(
        c, RULE_GATE_IMAGES, frames,
        [&](uint32_t n) -> std::optional<TallyKey> {
            if (!index.time_slot.matches(n, 1)) return std::nullopt;
            return TallyKey{0, *index.rr_interval.entry(n)};
        },
        {0, j});
}

// Acquired: frames of energy window i, R-R interval j and the selected
// detector (every projection). Reconstructed: frames of R-R interval j.
const FrameTally &gate_frames(const KeyContext &c, uint32_t i, uint32_t j) {
    const NmFrameIndex &index = c.index;
    if (acquired(c)) return selected_detector_gate_tally(c, i, j);
    return frame_tally(
        c, RULE_GATE_FRAMES, frames_with_entries(index, {&index.rr_interval}),
        [&](uint32_t n) -> std::optional<TallyKey> {
            return TallyKey{0, *index.rr_interval.entry(n)};
        },
        {0, j});
}

std::string images_in_window(const KeyContext &c, uint32_t i, uint32_t j) {
    return decimal(int64_t(gate_images(c, i, j).frames));
}

std::string window_maximum(const KeyContext &c, uint32_t i, uint32_t j) {
    SampleSign sign = pixel_representation(c);
    if (!sign.present) return std::string();
    const FrameTally &tally = gate_frames(c, i, j);
    return decimal(sign.is_signed ? tally.max_signed : tally.max_unsigned);
}

// Which loop is outside: when the first two frames of the first gate (and,
// for acquired data, of detector 1 and rotation 1) share a time slot, the
// projections vary faster than the gates and gating is the outer level.
std::string nesting_outer_level(const KeyContext &c, uint32_t i, uint32_t) {
    const NmFrameIndex &index = c.index;
    uint32_t slots[2] = {0, 0};
    int taken = 0;
    const uint32_t frames =
        acquired(c) ? frames_with_entries(index, {&index.energy_window, &index.detector,
                                                  &index.rotation, &index.rr_interval})
                    : frames_with_entries(index, {&index.rr_interval});
    for (uint32_t n = 1; n <= frames && taken < 2; ++n) {
        const bool take = acquired(c)
                              ? index.energy_window.matches(n, i) && index.detector.matches(n, 1) &&
                                    index.rotation.matches(n, 1) && index.rr_interval.matches(n, 1)
                              : index.rr_interval.matches(n, 1);
        if (take) slots[taken++] = index.time_slot.entry(n).value_or(0);
    }
    return slots[0] == slots[1] ? "Gated" : "SPECT";
}

}  // namespace

const HeaderKey GATED_SPECT_GENERAL_KEYS[11] = {
    {"!GATED SPECT STUDY (general)", empty_value},
    {"!matrix size[1]", columns_key},
    {"!matrix size[2]", rows_key},
    {"!number format", number_format_key},
    {"!number of bytes per pixel", bytes_per_pixel_key},
    {"!Gated SPECT nesting outer level", nesting_outer_level},
    {"scaling factor (mm/pixel)[1]", scaling_x_key},
    {"scaling factor (mm/pixel)[2]", scaling_y_key},
    {"study duration (elapsed) sec", empty_value},
    {"number of cardiac cycles (observed)", empty_value},
    {"number of time windows", time_windows_key},
};

const HeaderKey GATED_SPECT_WINDOW_KEYS[12] = {
    {"!Gated Study (each time window)", empty_value},
    {"!time window number", time_window_number_key},
    {"!number of images in time window", images_in_window},
    {"image duration (sec)", frame_time_key},
    {"framing method", framing_method_key},
    {"time window lower limit (sec)", window_lower_limit_key},
    {"time window upper limit (sec)", window_upper_limit_key},
    {"% R-R cycles acquired this window", acquired_share_key},
    {"number of cardiac cycles (acquired)", cycles_acquired_key},
    {"study duration (acquired) sec", empty_value},
    {"maximum pixel count", window_maximum},
    {"R-R histogram", empty_value},
};

const HeaderKey GATED_SPECT_HEAD_COUNT_KEY[1] = {
    {"number of detector heads", detector_heads_key},
};

const HeaderKey GATED_SPECT_HEAD_KEYS[7] = {
    {"number of images/energy window", head_images_key},
    {"!process status", process_status_key},
    {"!number of projections", projections_key},
    {"!extent of rotation", extent_of_rotation_key},
    {"!time per projection (sec)", time_per_projection_key},
    {"patient orientation", empty_value},
    {"patient rotation", empty_value},
};

}  // namespace tarvik
