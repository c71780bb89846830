/*
 * Turns raw element bytes into text, 16-bit numbers and integers, and limits frame loops to what
 * the pixel data holds. The readers take an ElementValue and treat null bytes as an empty or
 * missing value.
 */
#include "nm_object.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace tarvik {

std::string value_as_text(const ElementValue &value) {
    if (!value.bytes) return std::string();
    const void *nul = std::memchr(value.bytes, 0, value.length);
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - value.bytes)
                        : value.length;
    return std::string(reinterpret_cast<const char *>(value.bytes), length);
}

std::optional<uint16_t> first_u16(const ElementValue &value) {
    if (!value.bytes || value.length < 2) return std::nullopt;
    uint16_t number;
    // Copied rather than cast, since the value bytes need not be aligned for a 16-bit read.
    std::memcpy(&number, value.bytes, sizeof number);
    return number;
}

std::vector<uint16_t> u16_values(const ElementValue &value) {
    std::vector<uint16_t> numbers;
    if (!value.bytes) return numbers;
    // An odd last byte is dropped: 5 bytes give 2 numbers.
    numbers.resize(value.length / 2);
    if (!numbers.empty()) std::memcpy(numbers.data(), value.bytes, numbers.size() * 2);
    return numbers;
}

std::optional<int32_t> scan_decimal(const std::string &text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return std::nullopt;
    int64_t magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Capping at each digit keeps long digit strings from overflowing. The cap is one above
        // INT32_MAX so that -2147483648 still comes out exact.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    }
    int64_t number = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

uint32_t usable_frames(int32_t number_of_frames, const PixelDataDescriptor &descriptor) {
    // Must precede the cast: -1 would become 4294967295 and let every stored frame through.
    if (number_of_frames <= 0) return 0;
    return std::min<uint32_t>(static_cast<uint32_t>(number_of_frames), descriptor.image.frames);
}

}  // namespace tarvik
