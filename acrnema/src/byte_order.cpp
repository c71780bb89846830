// Byte-order types of ACR-NEMA files: detection and conversion of values
// between them. A conversion is made of two steps: the bytes step swaps the
// two bytes of every 16-bit word, the halves step the two halves of a 32-bit
// number.
#include <cstdio>
#include <cstring>
#include <sys/types.h>

#include "acr_internal.h"

namespace acrnema {

int32_t &current_byte_order() {
    static int32_t type = ACR_ORDER_BIG;
    return type;
}

}  // namespace acrnema

namespace {

constexpr int kBytesStep = 1;
constexpr int kHalvesStep = 2;

int steps(int32_t from, int32_t to) {
    if (from < 0 || from > 3 || to < 0 || to > 3) return 0;
    const bool from_bytes = from == 0 || from == 3;
    const bool to_bytes = to == 0 || to == 3;
    const bool from_halves = from == 0 || from == 1;
    const bool to_halves = to == 0 || to == 1;
    return (from_bytes != to_bytes ? kBytesStep : 0) | (from_halves != to_halves ? kHalvesStep : 0);
}

// The type whose 32-bit layout puts the low byte of the number 4 (or 1) first
// at the given byte position.
int32_t type_of_layout(const unsigned char bytes[4], unsigned char low) {
    if (bytes[0] == low) return ACR_ORDER_LITTLE;
    if (bytes[1] == low) return ACR_ORDER_BYTES_SWAPPED;
    if (bytes[2] == low) return ACR_ORDER_WORDS_SWAPPED;
    if (bytes[3] == low) return ACR_ORDER_BIG;
    return ACR_ORDER_UNKNOWN;
}

}  // namespace

extern "C" void acr_swap_pairs(void *bytes, uint32_t length) {
    // Word by word through memcpy: no alignment is assumed, and compilers
    // turn the loop into vector byte shuffles for large pixel blocks.
    auto *p = static_cast<unsigned char *>(bytes);
    const uint32_t words = length / 2;
    for (uint32_t i = 0; i < words; ++i) {
        uint16_t word;
        std::memcpy(&word, p + 2 * i, 2);
        word = uint16_t((word << 8) | (word >> 8));
        std::memcpy(p + 2 * i, &word, 2);
    }
}

extern "C" void acr_swap_halves(void *bytes) {
    auto *p = static_cast<unsigned char *>(bytes);
    unsigned char low[2];
    std::memcpy(low, p, 2);
    std::memcpy(p, p + 2, 2);
    std::memcpy(p + 2, low, 2);
}

extern "C" void acr_swap_value(void *bytes, int32_t vr, uint32_t length, int32_t from, int32_t to) {
    // Texts and values of unknown representation are never converted.
    if (!bytes || (vr != ACR_VR_BI && vr != ACR_VR_BD)) return;
    const int code = steps(from, to);
    if (code & kBytesStep) acr_swap_pairs(bytes, length);
    // A BD value is one 32-bit number: only its first four bytes are halves.
    if ((code & kHalvesStep) && vr == ACR_VR_BD && length >= 4) acr_swap_halves(bytes);
}

extern "C" int32_t acr_byte_order(const char *path) {
    if (!path) return ACR_ORDER_UNKNOWN;
    FILE *file = std::fopen(path, "rb");
    if (!file) return ACR_ORDER_UNKNOWN;
    unsigned char head[8];
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got < sizeof head) return ACR_ORDER_UNKNOWN;
    // The first element is a group length, whose value length is 4.
    return type_of_layout(head + 4, 4);
}

extern "C" int32_t acr_host_order(void) {
    const uint32_t one = 1;
    unsigned char bytes[4];
    std::memcpy(bytes, &one, sizeof bytes);
    return type_of_layout(bytes, 1);
}

extern "C" int16_t acr_is_acr_nema(const char *path) {
    FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return 1;
    char text[8];
    const bool found = fseeko(file, 32, SEEK_SET) == 0 && std::fread(text, 1, 8, file) == 8 &&
                       std::memcmp(text, "ACR-NEMA", 8) == 0;
    std::fclose(file);
    return found ? 0 : 1;
}

extern "C" int64_t acr_file_length(FILE *stream) {
    if (!stream) return -1;
    const off_t position = ftello(stream);
    if (position < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(stream);
    fseeko(stream, position, SEEK_SET);
    return length;
}
