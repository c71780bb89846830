// Facts about the two-letter value representations that the reader needs:
// which ones exist, which carry a 32-bit length in explicit VR, and how wide
// the numbers are that must be swapped when the file is big endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor {

// True for the two letters of a value representation of the standard.
bool is_known_vr(const char vr[2]);
// True when explicit VR encodes this VR with 2 reserved bytes and a 32-bit length.
bool has_long_length(const char vr[2]);
// Width of the numbers of a VR for byte swapping (2, 4, 8), or 0 when its
// bytes keep their order (texts, OB, UN, SQ).
unsigned swap_width(const char vr[2]);
// Reverses the byte order of every whole `width`-byte number of the value.
void swap_value(uint8_t *value, size_t length, unsigned width);

}  // namespace velmor
