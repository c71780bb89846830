// Descriptor checks and byte-order helpers shared by the writer and the kernel.
#include "pixel_source.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace velmor {

bool descriptor_is_consistent(const PixelDataDescriptor *descriptor, size_t available) {
    if (!descriptor || available < PIXEL_DESCRIPTOR_HEAD_SIZE) return false;
    const uint32_t size = descriptor->size;
    if (size < PIXEL_DESCRIPTOR_HEAD_SIZE || size > available) return false;
    return uint64_t(PIXEL_DESCRIPTOR_SIZE(descriptor->pieces)) <= size;
}

const char *native_uid(int32_t code) {
    switch (code) {
    case TS_IMPLICIT_VR_LITTLE_ENDIAN: return UID_IMPLICIT_VR_LITTLE_ENDIAN;
    case TS_EXPLICIT_VR_LITTLE_ENDIAN: return UID_EXPLICIT_VR_LITTLE_ENDIAN;
    case TS_EXPLICIT_VR_BIG_ENDIAN: return UID_EXPLICIT_VR_BIG_ENDIAN;
    default: return "";
    }
}

int32_t native_code_of_uid(const std::string &uid) {
    for (int32_t code = 0; code <= 2; ++code)
        if (same_text(uid, native_uid(code))) return code;
    return -1;
}

bool same_text(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string field_text(const char *field, size_t size) {
    const void *end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char *>(end) - field : size);
}

std::string descriptor_uid(const PixelDataDescriptor *descriptor) {
    std::string uid = field_text(descriptor->ts_uid, sizeof descriptor->ts_uid);
    // UIDs stored in files may carry a trailing blank or zero of padding.
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) uid.pop_back();
    if (uid.empty()) uid = native_uid(descriptor->ts_code);
    return uid;
}

void swap_groups(uint8_t *bytes, size_t length, int width) {
    if (width <= 1) return;
    const size_t whole = length - length % size_t(width);
    size_t i = 0;
    // Eight bytes at a time: several samples per step, which the compiler
    // turns into a few shifts and masks (pixel data runs to gigabytes).
    if (width == 2) {
        for (; i + 8 <= whole; i += 8) {
            uint64_t x;
            std::memcpy(&x, bytes + i, 8);
            x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
            std::memcpy(bytes + i, &x, 8);
        }
    } else if (width == 4) {
        for (; i + 8 <= whole; i += 8) {
            uint64_t x;
            std::memcpy(&x, bytes + i, 8);
            x = __builtin_bswap64(x);
            x = (x << 32) | (x >> 32);
            std::memcpy(bytes + i, &x, 8);
        }
    }
    for (; i < whole; i += size_t(width)) std::reverse(bytes + i, bytes + i + width);
}

}  // namespace velmor
