// UIDs under the "2.25." root: the decimal form of a random 128-bit number,
// which needs no registered root and is unique without any bookkeeping.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "velmor.h"

namespace {

// Fills the bytes from the kernel's random source; falls back on a seeded
// generator only when the kernel cannot be asked.
void random_bytes(uint8_t *out, size_t length) {
    size_t filled = 0;
    while (filled < length) {
        ssize_t got = getrandom(out + filled, length - filled, 0);
        if (got <= 0) break;
        filled += size_t(got);
    }
    if (filled == length) return;
    std::random_device device;
    std::mt19937_64 generator(
        (uint64_t(device()) << 32) ^ device() ^
        uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    for (; filled < length; ++filled) out[filled] = uint8_t(generator());
}

std::string decimal(unsigned __int128 value) {
    if (value == 0) return "0";
    std::string digits;
    while (value) {
        digits.insert(digits.begin(), char('0' + int(value % 10)));
        value /= 10;
    }
    return digits;
}

}  // namespace

extern "C" {

int16_t gen_stamp(AppData *, DicomObject *, UidStamp *stamp) {
    if (!stamp) return 1;
    random_bytes(stamp->bytes, sizeof stamp->bytes);
    return 0;
}

int16_t genUID(AppData *, DicomObject *, int, char *uid, UidStamp *) {
    if (!uid) return 1;
    // Each call draws its own number, so UIDs of every kind and call differ.
    uint8_t bytes[16];
    random_bytes(bytes, sizeof bytes);
    unsigned __int128 value = 0;
    for (uint8_t byte : bytes) value = (value << 8) | byte;
    const std::string text = "2.25." + decimal(value);  // at most 44 characters
    std::memcpy(uid, text.c_str(), text.size() + 1);
    return 0;
}

}  // extern "C"
