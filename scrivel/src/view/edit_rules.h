// Which tags an edit may touch. The save writes some meta elements itself,
// from the object or from what it is saved as, and some tags belong in no
// data set at all: an edit of them would be lost at the save or would make
// the file invalid, so it is refused with the reason instead.
#pragma once

#include <cstdint>
#include <string>

#include "velmor.h"

namespace scrivel {

// Why an element of this tag may not be added or replaced; empty when it may.
std::string refusal_to_add(uint16_t group, uint16_t element);
// Why an element of this tag may not be deleted; empty when it may. Elements
// of the groups no data set holds may go: deleting them mends the object.
std::string refusal_to_delete(uint16_t group, uint16_t element);
// Why `element` may not replace `held` (null: nothing held); empty when it
// may. A replacing element keeps the VR the held one was read with; where
// the save writes that VR (a tag outside the dictionary, a retired tag, or
// one of "OB or OW") and the value is read as bytes, they must make whole
// values of that VR.
std::string refusal_to_replace(const ElementNode *held, const DicomElement &element);

}  // namespace scrivel
