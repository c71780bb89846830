// The converter's own records: what classification, the frame index and the
// frame counts hand to the header writer and the image data file writer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvik {

// Study types of a Nuclear Medicine object.
enum StudyType : int16_t {
    STUDY_UNKNOWN = 0,
    STUDY_STATIC = 1,
    STUDY_DYNAMIC = 2,
    STUDY_GATED = 3,
    STUDY_SPECT = 4,
    STUDY_GATED_SPECT = 5,
    STUDY_OTHER = 8,
};

enum TomoKind : int16_t { TOMO_NONE = 0, TOMO_ACQUIRED = 1, TOMO_RECONSTRUCTED = 2 };

struct StudyKind {
    int16_t study_type = STUDY_UNKNOWN;
    int16_t centre_of_rotation = 0;  // 1: acquired data corrected for the centre of rotation
    int16_t tomo_kind = TOMO_NONE;
};

// Maximum and total of one frame. The maximum holds a signed or unsigned
// sample as the pixel representation says; totals are 64-bit so that large
// frames never wrap.
struct FrameCounts {
    int32_t maximum = 0;
    int64_t total = 0;
};

// Per energy window i (entry i-1): how many images, frame groups, time
// windows and detector heads the header describes. An empty vector means the
// study type has no such count.
struct EnergyWindowCounts {
    uint32_t windows = 0;  // N, from Number of Energy Windows (default 1)
    std::vector<uint32_t> static_images;
    std::vector<uint32_t> frame_groups;
    std::vector<uint32_t> time_windows;
    std::vector<uint32_t> detector_heads;
};

// One per-frame index vector as copied from the object: entry n-1 for frame n.
// A frame beyond the vector's own length has no entry, as if the vector were
// missing.
struct IndexVector {
    bool present = false;
    std::vector<uint16_t> values;

    std::optional<uint32_t> entry(uint32_t frame) const {
        if (!present || frame == 0 || frame > values.size()) return std::nullopt;
        return values[frame - 1];
    }
    bool matches(uint32_t frame, uint32_t wanted) const {
        auto value = entry(frame);
        return value && *value == wanted;
    }
};

struct NmFrameIndex {
    int32_t frames = 0;  // F, from Number of Frames (0 when absent or unreadable)
    // Per-frame counts, entry n-1 for frame n; has_counts is false when the
    // counts pass did not run (no pixel data).
    bool has_counts = false;
    std::vector<FrameCounts> counts;
    uint16_t selected_detector = 1;

    IndexVector energy_window;  // (0054,0010)
    IndexVector detector;       // (0054,0020)
    IndexVector rotation;       // (0054,0050)
    IndexVector phase;          // (0054,0030)
    IndexVector rr_interval;    // (0054,0060)
    IndexVector time_slot;      // (0054,0070)
    IndexVector slice;          // (0054,0080)
    IndexVector angular_view;   // (0054,0090)
    IndexVector time_slice;     // (0054,0100)

    // Counts of frame n (1..F), or null when the counts pass did not run or
    // n is no frame. Frames that the pixel data does not hold count 0.
    const FrameCounts *counts_of(uint32_t frame) const {
        static const FrameCounts none;
        if (!has_counts || frame == 0 || frames <= 0 || frame > uint32_t(frames)) return nullptr;
        return frame <= counts.size() ? &counts[frame - 1] : &none;
    }
};

}  // namespace tarvik
