// The SPECT section: once per energy window, one block per detector head,
// each followed by the acquired-data or the reconstructed-data keys. Its
// head keys serve the gated SPECT section too.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "header_keys.h"
#include "section_keys.h"

namespace tarvik {
namespace {

constexpr int RULE_WINDOW = 3;       // acquired: frames of energy window i, every detector
constexpr int RULE_WINDOW_HEAD = 4;  // acquired: frames of energy window i and detector j
constexpr int RULE_EVERY_FRAME = 5;  // reconstructed: every frame

// The second key part is fixed at 0 on both sides, so detectors are not told apart. Only the
// energy window vector is needed, and an object without a detector vector can still be counted
// here.
const FrameTally &window_tally(const KeyContext &c, uint32_t i) {
    const NmFrameIndex &index = c.index;
    return frame_tally(
        c, RULE_WINDOW, frames_with_entries(index, {&index.energy_window}),
        [&](uint32_t n) -> std::optional<TallyKey> {
            return TallyKey{*index.energy_window.entry(n), 0};
        },
        {i, 0});
}

// The detector number itself is the second key part, so head j means the frames whose detector
// entry is j. With two heads of 60 views each in window 1, window_tally counts 120 frames and this
// counts 60 for each head.
const FrameTally &head_tally(const KeyContext &c, uint32_t i, uint32_t j) {
    const NmFrameIndex &index = c.index;
    return frame_tally(
        c, RULE_WINDOW_HEAD, frames_with_entries(index, {&index.energy_window, &index.detector}),
        [&](uint32_t n) -> std::optional<TallyKey> {
            return TallyKey{*index.energy_window.entry(n), *index.detector.entry(n)};
        },
        {i, j});
}

// The constant key equals the wanted key, so no frame is turned away and the energy window and
// detector vectors are not consulted.
const FrameTally &every_frame_tally(const KeyContext &c) {
    return frame_tally(
        c, RULE_EVERY_FRAME, frames_with_counts(c.index),
        [](uint32_t) -> std::optional<TallyKey> { return TallyKey{0, 0}; }, {0, 0});
}

// Anything other than TOMO_ACQUIRED takes the reconstructed path in the functions that ask this,
// even a kind for which process_status_key returns an empty text.
bool acquired(const KeyContext &c) { return c.kind.tomo_kind == TOMO_ACQUIRED; }

// Returns nullopt when the element is not found, leaving each caller to choose its fallback, which
// is an empty value throughout this section.
std::optional<std::string> rotation_text(const KeyContext &c, uint16_t group, uint16_t element) {
    // Item 1 serves every detector head.
    return element_text(c, {{0x0054, 0x0052, 1}, {group, element}});
}

std::string head_maximum(const KeyContext &c, uint32_t i, uint32_t j) {
    SampleSign sign = pixel_representation(c);
    if (!sign.present) return std::string();
    // For reconstructed data the maximum spans the whole object, so it is the same in each head
    // block and energy window. For acquired data it belongs to window i and head j.
    const FrameTally &tally = acquired(c) ? head_tally(c, i, j) : every_frame_tally(c);
    return decimal(sign.is_signed ? tally.max_signed : tally.max_unsigned);
}

// The acquired-data keys. Item 1 of the rotation sequence serves every head.
std::string f5_tSPECT_STUDY__acquired_data_(const KeyContext &, uint32_t, uint32_t) {
    return std::string();
}

// DICOM says CC for counter-clockwise, Interfile CCW.
std::string f5_tdirection_of_rotation(const KeyContext &c, uint32_t, uint32_t) {
    // Only the exact text CC is translated. CW is the same in both formats and passes through, as
    // does any other text.
    std::string text = rotation_text(c, 0x0018, 0x1140).value_or(std::string());
    return text == "CC" ? std::string("CCW") : text;
}

// Passed on as text without conversion; DICOM gives the angle in degrees.
std::string f5_start_angle(const KeyContext &c, uint32_t, uint32_t) {
    return rotation_text(c, 0x0054, 0x0200).value_or(std::string());
}

// This function and the four after it read nothing from the object. Their keys keep their place in
// the table with an empty value.
std::string f5_first_projection_angle_in_data_set(const KeyContext &, uint32_t, uint32_t) {
    return std::string();
}

std::string f5_acquisition_mode(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

std::string f5_Centre_of_rotation(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

std::string f6_orbit(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

std::string f6_preprocessed(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

// The reconstructed-data keys: a few come from the object, the rest are
// written empty.
std::string f7_tSPECT_STUDY__reconstructed_data_(const KeyContext &, uint32_t, uint32_t) {
    return std::string();
}

// The value is the text of Convolution Kernel, unchanged.
std::string f7_method_of_reconstruction(const KeyContext &c, uint32_t, uint32_t) {
    return element_text_or_empty(c, {{0x0018, 0x1210}});
}

// Taken from the Number of Slices element and not from a count of frames, so it is empty when that
// element is absent.
std::string f7_tnumber_of_slices(const KeyContext &c, uint32_t, uint32_t) {
    return element_text_or_empty(c, {{0x0054, 0x0081}});
}

std::string f7_number_of_reference_frame(const KeyContext &, uint32_t, uint32_t) {
    return std::string();
}

std::string f7_slice_orientation(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

// Slice Thickness is in millimetres while the key counts pixels: the
// thickness is divided by the pixel size that "scaling factor (mm/pixel)[1]"
// shows (Pixel Spacing value 2). Empty when either is missing or no number,
// or when the pixel size is not positive.
std::string f7_slice_thickness__pixels_(const KeyContext &c, uint32_t, uint32_t) {
    // A thickness of 6.4 mm with pixels of 3.2 mm gives "2.000000". Both reads go through the
    // quiet variant and whole_decimal, so a value that is not a number ends in an empty key
    // instead of a partial result.
    std::optional<double> thickness = whole_decimal(quiet_element_text(c, {{0x0018, 0x0050}}));
    std::optional<double> pixel = whole_decimal(quiet_element_text(c, {{0x0028, 0x0030}}, 2));
    // Written as !(x > 0) so that a NaN is refused as well, which x <= 0 would let through.
    if (!thickness || !pixel || !(*pixel > 0)) return std::string();
    const double pixels = *thickness / *pixel;
    // A very small pixel size can push the quotient to infinity, which must not be printed as a
    // number.
    if (!std::isfinite(pixels)) return std::string();
    // The largest finite double needs 309 digits before the point, plus sign, point, six decimals
    // and the terminator, so it fits.
    char text[512];
    std::snprintf(text, sizeof text, "%lf", pixels);
    return text;
}

std::string f7_centre_centre_slice_separation__pixels_(const KeyContext &, uint32_t, uint32_t) {
    return std::string();
}

// The filter, attenuation and scatter functions from here on return an empty text whatever the
// object holds. To fill one of these keys, change its function; the table row can stay.
std::string f7_filter_name(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

std::string f7_filter_parameters(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

std::string f7_z_axis_filter(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

std::string f7_attenuation_correction_coefficient_cm(const KeyContext &, uint32_t, uint32_t) {
    return std::string();
}

std::string f7_method_of_attenuation_correction(const KeyContext &, uint32_t, uint32_t) {
    return std::string();
}

std::string f7_scatter_corrected(const KeyContext &, uint32_t, uint32_t) { return std::string(); }

}  // namespace

// The head count may differ between energy windows, so it is looked up for window i; an unknown
// count is written as empty.
std::string detector_heads_key(const KeyContext &c, uint32_t i, uint32_t) {
    std::optional<uint32_t> heads = window_count(c.counts.detector_heads, i);
    return heads ? decimal(*heads) : std::string();
}

// For acquired data this counts the frames of all heads in window i, though the key stands in each
// head's block: two heads of 60 views show 120 in both. Otherwise the object's frame count is
// used, which is signed, so a negative one is written as 0.
std::string head_images_key(const KeyContext &c, uint32_t i, uint32_t) {
    if (acquired(c)) return decimal(int64_t(window_tally(c, i).frames));
    return decimal(std::max<int32_t>(c.index.frames, 0));
}

std::string process_status_key(const KeyContext &c, uint32_t, uint32_t) {
    switch (c.kind.tomo_kind) {
    case TOMO_ACQUIRED: return "Acquired";
    case TOMO_RECONSTRUCTED: return "Reconstructed";
    default: return std::string();
    }
}

// Acquired data counts the frames of window i and head j, 60 in the case of two heads sharing 120
// frames. Other data has no projection frames to count, so Images in Acquisition is read instead.
std::string projections_key(const KeyContext &c, uint32_t i, uint32_t j) {
    if (acquired(c)) return decimal(int64_t(head_tally(c, i, j).frames));
    return element_text_or_empty(c, {{0x0020, 0x1002}});
}

// The scan arc comes from rotation item 1, so the heads share one value, written as the element's
// own text.
std::string extent_of_rotation_key(const KeyContext &c, uint32_t, uint32_t) {
    return rotation_text(c, 0x0018, 0x1143).value_or(std::string());
}

// The duration is stored in milliseconds and the key wants seconds, hence the conversion; an
// absent element gives an empty value.
std::string time_per_projection_key(const KeyContext &c, uint32_t, uint32_t) {
    std::optional<std::string> text = rotation_text(c, 0x0018, 0x1242);
    return text ? milliseconds_as_seconds(*text) : std::string();
}

const HeaderKey SPECT_GENERAL_KEYS[2] = {
    {"!SPECT STUDY (general)", empty_value},
    {"number of detector heads", detector_heads_key},
};

// Matrix size, number format and scaling are repeated here for each head, while the gated SPECT
// section puts them in its general block and uses a shorter head table. A change to a shared key
// function shows in both sections.
const HeaderKey SPECT_HEAD_KEYS[15] = {
    {"number of images/energy window", head_images_key},
    {"!process status", process_status_key},
    {"!matrix size[1]", columns_key},
    {"!matrix size[2]", rows_key},
    {"!number format", number_format_key},
    {"!number of bytes per pixel", bytes_per_pixel_key},
    {"scaling factor (mm/pixel)[1]", scaling_x_key},
    {"scaling factor (mm/pixel)[2]", scaling_y_key},
    {"!number of projections", projections_key},
    {"!extent of rotation", extent_of_rotation_key},
    {"!time per projection (sec)", time_per_projection_key},
    {"study duration (sec)", empty_value},
    {"!maximum pixel count", head_maximum},
    {"patient orientation", empty_value},
    {"patient rotation", empty_value},
};

// Follows a head block of acquired data. Only the direction of rotation and the start angle come
// from the object.
const HeaderKey SPECT_ACQUIRED_KEYS[8] = {
    {"!SPECT STUDY (acquired data)", f5_tSPECT_STUDY__acquired_data_},
    {"!direction of rotation", f5_tdirection_of_rotation},
    {"start angle", f5_start_angle},
    {"first projection angle in data set", f5_first_projection_angle_in_data_set},
    {"acquisition mode", f5_acquisition_mode},
    {"Centre_of_rotation", f5_Centre_of_rotation},
    {"orbit", f6_orbit},
    {"preprocessed", f6_preprocessed},
};

// Takes the place of the acquired-data keys after a head block of reconstructed data. Only the
// method, the number of slices and the slice thickness read the object.
const HeaderKey SPECT_RECONSTRUCTED_KEYS[16] = {
    {"!SPECT STUDY (reconstructed data)", f7_tSPECT_STUDY__reconstructed_data_},
    {"method of reconstruction", f7_method_of_reconstruction},
    {"!number of slices", f7_tnumber_of_slices},
    {"number of reference frame", f7_number_of_reference_frame},
    {"slice orientation", f7_slice_orientation},
    {"slice thickness (pixels)", f7_slice_thickness__pixels_},
    {"centre-centre slice separation (pixels)", f7_centre_centre_slice_separation__pixels_},
    {"filter name", f7_filter_name},
    {"filter parameters", f7_filter_parameters},
    {"z-axis filter", f7_z_axis_filter},
    {"attenuation correction coefficient/cm", f7_attenuation_correction_coefficient_cm},
    {"method of attenuation correction", f7_method_of_attenuation_correction},
    {"scatter corrected", f7_scatter_corrected},
    {"method of scatter correction", empty_value},
    {"oblique reconstruction", empty_value},
    {"oblique orientation", empty_value},
};

}  // namespace tarvik
