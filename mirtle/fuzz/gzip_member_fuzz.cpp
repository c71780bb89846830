// The gzip decoder's reading of a coded frame on arbitrary bytes: the first
// two give the frame's length, the rest is the coded frame. Whatever they
// are, the reading stays inside the frame and says what it found; a frame it
// takes as exact is filled to its length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gzip_member.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint32_t length = uint32_t(data[0]) << 8 | data[1];
    std::vector<uint8_t> coded(data + 2, data + size);
    std::FILE *file = fmemopen(coded.empty() ? nullptr : coded.data(), coded.size(), "rb");
    if (!file) return 0;
    std::vector<uint8_t> frame(length);
    // Small pieces, so that members cross the ends of the pieces read.
    const mirtle::MemberReading reading = mirtle::read_member(file, frame.data(), length, 7);
    std::fclose(file);
    if (reading.outcome == mirtle::MemberReading::kExact && reading.produced != length) std::abort();
    return 0;
}
