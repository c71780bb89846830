// The file meta information and the SOP class of the converted object.
#pragma once

#include <string>

#include "element_values.h"

namespace brenlo {

// The SOP class UID of a modality ("" for one outside the table).
std::string sop_class_of(const std::string &modality);

// Adds (0008,0060) "OT" when the object has no modality; then the SOP class
// as (0002,0002) and (0008,0016). A modality without a SOP class is warned
// about and gets the Secondary Capture class. Returns the modality.
std::string add_sop_class(const Target &target);

// (0002,0001), the SOP class, (0002,0010), (0002,0012), (0002,0013),
// (0002,0016) and (0002,0100), in this order. Returns the modality.
std::string add_meta_information(const Target &target);

}  // namespace brenlo
