// Reading and narrowing Interfile samples of 4 and 8 bytes.
#include "interfile_samples.h"

#include <cmath>
#include <cstring>

#include "velmor.h"

namespace velmor {

namespace {

// Builds the number from its most significant byte down, whatever the host's byte order. The
// little-endian bytes 01 02 00 00 are taken from the back and give 0x0201, or 513.
uint64_t load(const uint8_t *p, size_t width, bool little) {
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) {
        const uint8_t byte = little ? p[width - 1 - k] : p[k];
        value = (value << 8) | byte;
    }
    return value;
}

}  // namespace

size_t wide_sample_width(int flag) {
    switch (flag & 0xFF) {
    case INTERFILE_SAMPLES_INT32:
    case INTERFILE_SAMPLES_UINT32:
    case INTERFILE_SAMPLES_FLOAT32:
        return 4;
    case INTERFILE_SAMPLES_FLOAT64:
        return 8;
    default:
        return 0;
    }
}

// An unknown flag has width 0, so no byte is read and the result is 0. 32-bit integers fit a
// double exactly.
double wide_sample(const uint8_t *bytes, size_t i, int flag) {
    const size_t width = wide_sample_width(flag);
    const bool little = (flag & INTERFILE_SAMPLES_LITTLE_ENDIAN) != 0;
    const uint64_t raw = load(bytes + i * width, width, little);
    switch (flag & 0xFF) {
    case INTERFILE_SAMPLES_INT32:
        return double(int32_t(uint32_t(raw)));
    case INTERFILE_SAMPLES_UINT32:
        return double(uint32_t(raw));
    case INTERFILE_SAMPLES_FLOAT32: {
        const uint32_t bits = uint32_t(raw);
        float value;
        // The bits are copied, not converted: they already are the float's pattern.
        std::memcpy(&value, &bits, 4);
        return double(value);
    }
    case INTERFILE_SAMPLES_FLOAT64: {
        double value;
        std::memcpy(&value, &raw, 8);
        return value;
    }
    default:
        return 0;
    }
}

void SampleSpan::add(const uint8_t *bytes, size_t count, int flag, size_t first_index) {
    for (size_t i = 0; i < count; ++i) {
        const double value = wide_sample(bytes, i, flag);
        // Infinity equals its own floor, so it needs the isfinite test. Bad samples leave the
        // range untouched.
        if (!std::isfinite(value) || std::floor(value) != value) {
            if (!first_bad) {
                first_bad = first_index + i;
                bad_value = value;
            }
            continue;
        }
        // `any` lets the first whole value replace the initial 0: samples 5 to 9 give minimum 5.
        if (!any || value < minimum) minimum = value;
        if (!any || value > maximum) maximum = value;
        any = true;
    }
}

bool SampleSpan::fits_16_bits() const {
    if (first_bad) return false;
    if (!any) return true;
    // One negative sample forces the signed range: -1 to 40000 does not fit, 0 to 40000 does.
    if (minimum < 0) return minimum >= -32768 && maximum <= 32767;
    return maximum <= 65535;
}

bool narrow_samples(const uint8_t *bytes, size_t count, int flag, bool to_signed, uint16_t *out) {
    const double low = to_signed ? -32768 : 0, high = to_signed ? 32767 : 65535;
    for (size_t i = 0; i < count; ++i) {
        const double value = wide_sample(bytes, i, flag);
        // Written as a negated range so that NaN fails too. Samples before the failing one are
        // already in `out`.
        if (!(value >= low && value <= high) || std::floor(value) != value) return false;
        out[i] = to_signed ? uint16_t(int16_t(value)) : uint16_t(value);
    }
    return true;
}

}  // namespace velmor
