// Study classification: which kind of Nuclear Medicine study an object holds.
#pragma once

#include <optional>
#include <string>

#include "nm_object.h"
#include "nm_records.h"

namespace tarvik {

// Fills *kind from SOP Class UID, Image Type and Corrected Image. Always 0.
int16_t classify_nm_study(const NmObject &object, StudyKind *kind);

// The same decision from the three values as text (nothing: element absent).
StudyKind classify_values(const std::optional<std::string> &sop_class_uid,
                          const std::optional<std::string> &image_type,
                          const std::optional<std::string> &corrected_image);

}  // namespace tarvik
