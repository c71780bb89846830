// New study, series and SOP instance UIDs for the converted object, in place
// of the placeholders of the completion and of any UID the input held.
#pragma once

#include "element_values.h"

namespace brenlo {

void generate_uids(const Target &target);

}  // namespace brenlo
