// Pixel data descriptors as the writer and the codec kernel see them: checks
// of a descriptor's shape, where a frame's bytes lie, and byte-order helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "transfer_syntax.h"
#include "velmor.h"

namespace velmor {

// True when the descriptor's size word holds its head and all its pieces and
// fits the `available` bytes of storage it came in (pass the size word itself
// when the storage is the descriptor's own).
bool descriptor_is_consistent(const PixelDataDescriptor *descriptor, size_t available);

// The transfer-syntax UID of the pixel bytes: the descriptor's own text, or the
// UID of its code when the text is empty (objects built without a file). Empty
// when neither names one.
std::string descriptor_uid(const PixelDataDescriptor *descriptor);

// Case-insensitive comparison of two UID or name texts.
bool same_text(const std::string &a, const std::string &b);
// A fixed-size text field as a string (stops at the first zero or the end).
std::string field_text(const char *field, size_t size);

// Bytes that change order together in native pixel data when the byte order
// changes. Above 8 bits allocated the value is OW, a string of 16-bit words,
// and swaps as words whatever the samples' width (12-bit packed samples, 24,
// 64), as other readers and writers swap OW; 32-bit samples swap whole, as
// readers that take the samples' width from Bits Allocated expect. 8 bits or
// fewer (OB) keep their order.
inline int native_swap_width(uint16_t bits_allocated) {
    return bits_allocated == 32 ? 4 : bits_allocated > 8 ? 2 : 1;
}
// The width of what changes order in a descriptor's native pixel bytes: 8-bit
// samples paired in 16-bit words (VR OW) swap as words.
inline int pixel_swap_width(const PixelDataDescriptor *d) {
    if (d->word_samples && d->image.bits_allocated <= 8) return 2;
    return native_swap_width(d->image.bits_allocated);
}
// Reverses every `width`-byte group of `length` bytes in place (a trailing
// partial group is left alone).
void swap_groups(uint8_t *bytes, size_t length, int width);

}  // namespace velmor
