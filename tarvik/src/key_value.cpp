#include "key_value.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <algorithm>

#include "nm_object.h"
#include "velmor_object.h"
#include "section_keys.h"
#include "value_text.h"

namespace tarvik {

const ElementNode *find_element(const KeyContext &c, ItemPath path) {
    return search_path(c.app, c.io, path);
}

namespace {

// Shared by the quiet and the printing readers, which differ only in what they do with a message
// result. A failed lookup of type or multiplicity does not stop the read: the value is then
// formatted as unknown with multiplicity 1.
std::optional<ValueText> value_text_of(const KeyContext &c, ItemPath path, int value_index) {
    const ElementNode *node = find_element(c, path);
    if (!node) return std::nullopt;
    // Group in the high half, element in the low half: (0028,0103) becomes 0x00280103.
    const uint32_t tag = (uint32_t(node->group) << 16) | node->element;
    int32_t vr = VR_UNKNOWN;
    int32_t vm = 1;
    if (getVR(c.app, tag, &vr) != 0) vr = VR_UNKNOWN;
    if (getVM(c.app, tag, &vm) != 0) vm = 1;
    // A null value is passed with length 0 whatever the node's length says, so the pair stays
    // consistent.
    return format_value_text(vr, vm, node->group, node->element, node->value,
                             node->value ? node->length : 0, value_index);
}

}  // namespace

std::optional<std::string> quiet_element_text(const KeyContext &c, ItemPath path,
                                              int value_index) {
    std::optional<ValueText> text = value_text_of(c, path, value_index);
    if (!text || text->kind == ValueTextKind::message) return std::nullopt;
    return text->text;
}

std::optional<std::string> element_text(const KeyContext &c, ItemPath path, int value_index) {
    std::optional<ValueText> found = value_text_of(c, path, value_index);
    if (!found) return std::nullopt;
    const ValueText &text = *found;
    if (text.kind == ValueTextKind::message) {
        // A message may hold line breaks; one_line keeps it to a single line on the stream.
        std::fprintf(stderr, "%s\n", one_line(text.text).c_str());
        return std::string();
    }
    return text.text;
}

std::string element_text_or_empty(const KeyContext &c, ItemPath path, int value_index) {
    return element_text(c, path, value_index).value_or(std::string());
}

void report(const char *message) { std::fputs(message, stderr); }

std::string decimal(int64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, number);
    return text;
}

// Dividing by 1000.0 rather than 1000 keeps the fraction: "1500" gives "1.500000".
std::string milliseconds_as_seconds(const std::string &text) {
    std::optional<int32_t> milliseconds = scan_decimal(text);
    if (!milliseconds) return std::string();
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%lf", *milliseconds / 1000.0);
    return seconds;
}

namespace {

// Field `at` (two characters) of an hh:mm:ss text as a number.
std::optional<int32_t> time_field(const std::string &text, size_t at) {
    // substr throws when its start lies past the end, so short texts must be stopped here.
    if (at >= text.size()) return std::nullopt;
    return scan_decimal(text.substr(at, 2));
}

}  // namespace

// The separators are skipped, not checked. "12:34" has 5 characters, so the field at 6 is missing
// and the result is 12, 34, 0.
std::optional<ClockTime> read_clock_time(const std::string &text) {
    std::optional<int32_t> hours = time_field(text, 0);
    if (!hours) return std::nullopt;
    ClockTime time;
    time.hours = *hours;
    time.minutes = time_field(text, 3).value_or(0);
    time.seconds = time_field(text, 6).value_or(0);
    return time;
}

// Nothing is carried over between fields: 75 seconds print as "75". The buffer holds three 64-bit
// numbers of full length.
std::string clock_time_text(const ClockTime &time) {
    char text[96];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(time.hours),
                  static_cast<long long>(time.minutes), static_cast<long long>(time.seconds));
    return text;
}

std::optional<uint32_t> window_count(const std::vector<uint32_t> &per_window, uint32_t i) {
    // Zero must be refused before the subtraction, because i - 1 would wrap to the largest
    // unsigned value.
    if (i == 0 || i > per_window.size()) return std::nullopt;
    return per_window[i - 1];
}

// When the element is missing both flags stay false, so is_signed alone cannot tell unsigned
// samples from an absent tag; look at present first.
SampleSign pixel_representation(const KeyContext &c) {
    std::optional<std::string> text = element_text(c, {{0x0028, 0x0103}});
    SampleSign sign;
    if (!text) {
        report("Error: DICOM IOD does not contains the Pixel Representation tag.\n");
        return sign;
    }
    sign.present = true;
    sign.is_signed = *text == "1";
    return sign;
}

// Keeps the low 16 bits and reads them by sign: 65535 becomes -1 when signed and stays 65535 when
// unsigned.
int32_t frame_maximum(const FrameCounts &counts, bool is_signed) {
    return is_signed ? int32_t(int16_t(uint16_t(counts.maximum)))
                     : int32_t(uint16_t(counts.maximum));
}

// The result is the smallest of the frame count and the vector sizes: 64 frames with vectors of 64
// and 60 entries give 60. One absent vector makes it 0.
uint32_t frames_with_entries(const NmFrameIndex &index,
                             std::initializer_list<const IndexVector *> vectors) {
    if (index.frames <= 0) return 0;
    size_t covered = uint32_t(index.frames);
    for (const IndexVector *vector : vectors)
        covered = std::min(covered, vector->present ? vector->values.size() : size_t(0));
    return uint32_t(covered);
}

uint32_t frames_with_counts(const NmFrameIndex &index) {
    if (!index.has_counts || index.frames <= 0) return 0;
    return uint32_t(std::min<size_t>(uint32_t(index.frames), index.counts.size()));
}

// Only the first call for a rule scans; later calls ignore `frames` and `group_of`, so a rule id
// must stand for the same grouping throughout the life of the cache. The returned reference points
// into the cache, whose map nodes do not move when other rules are added, or to a static zero
// tally when the group took no frame.
const FrameTally &frame_tally(const KeyContext &c, int rule, uint32_t frames,
                              const std::function<std::optional<TallyKey>(uint32_t)> &group_of,
                              TallyKey wanted) {
    static const FrameTally none;
    auto made = c.tallies.by_rule.find(rule);
    if (made == c.tallies.by_rule.end()) {
        std::map<TallyKey, FrameTally> groups;
        for (uint32_t n = 1; n <= frames; ++n) {
            std::optional<TallyKey> group = group_of(n);
            if (!group) continue;
            FrameTally &tally = groups[*group];
            // The frame is counted even when it has no counts; only the maxima then stay as they
            // were. As they start from 0, a group whose signed maxima are all negative reports 0.
            ++tally.frames;
            if (const FrameCounts *counts = c.index.counts_of(n)) {
                tally.max_signed = std::max(tally.max_signed, frame_maximum(*counts, true));
                tally.max_unsigned = std::max(tally.max_unsigned, frame_maximum(*counts, false));
            }
        }
        made = c.tallies.by_rule.emplace(rule, std::move(groups)).first;
    }
    auto found = made->second.find(wanted);
    return found == made->second.end() ? none : found->second;
}

// The groups are keyed by energy window and R-R interval, so one scan answers every pair (i, j).
const FrameTally &selected_detector_gate_tally(const KeyContext &c, uint32_t i, uint32_t j) {
    // Its own rule id: no section's rules use 0.
    constexpr int kSelectedDetectorGates = 0;
    const NmFrameIndex &index = c.index;
    // This bound is what allows the two entries below to be dereferenced without a test; dropping
    // a vector from the list would break that.
    const uint32_t frames =
        frames_with_entries(index, {&index.energy_window, &index.rr_interval, &index.detector});
    return frame_tally(
        c, kSelectedDetectorGates, frames,
        [&](uint32_t n) -> std::optional<TallyKey> {
            if (!index.detector.matches(n, index.selected_detector)) return std::nullopt;
            return TallyKey{*index.energy_window.entry(n), *index.rr_interval.entry(n)};
        },
        {i, j});
}

// Marks out the longest decimal number by hand and gives strtod only that slice, so "inf" or
// hexadecimal forms never reach it. "4.5mm" gives 4.5, ".5" is accepted, and "." alone gives
// nothing.
std::optional<double> scan_decimal_number(const std::string &text) {
    size_t at = 0;
    auto digit = [&](size_t k) {
        return k < text.size() && text[k] >= '0' && text[k] <= '9';
    };
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    const size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool digits = false;
    while (digit(at)) ++at, digits = true;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (digit(at)) ++at, digits = true;
    }
    if (!digits) return std::nullopt;
    // The exponent is taken only when a digit follows, so "3e" and "3e+" both read as 3.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (digit(exponent)) {
            at = exponent;
            while (digit(at)) ++at;
        }
    }
    const double number = std::strtod(text.substr(start, at - start).c_str(), nullptr);
    // A number too large for a double, such as "1e999", comes back infinite and is refused.
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<double> whole_decimal(const std::optional<std::string> &text) {
    if (!text || text->empty()) return std::nullopt;
    // Only the characters of a decimal number: strtod alone would also take
    // "inf", "nan" and hexadecimal numbers.
    if (text->find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
    char *end = nullptr;
    const double number = std::strtod(text->c_str(), &end);
    // The character filter still lets "1e" or "1-2" through; strtod stops early on these, and the
    // end check refuses them.
    if (end != text->c_str() + text->size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

// An element that is present but empty gives an empty text with no message, since only absence is
// reported.
std::string matrix_columns(const KeyContext &c, bool with_message) {
    std::optional<std::string> text = element_text(c, {{0x0028, 0x0011}});
    if (!text && with_message) report("Error: DICOM IOD does not contains the Columns tag.\n");
    return text.value_or(std::string());
}

std::string matrix_rows(const KeyContext &c, bool with_message) {
    std::optional<std::string> text = element_text(c, {{0x0028, 0x0010}});
    if (!text && with_message) report("Error: DICOM IOD does not contains the Rows tag.\n");
    return text.value_or(std::string());
}

// A text other than "0" or "1" gives an empty value without the missing-tag message.
std::string number_format(const KeyContext &c) {
    std::optional<std::string> text = element_text(c, {{0x0028, 0x0103}});
    if (!text) {
        report("Error: DICOM IOD does not contains the Pixel Representation tag.\n");
        return std::string();
    }
    if (*text == "0") return "unsigned integer";
    if (*text == "1") return "signed integer";
    return std::string();
}

std::string bytes_per_pixel(const KeyContext &c) {
    // Read as a number, not through the value text; a value too short to
    // hold one number counts as missing.
    const ElementNode *node = find_element(c, {{0x0028, 0x0100}});
    std::optional<uint16_t> bits;
    if (node) bits = first_u16(ElementValue{static_cast<const uint8_t *>(node->value),
                                            node->value ? node->length : 0});
    if (!bits) {
        report("Error: DICOM IOD does not contains the Bits Allocated tag.\n");
        return std::string();
    }
    // Whole-number division: 16 bits give "2" and 32 give "4".
    return decimal(*bits / 8);
}

// Unlike the matrix sizes, a missing spacing element is not reported here; the key is just left
// empty.
std::string scaling_x(const KeyContext &c) { return element_text_or_empty(c, {{0x0028, 0x0030}}, 2); }
std::string scaling_y(const KeyContext &c) { return element_text_or_empty(c, {{0x0028, 0x0030}}, 1); }

std::string empty_value(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

std::string one_line(std::string value) {
    for (char &ch : value) {
        // Plain char may be signed, and bytes from 0x80 up would then compare below 0x20 and be
        // blanked. Replacement is one for one, so the length stays the same.
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) ch = ' ';
    }
    return value;
}

}  // namespace tarvik

// --- key value functions of the image layout keys ---------------------

namespace tarvik {

std::string columns_key(const KeyContext &c, uint32_t, uint32_t) { return matrix_columns(c, true); }
std::string rows_key(const KeyContext &c, uint32_t, uint32_t) { return matrix_rows(c, true); }
std::string columns_quiet_key(const KeyContext &c, uint32_t, uint32_t) {
    return matrix_columns(c, false);
}
std::string rows_quiet_key(const KeyContext &c, uint32_t, uint32_t) { return matrix_rows(c, false); }
std::string number_format_key(const KeyContext &c, uint32_t, uint32_t) { return number_format(c); }
std::string bytes_per_pixel_key(const KeyContext &c, uint32_t, uint32_t) {
    return bytes_per_pixel(c);
}
std::string scaling_x_key(const KeyContext &c, uint32_t, uint32_t) { return scaling_x(c); }
std::string scaling_y_key(const KeyContext &c, uint32_t, uint32_t) { return scaling_y(c); }

}  // namespace tarvik
