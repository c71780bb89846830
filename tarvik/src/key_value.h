// The common pattern of the header's key value functions: what every key
// reads (the object through item paths, the frame index, the per-window
// counts) and the small rules that many keys share.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nm_object.h"
#include "nm_records.h"
#include "velmor.h"

namespace tarvik {

// The static images of every energy window (frames of the selected
// detector, in frame order), sorted once by window so that a study of many
// images or windows is scanned once, not once per key.
struct StaticImages {
    bool filled = false;
    std::vector<std::vector<uint32_t>> frames_by_window;  // entry i-1 for window i
    std::vector<uint64_t> images_before;                  // entry i-1 for window i
};

// Frames of one group (a phase, R-R interval or detector head of an energy
// window): how many, and their largest maximum read as signed or as
// unsigned 16-bit samples, each starting from 0.
struct FrameTally {
    uint64_t frames = 0;
    int32_t max_signed = 0;
    int32_t max_unsigned = 0;
};
// Group (i, j) of a selection rule.
using TallyKey = std::pair<uint32_t, uint32_t>;
// Tallies of every group of a rule, made in one pass over the frames the
// first time a key asks for that rule.
struct FrameTallies {
    std::map<int, std::map<TallyKey, FrameTally>> by_rule;
};

// Everything a key value function may read. The records are the run's; a
// key value function changes none of them, only the two caches of frame
// scans that the writer keeps for one header. Elements are found through the
// core library's search (velmor_object.h), as every other step finds them.
struct KeyContext {
    AppData *app;
    IOObject *io;
    const EnergyWindowCounts &counts;
    const StudyKind &kind;
    const NmFrameIndex &index;
    const std::string &header_name;
    StaticImages &static_images;
    FrameTallies &tallies;
};

// A key value function: the value text of one key for energy window i and
// loop number j (both from 1; keys outside a loop ignore them). The text
// may be of any length; the writer makes it one line.
using KeyValueFn = std::string (*)(const KeyContext &, uint32_t i, uint32_t j);


// The element at the end of the path, searched from the top level of the
// object (search_path); null when any step finds nothing.
const ElementNode *find_element(const KeyContext &c, ItemPath path);

// Value text number `value_index` (from 1) of the element at the end of the
// path; nothing when the element is missing, "" when it has no value. A
// stand-in error or warning text of the value text never becomes a value:
// it goes to the standard error stream and the value is empty.
std::optional<std::string> element_text(const KeyContext &c, ItemPath path, int value_index = 1);
// The same, with "" for a missing element.
std::string element_text_or_empty(const KeyContext &c, ItemPath path, int value_index = 1);

// The value text, or nothing when the element is missing or its value text
// is a stand-in error or warning text; prints nothing.
std::optional<std::string> quiet_element_text(const KeyContext &c, ItemPath path,
                                              int value_index = 1);

// Prints a message line to the standard error stream.
void report(const char *message);

// Decimal texts.
std::string decimal(int64_t number);
// Milliseconds in a value text as seconds with six decimals; empty when the
// text holds no number.
std::string milliseconds_as_seconds(const std::string &text);

// A time of day read from a value text of the form hh:mm:ss: hours from
// characters 1-2, minutes from 4-5, seconds from 7-8, each as a decimal
// number; missing or unreadable minutes and seconds count as 0. Nothing when
// the hours cannot be read.
struct ClockTime {
    int64_t hours = 0, minutes = 0, seconds = 0;
};
std::optional<ClockTime> read_clock_time(const std::string &text);
// hh:mm:ss, each field at least two digits.
std::string clock_time_text(const ClockTime &time);

// A text that is one decimal number and nothing else ("4.5", "-3", "1e2"),
// as a finite number; nothing otherwise.
std::optional<double> whole_decimal(const std::optional<std::string> &text);

// Per-window count of energy window i (entry i-1), nothing beyond the array.
std::optional<uint32_t> window_count(const std::vector<uint32_t> &per_window, uint32_t i);

// Whether Pixel Representation (0028,0103) exists; prints the Pixel
// Representation message when it does not. Signed samples when its text is "1".
struct SampleSign {
    bool present = false;
    bool is_signed = false;
};
SampleSign pixel_representation(const KeyContext &c);

// Frame n's maximum read as a 16-bit sample of the given sign.
int32_t frame_maximum(const FrameCounts &counts, bool is_signed);

// Frames 1..F whose entries in `vectors` all exist; frames past this bound
// match no test on those vectors.
uint32_t frames_with_entries(const NmFrameIndex &index,
                             std::initializer_list<const IndexVector *> vectors);

// Frames of every frame scan that takes frames without a vector test:
// frames past the counted ones have no counts to look at.
uint32_t frames_with_counts(const NmFrameIndex &index);

// The tally of group `wanted` under rule `rule` (an id the caller picks):
// `group_of` gives the group of frame n, or nothing when the rule does not
// take it; only frames 1..`frames` are looked at.
const FrameTally &frame_tally(const KeyContext &c, int rule, uint32_t frames,
                              const std::function<std::optional<TallyKey>(uint32_t)> &group_of,
                              TallyKey wanted);

// Frames of the selected detector in energy window i and R-R interval j: a
// gated study's time window, an acquired gated SPECT study's gate.
const FrameTally &selected_detector_gate_tally(const KeyContext &c, uint32_t i, uint32_t j);

// A decimal number in a value text ("40.8", "-3", "1e2"): leading blanks
// skipped, reading stops at the first character that cannot continue it.
std::optional<double> scan_decimal_number(const std::string &text);

// Image layout keys shared by the study sections.
std::string matrix_columns(const KeyContext &c, bool with_message);
std::string matrix_rows(const KeyContext &c, bool with_message);
std::string number_format(const KeyContext &c);
std::string bytes_per_pixel(const KeyContext &c);
std::string scaling_x(const KeyContext &c);  // along a row: Pixel Spacing value 2
std::string scaling_y(const KeyContext &c);  // along a column: Pixel Spacing value 1

// A key whose value is always empty (section keys, placeholder keys).
std::string empty_value(const KeyContext &, uint32_t, uint32_t);

// A value made one header line: every control character (below 0x20, and
// 0x7F) becomes a blank, so no value can start a line of its own.
std::string one_line(std::string value);

}  // namespace tarvik
