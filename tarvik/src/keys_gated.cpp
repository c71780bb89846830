// The gated section: once per energy window, one block per time window (an
// R-R interval of the cardiac cycle). Its timing keys serve the gated SPECT
// section too.
#include <cstdio>

#include "header_keys.h"
#include "nm_object.h"
#include "section_keys.h"

namespace tarvik {
namespace {

// An element of item 1 of the Data Information Sequence of time window j.
std::optional<std::string> timing_text(const KeyContext &c, uint32_t j, uint16_t group,
                                       uint16_t element) {
    // The window number j serves directly as the item number, so it counts from 1. If the Data
    // Information Sequence has further items, they play no part in the timing keys.
    return element_text(c, {{0x0054, 0x0062, j}, {0x0054, 0x0063, 1}, {group, element}});
}

// Milliseconds, whole or with decimals, as seconds with six decimals.
std::string timing_seconds(const KeyContext &c, uint32_t j, uint16_t element) {
    std::optional<std::string> text = timing_text(c, j, 0x0018, element);
    if (!text) return std::string();
    // Text that does not scan as a number gives an empty value, the same as an absent element, so
    // a reader never sees a made-up 0.
    std::optional<double> milliseconds = scan_decimal_number(*text);
    if (!milliseconds) return std::string();
    // Wide enough for the largest double: about 306 digits remain after the division by 1000, plus
    // sign, point, six decimals and the terminator.
    char seconds[400];
    std::snprintf(seconds, sizeof seconds, "%lf", *milliseconds / 1000.0);
    return seconds;
}

// Shares selected_detector_gate_tally with window_maximum, so both keys cover the same frames.
std::string images_in_window(const KeyContext &c, uint32_t i, uint32_t j) {
    return decimal(int64_t(selected_detector_gate_tally(c, i, j).frames));
}

// The sign is settled before the tally is requested; without Pixel Representation neither maximum
// could be chosen, and the value is empty.
std::string window_maximum(const KeyContext &c, uint32_t i, uint32_t j) {
    SampleSign sign = pixel_representation(c);
    if (!sign.present) return std::string();
    const FrameTally &tally = selected_detector_gate_tally(c, i, j);
    return decimal(sign.is_signed ? tally.max_signed : tally.max_unsigned);
}

}  // namespace

// The count belongs to energy window i, and an unknown count is written as empty.
std::string time_windows_key(const KeyContext &c, uint32_t i, uint32_t) {
    std::optional<uint32_t> windows = window_count(c.counts.time_windows, i);
    return windows ? decimal(*windows) : std::string();
}

std::string time_window_number_key(const KeyContext &, uint32_t, uint32_t j) {
    return decimal(j);
}

// Frame Time is a decimal string: 40.8 ms is 0.040800 s.
std::string frame_time_key(const KeyContext &c, uint32_t, uint32_t j) {
    return timing_seconds(c, j, 0x1063);
}

// The framing type sits in the gated item j itself, not in the data item below it, so timing_text
// cannot fetch it. FORW and BACK must match exactly, while PCNT need only be the start of the
// text. The comparison is also valid for an empty or shorter text, which falls through to the
// empty value.
std::string framing_method_key(const KeyContext &c, uint32_t, uint32_t j) {
    std::string text = element_text_or_empty(c, {{0x0054, 0x0062, j}, {0x0018, 0x1064}});
    if (text == "FORW") return "Forward";
    if (text == "BACK") return "Backward";
    if (text.compare(0, 4, "PCNT") == 0) return "Mixed";
    return std::string();
}

// The window's limits are its Low and High R-R Values, in milliseconds.
std::string window_lower_limit_key(const KeyContext &c, uint32_t, uint32_t j) {
    return timing_seconds(c, j, 0x1081);
}

std::string window_upper_limit_key(const KeyContext &c, uint32_t, uint32_t j) {
    return timing_seconds(c, j, 0x1082);
}

// Intervals acquired as a percentage of the intervals seen (acquired plus
// rejected).
std::string acquired_share_key(const KeyContext &c, uint32_t, uint32_t j) {
    std::optional<std::string> acquired_text = timing_text(c, j, 0x0018, 0x1083);
    if (!acquired_text) return std::string();
    std::optional<int32_t> acquired = scan_decimal(*acquired_text);
    if (!acquired) return std::string();
    std::optional<std::string> rejected_text = timing_text(c, j, 0x0018, 0x1084);
    if (!rejected_text) return std::string();
    std::optional<int32_t> rejected = scan_decimal(*rejected_text);
    if (!rejected) return std::string();
    // Widened to 64 bits before adding, so two large 32-bit counts cannot overflow.
    const int64_t seen = int64_t(*acquired) + *rejected;
    // Guards the division and keeps the result above 0 and at most 100, which fits the buffer. 90
    // acquired and 10 rejected give 100 seen and "90.000000"; 0 acquired gives an empty value, not
    // "0.000000".
    if (*acquired <= 0 || *rejected < 0 || seen <= 0) return std::string();
    char percent[64];
    std::snprintf(percent, sizeof percent, "%f", double(*acquired) / double(seen) * 100.0);
    return percent;
}

// Passes the element's text on without scanning it, so this key can have a value while the
// percentage is empty, for example when the rejected count is absent.
std::string cycles_acquired_key(const KeyContext &c, uint32_t, uint32_t j) {
    return timing_text(c, j, 0x0018, 0x1083).value_or(std::string());
}

const HeaderKey GATED_GENERAL_KEYS[10] = {
    {"!GATED STUDY (general)", empty_value},
    {"!matrix size[1]", columns_key},
    {"!matrix size[2]", rows_key},
    {"!number format", number_format_key},
    {"!number of bytes per pixel", bytes_per_pixel_key},
    {"scaling factor (mm/pixel)[1]", scaling_x_key},
    {"scaling factor (mm/pixel)[2]", scaling_y_key},
    {"study duration (elapsed) sec", empty_value},
    {"number of cardiac cycles (observed)", empty_value},
    {"number of time windows", time_windows_key},
};

// Not interchangeable with the gated SPECT window table: that one writes the image duration and
// maximum pixel count keys without the leading "!", and takes its image count and maximum from
// other tallies.
const HeaderKey GATED_WINDOW_KEYS[12] = {
    {"!Gated Study (each time window)", empty_value},
    {"!time window number", time_window_number_key},
    {"!number of images in time window", images_in_window},
    {"!image duration (sec)", frame_time_key},
    {"framing method", framing_method_key},
    {"time window lower limit (sec)", window_lower_limit_key},
    {"time window upper limit (sec)", window_upper_limit_key},
    {"% R-R cycles acquired this window", acquired_share_key},
    {"number of cardiac cycles (acquired)", cycles_acquired_key},
    {"study duration (acquired) sec", empty_value},
    {"!maximum pixel count", window_maximum},
    {"R-R histogram", empty_value},
};

}  // namespace tarvik
