/*
 * Reads the frame count, the energy window count and the index vectors, then works out how many
 * header blocks each energy window gets. The vectors must be read before the counting, because
 * static_images and highest_marks_per_window look them up in the index. The caller sets
 * selected_detector beforehand: it is read here but not filled. Frame loops stop at
 * frames_covered, which is why they use index entries without testing them.
 */
#include "frame_index.h"

#include <algorithm>

namespace tarvik {
namespace {

constexpr uint16_t NM_GROUP = 0x0054;

// An absent element also empties the values, so an index used before keeps no old entries.
void read_vector(const NmObject &object, uint16_t element, IndexVector *vector) {
    auto value = object.find(NM_GROUP, element);
    vector->present = value.has_value();
    vector->values = value ? u16_values(*value) : std::vector<uint16_t>();
}

// An absent or unreadable count becomes 1, but a stored 0 stays 0 and makes
// highest_marks_per_window count nothing.
uint32_t count_element(const NmObject &object, uint16_t element) {
    auto value = object.find(NM_GROUP, element);
    if (!value) return 1;
    auto number = first_u16(*value);
    return number ? *number : 1;
}

// A negative number becomes 0, so the loops from 1 to F do not run.
int32_t number_of_frames(const NmObject &object) {
    auto value = object.find(0x0028, 0x0008);
    if (!value) return 0;
    auto number = scan_decimal(value_as_text(*value));
    return number ? std::max<int32_t>(*number, 0) : 0;
}

// Counts frames, unlike the other studies, which take the highest number seen. With the selected
// detector throughout, energy windows 1, 1, 2 over three frames give {2, 1}.
std::vector<uint32_t> static_images(const NmFrameIndex &index, uint32_t windows) {
    std::vector<uint32_t> images(windows, 0);
    uint32_t frames = frames_covered(index.frames, {&index.energy_window, &index.detector});
    for (uint32_t n = 1; n <= frames; ++n) {
        // The entry exists for every n in this loop because frames_covered stops at the shorter
        // vector.
        uint32_t window = *index.energy_window.entry(n);
        if (window >= 1 && window <= windows && index.detector.matches(n, index.selected_detector))
            ++images[window - 1];
    }
    return images;
}

}  // namespace

uint32_t frames_covered(int32_t frames, std::initializer_list<const IndexVector *> vectors) {
    if (frames <= 0) return 0;
    size_t covered = static_cast<uint32_t>(frames);
    // An absent vector counts as length 0, so nothing is covered. With F 10 and vectors of 8 and 6
    // entries the result is 6.
    for (const IndexVector *vector : vectors)
        covered = std::min(covered, vector->present ? vector->values.size() : size_t(0));
    return static_cast<uint32_t>(covered);
}

// Example with limit 3 and three windows: frames carry number 2 in window 1, number 1 in window 2,
// and numbers 3 and 5 in window 3. The 5 is over the limit, so the windows' own highest numbers
// are {2, 1, 3} and the accumulated result is {2, 2, 3}.
std::vector<uint32_t> highest_marks_per_window(const NmFrameIndex &index, uint32_t windows,
                                               const GroupCountRule &rule) {
    std::vector<uint32_t> result(windows, 0);
    // Answered before any vector is looked at, so a study without the numbered vector still gets
    // one block per window.
    if (rule.limit == 1) {
        std::fill(result.begin(), result.end(), 1u);
        return result;
    }
    if (rule.limit == 0 || windows == 0) return result;

    // Only the vectors that the rule reads may shorten the loop. Listing the energy window vector
    // when windows are not filtered would give 0 frames for objects that lack it.
    uint32_t frames = 0;
    if (rule.filter_window && rule.detector_filter)
        frames = frames_covered(index.frames,
                                {rule.numbered, &index.energy_window, rule.detector_filter});
    else if (rule.filter_window)
        frames = frames_covered(index.frames, {rule.numbered, &index.energy_window});
    else if (rule.detector_filter)
        frames = frames_covered(index.frames, {rule.numbered, rule.detector_filter});
    else
        frames = frames_covered(index.frames, {rule.numbered});

    // Highest number seen in each window itself, then accumulated in window
    // order: the marks of window i cover windows 1..i.
    std::vector<uint32_t> highest_in(windows, 0);
    uint32_t highest_anywhere = 0;
    for (uint32_t n = 1; n <= frames; ++n) {
        uint32_t number = *rule.numbered->entry(n);
        // Numbers beyond the limit are skipped and not clamped, so one stray entry cannot raise
        // the header's loop count.
        if (number < 1 || number > rule.limit) continue;
        if (rule.detector_filter && !rule.detector_filter->matches(n, rule.selected_detector))
            continue;
        if (rule.filter_window) {
            uint32_t window = *index.energy_window.entry(n);
            if (window < 1 || window > windows) continue;
            highest_in[window - 1] = std::max(highest_in[window - 1], number);
        } else {
            highest_anywhere = std::max(highest_anywhere, number);
        }
    }
    // One of the two sources is always zero. Without the window filter highest_in holds zeros and
    // every window gets highest_anywhere; with the filter the running value starts from 0.
    uint32_t running = highest_anywhere;
    for (uint32_t i = 0; i < windows; ++i) {
        running = std::max(running, highest_in[i]);
        result[i] = running;
    }
    return result;
}

int16_t collect_frame_index(const NmObject &object, const StudyKind &kind,
                            EnergyWindowCounts *counts, NmFrameIndex *index) {
    index->frames = number_of_frames(object);
    auto windows_value = object.find(NM_GROUP, 0x0011);
    if (windows_value) {
        auto number = first_u16(*windows_value);
        // A stored 0 is kept, and then no energy window is written at all.
        counts->windows = number ? *number : 1;
    } else {
        counts->windows = 1;
    }
    const uint32_t windows = counts->windows;
    const bool acquired = kind.tomo_kind == TOMO_ACQUIRED;
    const bool reconstructed = kind.tomo_kind == TOMO_RECONSTRUCTED;

    switch (kind.study_type) {
    case STUDY_STATIC:
        read_vector(object, 0x0010, &index->energy_window);
        read_vector(object, 0x0020, &index->detector);
        counts->static_images = static_images(*index, windows);
        break;
    case STUDY_DYNAMIC: {
        read_vector(object, 0x0010, &index->energy_window);
        read_vector(object, 0x0020, &index->detector);
        read_vector(object, 0x0030, &index->phase);
        read_vector(object, 0x0100, &index->time_slice);
        uint32_t phases = count_element(object, 0x0031);
        // The detector filter keeps this count in step with order_frames, which writes only the
        // selected detector's frames for dynamic studies. The gated case below does the same.
        counts->frame_groups = highest_marks_per_window(
            *index, windows,
            {&index->phase, phases, true, &index->detector, index->selected_detector});
        break;
    }
    case STUDY_GATED: {
        read_vector(object, 0x0010, &index->energy_window);
        read_vector(object, 0x0020, &index->detector);
        read_vector(object, 0x0060, &index->rr_interval);
        read_vector(object, 0x0070, &index->time_slot);
        uint32_t intervals = count_element(object, 0x0061);
        counts->time_windows = highest_marks_per_window(
            *index, windows,
            {&index->rr_interval, intervals, true, &index->detector, index->selected_detector});
        break;
    }
    case STUDY_SPECT:
        if (acquired) {
            read_vector(object, 0x0010, &index->energy_window);
            read_vector(object, 0x0020, &index->detector);
            read_vector(object, 0x0050, &index->rotation);
            read_vector(object, 0x0090, &index->angular_view);
            uint32_t detectors = count_element(object, 0x0021);
            // The detector vector is the one being numbered here, so there is no detector filter
            // and selected_detector plays no part.
            counts->detector_heads = highest_marks_per_window(
                *index, windows, {&index->detector, detectors, true, nullptr, 0});
        } else if (reconstructed) {
            read_vector(object, 0x0080, &index->slice);
            // No detector vector is read for reconstructed data, so each window simply gets one
            // head block.
            counts->detector_heads.assign(windows, 1);
        }
        break;
    case STUDY_GATED_SPECT:
        if (acquired) {
            read_vector(object, 0x0010, &index->energy_window);
            read_vector(object, 0x0020, &index->detector);
            read_vector(object, 0x0050, &index->rotation);
            read_vector(object, 0x0060, &index->rr_interval);
            read_vector(object, 0x0070, &index->time_slot);
            read_vector(object, 0x0090, &index->angular_view);
            uint32_t intervals = count_element(object, 0x0061);
            uint32_t detectors = count_element(object, 0x0021);
            // The two counts are taken separately because the header writes time windows and
            // detector heads as two loops in a row, not one inside the other.
            counts->time_windows = highest_marks_per_window(
                *index, windows, {&index->rr_interval, intervals, true, nullptr, 0});
            counts->detector_heads = highest_marks_per_window(
                *index, windows, {&index->detector, detectors, true, nullptr, 0});
        } else if (reconstructed) {
            read_vector(object, 0x0060, &index->rr_interval);
            read_vector(object, 0x0070, &index->time_slot);
            read_vector(object, 0x0080, &index->slice);
            uint32_t intervals = count_element(object, 0x0061);
            // These objects carry no energy window vector: every frame is
            // written once per energy window, so every window has the
            // R-R intervals of all frames.
            counts->time_windows = highest_marks_per_window(
                *index, windows, {&index->rr_interval, intervals, false, nullptr, 0});
            counts->detector_heads.assign(windows, 1);
        }
        break;
    // Other studies keep F and the window count only; their vectors and per-window counts stay as
    // the caller passed them.
    default:
        break;
    }
    return 0;
}

}  // namespace tarvik
