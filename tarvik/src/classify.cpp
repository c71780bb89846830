/*
 * Derives the study type, the tomo kind and the centre-of-rotation flag of an object from three of
 * its attributes. classify_nm_study reads them as text and hands them to classify_values, which
 * checks the SOP class first and then has the third value of the image type looked up in a table.
 * The decision itself works on plain strings and needs no object; its result is copied to the
 * caller's StudyKind at the end.
 */
#include "classify.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvik {
namespace {

const char NM_IMAGE_STORAGE[] = "1.2.840.10008.5.1.4.1.1.20";

struct ImageTypeRow {
    const char *third_value;
    int16_t study_type;
    int16_t tomo_kind;
};

const ImageTypeRow IMAGE_TYPES[] = {
    {"STATIC", STUDY_STATIC, TOMO_NONE},
    {"WHOLE BODY", STUDY_STATIC, TOMO_NONE},
    {"DYNAMIC", STUDY_DYNAMIC, TOMO_NONE},
    {"GATED", STUDY_GATED, TOMO_NONE},
    {"TOMO", STUDY_SPECT, TOMO_ACQUIRED},
    {"GATED TOMO", STUDY_GATED_SPECT, TOMO_ACQUIRED},
    {"RECON TOMO", STUDY_SPECT, TOMO_RECONSTRUCTED},
    {"RECON GATED TOMO", STUDY_GATED_SPECT, TOMO_RECONSTRUCTED},
};

// Longer third values match nothing.
constexpr size_t MAX_THIRD_VALUE = 65;

std::string trim_blanks(const std::string &text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// For ORIGINAL\PRIMARY\GATED TOMO\EMISSION the backslashes are at 8, 16 and 27, so the third value
// is the 10 characters from 17. After trimming it must equal a table entry in full, so GATED TOMO
// does not match GATED. A third value that is not in the table leaves kind unchanged.
void classify_image_type(const std::string &image_type, StudyKind *kind) {
    size_t first = image_type.find('\\');
    if (first == std::string::npos) return;  // a single value says nothing
    size_t second = image_type.find('\\', first + 1);
    if (second == std::string::npos) {
        kind->study_type = STUDY_OTHER;
        return;
    }
    size_t end = image_type.find('\\', second + 1);
    std::string third = trim_blanks(image_type.substr(
        second + 1, end == std::string::npos ? std::string::npos : end - second - 1));
    if (third.size() > MAX_THIRD_VALUE) return;
    for (const ImageTypeRow &row : IMAGE_TYPES) {
        if (third == row.third_value) {
            kind->study_type = row.study_type;
            kind->tomo_kind = row.tomo_kind;
            return;
        }
    }
}

std::optional<std::string> text_of(const NmObject &object, uint16_t group, uint16_t element) {
    auto value = object.find(group, element);
    if (!value) return std::nullopt;
    return value_as_text(*value);
}

}  // namespace

StudyKind classify_values(const std::optional<std::string> &sop_class_uid,
                          const std::optional<std::string> &image_type,
                          const std::optional<std::string> &corrected_image) {
    StudyKind kind;
    if (!sop_class_uid) return kind;
    if (*sop_class_uid != NM_IMAGE_STORAGE) {
        kind.study_type = STUDY_OTHER;
        return kind;
    }
    if (!image_type) {
        kind.study_type = STUDY_OTHER;
        return kind;
    }
    classify_image_type(*image_type, &kind);
    // The flag depends on the tomo_kind found by the call above and is set only for acquired tomo;
    // COR may stand anywhere in the text.
    if (kind.tomo_kind == TOMO_ACQUIRED && corrected_image &&
        corrected_image->find("COR") != std::string::npos) {
        kind.centre_of_rotation = 1;
    }
    return kind;
}

int16_t classify_nm_study(const NmObject &object, StudyKind *kind) {
    StudyKind found = classify_values(text_of(object, 0x0008, 0x0016),
                                      text_of(object, 0x0008, 0x0008),
                                      text_of(object, 0x0028, 0x0051));
    // An unrecognised object leaves the study type as the caller set it.
    if (found.study_type != STUDY_UNKNOWN) kind->study_type = found.study_type;
    // Unlike the study type, these two are overwritten even when nothing was recognised.
    kind->tomo_kind = found.tomo_kind;
    kind->centre_of_rotation = found.centre_of_rotation;
    return 0;
}

}  // namespace tarvik
