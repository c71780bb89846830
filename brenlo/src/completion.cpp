// The lists of completion steps per modality and the steps shared by all of
// them (patient, study, series, equipment, general image).
#include "completion.h"

#include <cstdio>

namespace brenlo {

// The match is exact, so the text must come trimmed: "CT " with its pad blank would give other.
Modality modality_of(const std::string &text) {
    if (text == "CR") return Modality::cr;
    if (text == "CT") return Modality::ct;
    if (text == "MR") return Modality::mr;
    if (text == "NM") return Modality::nm;
    if (text == "OT") return Modality::ot;
    if (text == "US") return Modality::us;
    return Modality::other;
}

// The patient, study and series steps run for every modality, before the switch picks the rest.
// Only the CT and MR lists include the image plane step, and only CT needs the cut texts.
void complete_modality(const Target &target, Modality modality, const char *nm_letter, const CutTexts &cut) {
    // The NM type letter chooses among steps that add nothing.
    (void)nm_letter;
    complete_patient(target);
    complete_study(target);
    complete_series(target);
    switch (modality) {
    case Modality::cr:
        complete_cr_series(target);
        complete_equipment(target);
        complete_general_image(target);
        complete_image_pixel(target);
        break;
    case Modality::ct:
        complete_equipment(target);
        complete_general_image(target);
        complete_image_plane(target);
        complete_image_pixel(target);
        complete_ct_image(target, cut);
        break;
    case Modality::mr:
        complete_equipment(target);
        complete_general_image(target);
        complete_image_plane(target);
        complete_image_pixel(target);
        complete_mr_image(target);
        break;
    case Modality::nm:
        complete_equipment(target);
        complete_general_image(target);
        complete_image_pixel(target);
        break;
    case Modality::ot:
        complete_equipment(target);
        complete_sc_equipment(target);
        complete_general_image(target);
        complete_image_pixel(target);
        complete_sc_image(target);
        break;
    case Modality::us:
        complete_us_region(target);
        complete_equipment(target);
        complete_general_image(target);
        complete_image_pixel(target);
        complete_us_image(target);
        break;
    case Modality::other:
        // Leaves before the overlay step. acr_to_dicom sends a modality without an SOP class to
        // ot, so from there this case is reached only by one that has a class but no list.
        return;
    }
    complete_overlays(target);
}

// Adds only what is_absent reports as missing, so transferred patient values stay as they are.
void complete_patient(const Target &target) {
    for (uint16_t element : {0x0010, 0x0020, 0x0030, 0x0040})
        if (is_absent(target, 0x0010, element)) add_empty(target, 0x0010, element);
}

void complete_study(const Target &target) {
    for (uint16_t element : {0x0020, 0x0030, 0x0090})
        if (is_absent(target, 0x0008, element)) add_empty(target, 0x0008, element);
    // A placeholder: the conversion generates the study UID at its end.
    add_text(target, 0x0020, 0x000D, "1.2.840.10008.Study.Instance.UID");
    // DICOM values have an even length, so the one-digit default carries a pad blank.
    if (is_absent(target, 0x0020, 0x0010)) add_text(target, 0x0020, 0x0010, "1 ");
    // Not guarded by is_absent like the dates and names above: the call is made even when the
    // input carried this element.
    add_empty(target, 0x0008, 0x0050);
}

void complete_series(const Target &target) {
    add_text(target, 0x0020, 0x000E, "1.2.840.10008.Series.Instance.UID");
    if (is_absent(target, 0x0020, 0x0011)) add_text(target, 0x0020, 0x0011, "1 ");
    // The modality is read back from the object, cut to four characters and trimmed, so "MR  "
    // compares equal to "MR".
    const std::string modality =
        trim_trailing(FoundValue(target.object, 0x0008, 0x0060).text().substr(0, 4));
    // DICOM asks for Patient Position in CT and MR images but lets it be empty when unknown.
    if (modality == "MR" || modality == "CT") add_empty(target, 0x0018, 0x5100);
}

void complete_equipment(const Target &target) {
    // The default has ten characters, already an even length, and needs no pad blank.
    if (is_absent(target, 0x0008, 0x0070)) add_text(target, 0x0008, 0x0070, "ORMAV-PACS");
}

void complete_general_image(const Target &target) {
    // Images that come without a number all get 1, so the number alone does not tell them apart.
    if (is_absent(target, 0x0020, 0x0013)) add_text(target, 0x0020, 0x0013, "1 ");
}

}  // namespace brenlo
