#include "acr_to_dicom.h"

#include <cstdio>
#include <cstring>

#include "acr_values.h"
#include "completion.h"
#include "meta_information.h"
#include "pixel_copy.h"
#include "pixel_description.h"
#include "uids.h"
#include "value_cleanup.h"

namespace brenlo {

namespace {

std::string tag_text(uint16_t group, uint16_t element) {
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", group, element);
    return text;
}

std::string acr_value_text(const AcrElement &element) {
    if (!element.value) return std::string();
    const char *bytes = static_cast<const char *>(element.value);
    return std::string(bytes, strnlen(bytes, element.length));
}

// Where the DICOM object takes the pixel bytes from: the input itself, or the
// little-endian copy for byte orders DICOM does not know.
std::string place_pixels(AcrPixelRef &reference, const PixelLayout &layout,
                         const ConversionSettings &settings, PixelPlace *place) {
    place->file = reference.file;
    place->offset = uint32_t(reference.offset);
    place->length = reference.length;
    if (reference.byte_order == ACR_ORDER_LITTLE) return std::string();
    // 32-bit cells go to the copy from big endian too: a big-endian reader
    // takes such a cell as two 16-bit words, low word first, which is the
    // layout of type 3, not of type 0.
    if (reference.byte_order == ACR_ORDER_BIG && layout.bits_allocated != 32) {
        place->ts_code = TS_EXPLICIT_VR_BIG_ENDIAN;
        place->ts_uid = UID_EXPLICIT_VR_BIG_ENDIAN;
        place->words = layout.words;
        return std::string();
    }
    const uint64_t length = std::min<uint64_t>(layout.needed ? layout.needed : reference.length,
                                               reference.length);
    if (!settings.copy) return "no place was given for the pixel data copy";
    std::string failure = place_pixel_copy(reference, length, layout.bits_allocated, settings.copy_name,
                                           settings.names_in_use, settings.copy);
    if (!failure.empty()) return failure;
    const std::string &copy = settings.copy->file;
    place->file = copy;
    place->offset = 0;
    place->length = uint32_t(length);
    // The object's reference follows its pixel bytes to the copy.
    if (copy.size() < sizeof reference.file) {
        std::memcpy(reference.file, copy.c_str(), copy.size() + 1);
        reference.offset = 0;
    }
    return std::string();
}

// Hands one element over; returns "" or what failed.
// A text value cut at its zero byte is noted in `cut` as it read up to there.
std::string transfer_element(AppData *app, IOObject *io, AcrElement &acr, const PixelLayout &layout,
                             const ConversionSettings &settings, CutTexts *cut) {
    DicomElement element{};
    element.group = acr.group;
    element.element = acr.element;
    element.length = acr.length;
    element.value = acr.value;
    getVR(app, (uint32_t(acr.group) << 16) | acr.element, &element.vr);
    if (settings.skip_retired && (element.vr == VR_UNKNOWN || element.vr == VR_RETIRED))
        return std::string();

    if (acr.group == 0x0008 && acr.element == 0x0060 && acr.value && acr.length >= 2) {
        char *text = static_cast<char *>(acr.value);
        if (text[0] == 'D' && text[1] == 'R') text[0] = 'C';
    }
    std::string cleaned;
    const char *vr_text = nullptr;
    getVRtext(app, (uint32_t(acr.group) << 16) | acr.element, nullptr, &vr_text);
    if (element.vr == VR_DA || element.vr == VR_TM) {
        const std::string value = acr_value_text(acr);
        cleaned = element.vr == VR_DA ? clean_date(value) : clean_time(value);
        element.value = cleaned.empty() ? nullptr : cleaned.data();
        element.length = uint32_t(cleaned.size());
    } else if (acr.value && !acr.pixel_reference && vr_text && is_text_vr(vr_text)) {
        const std::string value(static_cast<const char *>(acr.value), acr.length);
        cleaned = text_before_zero_byte(value, vr_text);
        // A UI value's own zero pad changes nothing. Zero bytes and blanks
        // behind the first zero byte are padding: only a cut that loses other
        // bytes is worth a word.
        const size_t zero = value.find('\0');
        if (zero != std::string::npos && cleaned != value) {
            if (has_bytes_after_zero_byte(value))
                std::fprintf(stderr, "  Warning: %s text value cut at its zero byte at byte %zu of %zu.\n",
                             tag_text(acr.group, acr.element).c_str(), zero, value.size());
            (*cut)[(uint32_t(acr.group) << 16) | acr.element] = value.substr(0, zero);
            element.value = cleaned.empty() ? nullptr : cleaned.data();
            element.length = uint32_t(cleaned.size());
        }
    }

    PixelPlace place;
    std::vector<uint8_t> descriptor;
    if (acr.group == 0x7FE0 && acr.element == 0x0010 && acr.pixel_reference && acr.value) {
        std::string failure =
            place_pixels(*static_cast<AcrPixelRef *>(acr.value), layout, settings, &place);
        if (!failure.empty()) return failure;
        descriptor = first_descriptor(place);
        element.value = descriptor.data();
        element.length = uint32_t(descriptor.size());
        if (place.words) element.vr = VR_OW;
        io->meta_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
        io->dataset_ts_write = place.ts_code;
        io->meta_header = 1;
        io->copy_pixel_data = 1;
    }
    if (DO_addElement(app, io->object, &element) != 0)
        return "element " + tag_text(acr.group, acr.element) + " could not be added";
    return std::string();
}

}  // namespace

std::string acr_to_dicom(AppData *app, AcrObject *acr, IOObject *io, const ConversionSettings &settings) {
    const AcrPixelRef *reference = acr_pixel_reference(acr);
    const PixelLayout layout =
        pixel_layout_of(acr, reference ? reference->byte_order : ACR_ORDER_LITTLE);
    CutTexts cut;
    for (AcrNode *node = acr->root->first_child; node; node = node->next) {
        if (node->element.group == 0x0000) continue;
        std::string failure = transfer_element(app, io, node->element, layout, settings, &cut);
        if (!failure.empty()) return failure;
    }

    const Target target{app, io->object};
    const std::string modality = add_meta_information(target);
    Modality list = modality_of(modality);
    // A modality outside the SOP class table was given Secondary Capture.
    if (list == Modality::other && sop_class_of(modality).empty()) list = Modality::ot;
    complete_modality(target, list, settings.nm_letter, cut);

    if (!is_absent(target, 0x7FE0, 0x0010) && reference && !complete_descriptor(target, layout))
        return "the pixel data could not be described";
    generate_uids(target);
    return std::string();
}

}  // namespace brenlo
