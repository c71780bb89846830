// Interfile samples of 4 or 8 bytes (32-bit integers, floats, doubles) as the
// 16-bit samples they become: only whole numbers within 16 bits convert, so
// no pixel value ever changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// Width in bytes of the samples a piece flag (INTERFILE_SAMPLES_*) names;
// 0 for an unknown flag or the frame's own width.
size_t wide_sample_width(int flag);

// The value of sample i of `bytes` as the flag reads it.
double wide_sample(const uint8_t *bytes, size_t i, int flag);

// What a run of samples holds.
struct SampleSpan {
    double minimum = 0, maximum = 0;
    bool any = false;
    std::optional<size_t> first_bad;  // a sample that is no whole number (or NaN)
    double bad_value = 0;
    void add(const uint8_t *bytes, size_t count, int flag, size_t first_index);
    // True when every sample is whole and fits 16 bits, signed when one is negative.
    bool fits_16_bits() const;
    bool is_signed() const { return any && minimum < 0; }
};

// Turns `count` wide samples into host-order 16-bit ones (signed or not);
// false when one of them does not fit.
bool narrow_samples(const uint8_t *bytes, size_t count, int flag, bool to_signed, uint16_t *out);

}  // namespace velmor
