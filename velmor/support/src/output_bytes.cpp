// The bytes of an output: buffered writes, patches and copies from a file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "velmor_support/output_file.h"

namespace velmor_support {
namespace {

constexpr size_t kCopyBlock = 1u << 20;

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
    if (used_ && !write_all(fd_, buffer_.get(), used_)) {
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
    if (length >= buffer_size_) {
        if (!flush_buffer()) return false;
        if (!write_all(fd_, data, length)) {
            fail_errno(": write failed");
            return false;
        }
        return true;
    }
    if (used_ + length > buffer_size_ && !flush_buffer()) return false;
    std::memcpy(buffer_.get() + used_, data, length);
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
    // The source is read a block at a time into memory that starts at the
    // same place in a page as the block's bytes will lie in the output (half
    // a page in where that is a page's start): the kernel copies such a block
    // into the file's pages fastest, whatever the page cache last did with
    // the source. (Mapping the source ran at three to four times cp's time
    // whenever its cached pages had last been read rather than mapped.)
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t block_size = size_t(std::min<uint64_t>(length, kCopyBlock));
    std::vector<uint8_t> storage(block_size + page);
    size_t page_offset = size_t(position_ % page);
    if (page_offset == 0) page_offset = page / 2;
    const uintptr_t address = reinterpret_cast<uintptr_t>(storage.data());
    uint8_t *block = storage.data() + (page_offset - address % page + page) % page;
    for (uint64_t done = 0; done < length;) {
        const size_t want = size_t(std::min<uint64_t>(length - done, block_size));
        const ssize_t got = ::pread(fd, block, want, off_t(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            fail(name_ + ": the file copied from ended early", EIO);
            return false;
        }
        if (!write_all(fd_, block, size_t(got))) {
            fail_errno(": write failed");
            return false;
        }
        done += uint64_t(got);
        position_ += uint64_t(got);
    }
    return true;
}

}  // namespace velmor_support
