// Moving a value from an ACR-NEMA tag to the DICOM tag that holds it now.
#pragma once

#include "element_values.h"

namespace brenlo {

// When (from) has a value: adds it as (to), with the value representation of
// (to), removes (from) and returns true. Otherwise changes nothing.
bool move_value(const Target &target, uint16_t from_group, uint16_t from_element, uint16_t to_group,
                uint16_t to_element);

}  // namespace brenlo
