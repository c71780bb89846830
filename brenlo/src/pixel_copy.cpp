#include "pixel_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "velmor_support/output_file.h"

namespace brenlo {

std::string pixel_copy_name(const std::string &input) {
    const size_t slash = input.rfind('/');
    const size_t first = slash == std::string::npos ? 0 : slash + 1;
    std::string name = input;
    if (first < name.size()) name[first] = '_';
    else name += '_';
    return name;
}

namespace {

// A multiple of 4, so every block holds whole 16- and 32-bit samples.
constexpr size_t kBlock = 1u << 20;

struct Source {
    int fd = -1;
    ~Source() {
        if (fd >= 0) ::close(fd);
    }
};

// Turns the block's samples from the reference's byte-order type into type 2.
void to_little_endian(uint8_t *bytes, size_t length, uint16_t bits_allocated, int32_t from) {
    if (bits_allocated == 32) {
        // One 32-bit number at a time, so type 1 also gets its halves exchanged.
        for (size_t at = 0; at + 4 <= length; at += 4)
            acr_swap_value(bytes + at, ACR_VR_BD, 4, from, ACR_ORDER_LITTLE);
        return;
    }
    acr_swap_value(bytes, ACR_VR_BI, uint32_t(length), from, ACR_ORDER_LITTLE);
}

std::string system_error(const std::string &what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string swap_pixel_file(const AcrPixelRef &reference, uint64_t length, uint16_t bits_allocated,
                            const std::string &copy) {
    Source source;
    source.fd = ::open(reference.file, O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) return system_error(std::string(reference.file) + ": cannot be opened for the pixel copy");
    velmor_support::OutputFile out;
    if (!out.open(copy)) return out.error();
    std::vector<uint8_t> block;
    try {
        block.resize(size_t(std::min<uint64_t>(length, kBlock)));
    } catch (const std::bad_alloc &) {
        return copy + ": no memory for the copy buffer";
    }
    uint64_t done = 0;
    while (done < length) {
        const size_t part = size_t(std::min<uint64_t>(length - done, block.size()));
        size_t got = 0;
        while (got < part) {
            const ssize_t n = ::pread(source.fd, block.data() + got, part - got,
                                      off_t(uint64_t(reference.offset) + done + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return system_error(std::string(reference.file) + ": pixel data cannot be read");
            if (n == 0)
                return std::string(reference.file) + ": the file ends inside its pixel data";
            got += size_t(n);
        }
        to_little_endian(block.data(), part, bits_allocated, reference.byte_order);
        if (!out.write(block.data(), part)) return out.error();
        done += part;
    }
    if (!out.commit()) return out.error();
    return std::string();
}

}  // namespace brenlo
