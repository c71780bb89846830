// Module completion per modality: after the element transfer and the file
// meta information, each modality's list of steps adds the elements its
// modules need (with a default or empty), moves ACR-NEMA elements to their
// DICOM tags, empties a few values and writes warnings where it cannot
// supply a value. Warnings go to the standard error stream (or the log).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "element_values.h"

namespace brenlo {

// The modalities that have a list of steps.
enum class Modality { cr, ct, mr, nm, ot, us, other };
Modality modality_of(const std::string &trimmed_text);

// The text values the element transfer cut at their first zero byte, by tag
// (group << 16 | element), as they read up to that byte, before the DICOM value
// was padded: the CT image type follows the image number as the file gives it.
using CutTexts = std::map<uint32_t, std::string>;

// Runs the list of the modality; `nm_letter` (may be null) is the NM type
// letter, which selects no step that writes anything.
void complete_modality(const Target &target, Modality modality, const char *nm_letter,
                       const CutTexts &cut = {});

// The steps, in the order the lists call them.
void complete_patient(const Target &target);
void complete_study(const Target &target);
void complete_series(const Target &target);
void complete_equipment(const Target &target);
void complete_general_image(const Target &target);
void complete_image_plane(const Target &target);
void complete_image_pixel(const Target &target);
void complete_cr_series(const Target &target);
void complete_ct_image(const Target &target, const CutTexts &cut = {});
void complete_mr_image(const Target &target);
void complete_us_region(const Target &target);
void complete_us_image(const Target &target);
void complete_sc_equipment(const Target &target);
void complete_sc_image(const Target &target);
void complete_overlays(const Target &target);

// The aspect ratio text ("50\25 ") for a Pixel Spacing value, empty when no
// ratio is to be added (equal spacings, no backslash, a spacing that does not
// read as a positive number, or no whole ratio below 4294967295).
std::string aspect_ratio_text(const std::string &pixel_spacing);

}  // namespace brenlo
