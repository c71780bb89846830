#include "pixel_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "velmor_support/output_file.h"
#include "velmor_support/same_file.h"

namespace brenlo {

std::string pixel_copy_name(const std::string &input) {
    const size_t slash = input.rfind('/');
    const size_t first = slash == std::string::npos ? 0 : slash + 1;
    std::string name = input;
    if (first < name.size()) name[first] = '_';
    else name += '_';
    return name;
}

PixelCopy::~PixelCopy() {
    if (temporary && !file.empty()) ::unlink(file.c_str());
}

namespace {

// A multiple of 4, so every block holds whole 16- and 32-bit samples.
constexpr size_t kBlock = 1u << 20;
// Fresh names tried before a copy gives up.
constexpr int kFreshNameTries = 100;

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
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

// Reads `count` bytes at `offset`: 0, or -1 on a read error (errno set), or 1
// when the file ends first.
int read_exactly(int fd, uint8_t *bytes, size_t count, uint64_t offset) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, bytes + got, count - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return 1;
        got += size_t(n);
    }
    return 0;
}

// Takes one block of the copy; false to stop.
using BlockSink = std::function<bool(const uint8_t *bytes, size_t length)>;

// Hands the copy's bytes to `take` block by block. Returns "" when every
// block was taken or `take` stopped (`*stopped` then set), otherwise why the
// pixel data could not be read.
std::string copy_blocks(const AcrPixelRef &reference, uint64_t length, uint16_t bits_allocated,
                        const BlockSink &take, bool *stopped) {
    *stopped = false;
    Descriptor source;
    source.fd = ::open(reference.file, O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) return system_error(std::string(reference.file) + ": cannot be opened for the pixel copy");
    std::vector<uint8_t> block;
    try {
        block.resize(size_t(std::min<uint64_t>(length, kBlock)));
    } catch (const std::bad_alloc &) {
        return std::string(reference.file) + ": no memory for the pixel copy's buffer";
    }
    for (uint64_t done = 0; done < length;) {
        const size_t part = size_t(std::min<uint64_t>(length - done, block.size()));
        const int read = read_exactly(source.fd, block.data(), part, uint64_t(reference.offset) + done);
        if (read < 0) return system_error(std::string(reference.file) + ": pixel data cannot be read");
        if (read > 0) return std::string(reference.file) + ": the file ends inside its pixel data";
        to_little_endian(block.data(), part, bits_allocated, reference.byte_order);
        if (!take(block.data(), part)) {
            *stopped = true;
            return std::string();
        }
        done += part;
    }
    return std::string();
}

// True when `name` is a regular file (not a link) holding exactly the copy's
// bytes.
bool holds_the_copy(const std::string &name, const AcrPixelRef &reference, uint64_t length,
                    uint16_t bits_allocated) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) != length)
        return false;
    Descriptor existing;
    existing.fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (existing.fd < 0) return false;
    std::vector<uint8_t> theirs;
    uint64_t at = 0;
    bool differs = false;
    const std::string failure = copy_blocks(
        reference, length, bits_allocated,
        [&](const uint8_t *bytes, size_t count) {
            theirs.resize(count);
            if (read_exactly(existing.fd, theirs.data(), count, at) != 0) return false;
            at += count;
            return std::memcmp(bytes, theirs.data(), count) == 0;
        },
        &differs);
    return failure.empty() && !differs;
}

// A name in the folder of `name` that nothing is likely to hold: its file
// name (shortened where needed) and a random ending.
std::string fresh_name(const std::string &name) {
    static std::mt19937 generator{std::random_device{}()};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t slash = name.rfind('/');
    const size_t first = slash == std::string::npos ? 0 : slash + 1;
    std::string fresh = name.substr(0, first) + name.substr(first, 240) + ".";
    for (int i = 0; i < 6; ++i) fresh += kLetters[generator() % (sizeof kLetters - 1)];
    return fresh;
}

}  // namespace

std::string place_pixel_copy(const AcrPixelRef &reference, uint64_t length, uint16_t bits_allocated,
                             const std::string &name, const std::vector<std::string> &names_in_use,
                             PixelCopy *copy) {
    const bool in_use = std::any_of(names_in_use.begin(), names_in_use.end(), [&name](const std::string &other) {
        return !other.empty() && velmor_support::same_file(other, name);
    });
    struct stat info {};
    bool taken = in_use || ::lstat(name.c_str(), &info) == 0;
    if (taken && !in_use && holds_the_copy(name, reference, length, bits_allocated)) {
        copy->file = name;
        copy->temporary = false;
        return std::string();
    }

    velmor_support::OutputOptions options;
    options.new_name_only = true;
    velmor_support::OutputFile out;
    std::string target = taken ? fresh_name(name) : name;
    for (int tries = 1; !out.open(target, options); ++tries) {
        // Only a name taken meanwhile gets another one.
        if (out.error_number() != EEXIST || tries == kFreshNameTries) return out.error();
        target = fresh_name(name);
        taken = true;
    }
    bool stopped = false;
    const std::string failure = copy_blocks(
        reference, length, bits_allocated,
        [&out](const uint8_t *bytes, size_t count) { return out.write(bytes, count); }, &stopped);
    if (!failure.empty()) return failure;
    if (stopped) return out.error();
    for (int tries = 1; !out.commit_without_replacing(target); ++tries) {
        if (out.error_number() != EEXIST || tries == kFreshNameTries) return out.error();
        target = fresh_name(name);
        taken = true;
    }
    copy->file = target;
    copy->temporary = taken;
    if (taken)
        std::fprintf(stderr,
                     "Warning: %s is taken by another file; the pixel data copy goes to %s and is removed "
                     "at the end of this conversion.\n",
                     name.c_str(), target.c_str());
    return std::string();
}

}  // namespace brenlo
