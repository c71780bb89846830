// Descriptor checks and byte-order helpers shared by the writer and the kernel.
#include "pixel_source.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor {

// Checks pixel descriptors, reads their fixed-size text and swaps byte order in place. For a swap,
// swap_groups cuts the length to whole groups and hands widths 2 and 4 to swap_blocks, whose loops
// run from the widest step to the narrowest, each starting at the offset where the one before
// stopped. What is left, and any other width above 1, is reversed group by group.
bool descriptor_is_consistent(const PixelDataDescriptor *descriptor, size_t available) {
    // The head has to lie within the storage before the size word can be read from it.
    if (!descriptor || available < PIXEL_DESCRIPTOR_HEAD_SIZE) return false;
    const uint32_t size = descriptor->size;
    if (size < PIXEL_DESCRIPTOR_HEAD_SIZE || size > available) return false;
    return uint64_t(PIXEL_DESCRIPTOR_SIZE(descriptor->pieces)) <= size;
}

bool same_text(const std::string &a, const std::string &b) {
    // Equal lengths are required first, so "1.2" does not match "1.2.840" as a prefix.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string field_text(const char *field, size_t size) {
    // A field filled to its last byte has no zero; the bounded search then yields all `size`
    // characters.
    const void *end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char *>(end) - field : size);
}

std::string descriptor_uid(const PixelDataDescriptor *descriptor) {
    std::string uid = field_text(descriptor->ts_uid, sizeof descriptor->ts_uid);
    // UIDs stored in files may carry a trailing blank or zero of padding.
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) uid.pop_back();
    // Tested after the padding is stripped, so a text of blanks alone also falls back to the code.
    if (uid.empty()) uid = native_uid(descriptor->ts_code);
    return uid;
}

namespace {

// Exchanges the bytes of each 16-bit word: 0x1122334455667788 becomes 0x2211443366558877.
inline uint64_t swap_pairs(uint64_t x) {
    return ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
}

inline uint64_t swap_quads(uint64_t x) {
    // Reversing all eight bytes also exchanges the two 32-bit samples; the rotation puts them
    // back, so 0x1122334455667788 gives 0x4433221188776655.
    x = __builtin_bswap64(x);
    return (x << 32) | (x >> 32);
}

}  // namespace

namespace {

#if defined(__x86_64__)
// 32 bytes a step where the processor has AVX2: a swapping write spends a
// good part of its time here, on bytes already in the cache.
__attribute__((target("avx2"))) size_t swap_blocks_avx2(uint8_t *target, const uint8_t *source,
                                                         size_t length, int width) {
    // The shuffle works on each 16-byte half separately, hence the indices 0 to 15 appear twice.
    const __m256i order =
        width == 2 ? _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                      1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14)
                   : _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                      3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + i), _mm256_shuffle_epi8(v, order));
    }
    return i;
}

bool has_avx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

// Swaps whole 16-byte blocks from source to target; returns the bytes done.
size_t swap_blocks(uint8_t *target, const uint8_t *source, size_t length, int width) {
    // Carried through all the loops: 62 bytes at width 2 with AVX2 go 32, 48, 56, and the caller
    // swaps the last three pairs.
    size_t i = 0;
#if defined(__x86_64__)
    if (has_avx2()) i = swap_blocks_avx2(target, source, length, width);
#endif
#if defined(__SSE2__)
    if (width == 2) {
        for (; i + 16 <= length; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(target + i),
                             _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
        }
    } else {
        // SSE2 has no byte shuffle, so it takes two steps: bytes 0 1 2 3 become 2 3 0 1, then 3 2
        // 1 0.
        for (; i + 16 <= length; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i));
            // Exchange the 16-bit halves of each 32-bit sample, then the bytes of each half.
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(target + i),
                             _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
        }
    }
#endif
    if (width == 2) {
        for (; i + 8 <= length; i += 8) {
            uint64_t x;
            // Copying through memcpy allows any alignment of the buffers.
            std::memcpy(&x, source + i, 8);
            x = swap_pairs(x);
            std::memcpy(target + i, &x, 8);
        }
    } else {
        for (; i + 8 <= length; i += 8) {
            uint64_t x;
            std::memcpy(&x, source + i, 8);
            x = swap_quads(x);
            std::memcpy(target + i, &x, 8);
        }
    }
    return i;
}

}  // namespace

void swap_groups(uint8_t *bytes, size_t length, int width) {
    // Also keeps a zero width out of the remainder below.
    if (width <= 1) return;
    const size_t whole = length - length % size_t(width);
    // Source and target may be the same buffer because each step loads its block before storing
    // it.
    size_t i = (width == 2 || width == 4) ? swap_blocks(bytes, bytes, whole, width) : 0;
    for (; i < whole; i += size_t(width)) std::reverse(bytes + i, bytes + i + width);
}

}  // namespace velmor
