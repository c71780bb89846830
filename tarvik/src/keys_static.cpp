// The static section: once per energy window, one block per image of the
// selected detector.
#include <cstdio>

#include "header_keys.h"
#include "nm_object.h"
#include "section_keys.h"

namespace tarvik {
namespace {

// The static images of every energy window; image j of window i is the
// j-th frame of window i.
const StaticImages &static_images(const KeyContext &c) {
    // The cache sits in the context, so a whole run of key functions shares one scan of the
    // frames. It is filled on first use and returned as it stands afterwards, so the index and the
    // counts must be complete before the first static key is asked for.
    StaticImages &images = c.static_images;
    if (images.filled) return images;
    const NmFrameIndex &index = c.index;
    const uint32_t windows = c.counts.windows;
    images.frames_by_window.assign(windows, {});
    // Both vectors are named because the loop needs an entry from each; the energy window entry is
    // dereferenced without a check of its own.
    const uint32_t frames = frames_with_entries(index, {&index.energy_window, &index.detector});
    for (uint32_t n = 1; n <= frames; ++n) {
        const uint32_t window = *index.energy_window.entry(n);
        // Frames are pushed in ascending order, which fixes what image j means. With windows
        // 1,1,2,2, detectors 1,2,1,2 and detector 1 selected, window 1 gets frame 1 and window 2
        // gets frame 3. Window numbers outside 1..N are skipped, since they would index past the
        // lists.
        if (window >= 1 && window <= windows && index.detector.matches(n, index.selected_detector))
            images.frames_by_window[window - 1].push_back(n);
    }
    images.images_before.assign(windows, 0);
    uint64_t before = 0;
    for (uint32_t w = 1; w <= windows; ++w) {
        // Sums the described image counts, not the frames found above; a window without a count
        // adds nothing. Counts of 3, 2 and 4 give 0, 3 and 5.
        images.images_before[w - 1] = before;
        before += window_count(c.counts.static_images, w).value_or(0);
    }
    // Set last, so a fill cut short by an exception is redone from the start by the next call.
    images.filled = true;
    return images;
}

std::optional<uint32_t> matching_frame(const KeyContext &c, uint32_t i, uint32_t j) {
    const StaticImages &images = static_images(c);
    // Both i and j count from 1, so 0 is refused before the subtraction; a described image without
    // a frame also ends here.
    if (i == 0 || i > images.frames_by_window.size()) return std::nullopt;
    const std::vector<uint32_t> &frames = images.frames_by_window[i - 1];
    if (j == 0 || j > frames.size()) return std::nullopt;
    return frames[j - 1];
}

// Images of all energy windows are numbered on in writing order.
uint64_t running_image_number(const KeyContext &c, uint32_t i, uint32_t j) {
    const StaticImages &images = static_images(c);
    // For a window outside the table the number falls back to j alone.
    if (i == 0 || i > images.images_before.size()) return j;
    return images.images_before[i - 1] + j;
}

std::string images_per_window(const KeyContext &c, uint32_t i, uint32_t) {
    std::optional<uint32_t> images = window_count(c.counts.static_images, i);
    return images ? decimal(*images) : std::string();
}

std::string image_number(const KeyContext &c, uint32_t i, uint32_t j) {
    return decimal(int64_t(running_image_number(c, i, j)));
}

// Actual Frame Duration in milliseconds; nothing when missing or not a number.
std::optional<int32_t> frame_duration_ms(const KeyContext &c) {
    std::optional<std::string> text = element_text(c, {{0x0018, 0x1242}});
    if (!text) return std::nullopt;
    return scan_decimal(*text);
}

std::string image_duration(const KeyContext &c, uint32_t, uint32_t) {
    std::optional<int32_t> milliseconds = frame_duration_ms(c);
    if (!milliseconds || *milliseconds == 0) return std::string();
    char seconds[64];
    // Dividing by 1000.0 keeps the fraction: 1500 ms is written as 1.500000.
    std::snprintf(seconds, sizeof seconds, "%lf", *milliseconds / 1000.0);
    return seconds;
}

// Content time plus the whole seconds of the images before this one. Hours
// are not wrapped at 24 (a study past midnight reads 24:00:10).
std::string image_start_time(const KeyContext &c, uint32_t i, uint32_t j) {
    std::optional<int32_t> milliseconds = frame_duration_ms(c);
    // A negative duration has no meaning as an offset.
    if (!milliseconds || *milliseconds <= 0) return std::string();
    std::optional<std::string> content_time = element_text(c, {{0x0008, 0x0033}});
    if (!content_time) return std::string();
    std::optional<ClockTime> start = read_clock_time(*content_time);
    if (!start) return std::string();

    // Integer division drops the part below a second before multiplying, so 1500 ms moves each
    // image on by 1 s and anything under 1000 ms by none.
    const int64_t duration = *milliseconds / 1000;
    const int64_t offset = int64_t(running_image_number(c, i, j) - 1) * duration;
    ClockTime time = *start;
    // Splits the offset into hours, minutes and seconds and adds each to its own field; the
    // carries follow. From 23:59:50 with 10 s images, image 3 has offset 20 and gives 23:59:70,
    // then 23:60:10, then 24:00:10.
    time.hours += offset / 3600;
    time.minutes += (offset / 60) % 60;
    time.seconds += offset % 60;
    // Seconds must carry before minutes, because this carry can itself push the minutes to 60.
    if (time.seconds >= 60) {
        time.minutes += time.seconds / 60;
        time.seconds %= 60;
    }
    if (time.minutes >= 60) {
        time.hours += time.minutes / 60;
        time.minutes %= 60;
    }
    return clock_time_text(time);
}

std::string maximum_pixel_count(const KeyContext &c, uint32_t i, uint32_t j) {
    // The stored maximum is signed or unsigned depending on the pixel representation, so without
    // that element it cannot be turned into a number.
    SampleSign sign = pixel_representation(c);
    if (!sign.present) return std::string();
    std::optional<uint32_t> frame = matching_frame(c, i, j);
    const FrameCounts *counts = frame ? c.index.counts_of(*frame) : nullptr;
    if (!counts) return std::string();
    return decimal(frame_maximum(*counts, sign.is_signed));
}

std::string total_counts(const KeyContext &c, uint32_t i, uint32_t j) {
    SampleSign sign = pixel_representation(c);
    if (!sign.present) return std::string();
    std::optional<uint32_t> frame = matching_frame(c, i, j);
    // Null when no frame matches or the counts pass did not run, and the key then stays empty. A
    // frame that the pixel data does not hold still yields a record, and so a total of 0.
    const FrameCounts *counts = frame ? c.index.counts_of(*frame) : nullptr;
    if (!counts) return std::string();
    return decimal(counts->total);
}

}  // namespace

const HeaderKey STATIC_GENERAL_KEYS[2] = {
    {"!STATIC STUDY (general)", empty_value},
    {"number of images/energy window", images_per_window},
};

// The bound must follow the rows: one row too many does not compile, while one too few leaves a
// default entry at the end.
const HeaderKey STATIC_IMAGE_KEYS[13] = {
    {"!Static Study (each frame)", empty_value},
    {"!image number", image_number},
    {"!matrix size[1]", columns_key},
    {"!matrix size[2]", rows_key},
    {"!number format", number_format_key},
    {"!number of bytes per pixel", bytes_per_pixel_key},
    {"scaling factor (mm/pixel)[1]", scaling_x_key},
    {"scaling factor (mm/pixel)[2]", scaling_y_key},
    {"image duration (sec)", image_duration},
    {"image start time", image_start_time},
    {"label", empty_value},
    {"!maximum pixel count", maximum_pixel_count},
    {"total counts", total_counts},
};

}  // namespace tarvik
