// The bytes of an output: buffered writes, patches and copies from a file.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "velmor_support/output_file.h"

namespace velmor_support {
namespace {

constexpr size_t kCopyBlock = 1u << 20;
// How much of a source is mapped at once while copying.
constexpr uint64_t kMapWindow = 8u << 20;

bool write_all(int fd, const uint8_t *bytes, size_t length) {
    while (length) {
        const ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        bytes += done;
        length -= size_t(done);
    }
    return true;
}

}  // namespace

bool OutputFile::flush_buffer() {
    if (failed()) return false;
    if (used_ && !write_all(fd_, buffer_.data(), used_)) {
        fail_errno(": write failed");
        return false;
    }
    used_ = 0;
    return true;
}

bool OutputFile::append(const void *bytes, size_t length) {
    if (failed()) return false;
    if (fd_ < 0 || committed_) {
        fail(name_ + ": the output is not open", EBADF);
        return false;
    }
    const auto *data = static_cast<const uint8_t *>(bytes);
    position_ += length;
    if (length >= buffer_.size()) {
        if (!flush_buffer()) return false;
        if (!write_all(fd_, data, length)) {
            fail_errno(": write failed");
            return false;
        }
        return true;
    }
    if (used_ + length > buffer_.size() && !flush_buffer()) return false;
    std::memcpy(buffer_.data() + used_, data, length);
    used_ += length;
    return true;
}

bool OutputFile::write(const void *bytes, size_t length) {
    return sync_stream() && append(bytes, length);
}

uint64_t OutputFile::tell() {
    sync_stream();
    return position_;
}

bool OutputFile::patch(uint64_t position, const void *bytes, size_t length) {
    if (!sync_stream() || !flush_buffer()) return false;
    if (in_place_ && device_fd_ < 0) {
        fail(name_ + ": bytes sent to a device or pipe cannot be rewritten", ESPIPE);
        return false;
    }
    if (position > position_ || length > position_ - position) {
        fail(name_ + ": internal error: patch past the end", EINVAL);
        return false;
    }
    const auto *data = static_cast<const uint8_t *>(bytes);
    while (length) {
        const ssize_t done = ::pwrite(fd_, data, length, off_t(position));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            fail_errno(": write failed");
            return false;
        }
        data += done;
        position += uint64_t(done);
        length -= size_t(done);
    }
    return true;
}

bool OutputFile::copy_from(int fd, uint64_t position, uint64_t length) {
    if (!sync_stream() || !flush_buffer()) return false;
    if (fd_ < 0) {
        fail(name_ + ": the output is not open", EBADF);
        return false;
    }
    // The source is mapped a window at a time and written straight from the
    // mapping: one copy, like cp's, whatever the two files' alignments
    // (in-kernel copying slows down badly when they differ). Where it cannot
    // be mapped, it is read.
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> block;
    uint64_t done = 0;
    while (done < length) {
        const uint64_t window = std::min<uint64_t>(length - done, kMapWindow);
        const uint64_t start = position + done;
        const uint64_t aligned = start - start % page;
        const size_t mapped_length = size_t(start - aligned + window);
        // A file cut short since it was opened must fail the copy, not fault it.
        struct stat info {};
        if (::fstat(fd, &info) != 0 || uint64_t(info.st_size) < start + window) {
            fail(name_ + ": the file copied from ended early", EIO);
            return false;
        }
        void *map = ::mmap(nullptr, mapped_length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                           off_t(aligned));
        if (map != MAP_FAILED) {
            const bool ok =
                write_all(fd_, static_cast<const uint8_t *>(map) + (start - aligned), size_t(window));
            ::munmap(map, mapped_length);
            if (!ok) {
                fail_errno(": write failed");
                return false;
            }
        } else {
            if (block.empty()) block.resize(size_t(std::min<uint64_t>(length, kCopyBlock)));
            for (uint64_t at = 0; at < window;) {
                const size_t want = size_t(std::min<uint64_t>(window - at, block.size()));
                const ssize_t got = ::pread(fd, block.data(), want, off_t(start + at));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    fail(name_ + ": the file copied from ended early", EIO);
                    return false;
                }
                if (!write_all(fd_, block.data(), size_t(got))) {
                    fail_errno(": write failed");
                    return false;
                }
                at += uint64_t(got);
            }
        }
        done += window;
        position_ += window;
    }
    return true;
}

}  // namespace velmor_support
