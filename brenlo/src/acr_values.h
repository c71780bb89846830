// Reading elements of the ACR-NEMA object read from the input file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "acrnema.h"

namespace brenlo {

// The top-level element of the tag, or null.
const AcrElement *find_acr_element(const AcrObject *object, uint16_t group, uint16_t element);
// The first 16-bit number of a binary value; none when absent or shorter than 2 bytes.
std::optional<uint16_t> acr_u16(const AcrObject *object, uint16_t group, uint16_t element);
// A text value up to its first zero byte, without trailing blanks.
std::string acr_text(const AcrObject *object, uint16_t group, uint16_t element);
// The pixel data reference the reader made, or null.
AcrPixelRef *acr_pixel_reference(const AcrObject *object);

}  // namespace brenlo
