// Writing through a temporary file that is renamed over the target at the end.
#include "writer_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace velmor {
namespace {

// Also the limit from which write() passes a block straight to the file instead of buffering it.
constexpr size_t kBufferSize = 1u << 20;
constexpr size_t kCopyBlock = 1u << 20;
// How much of a source is mapped at once while copying.
constexpr uint64_t kMapWindow = 8u << 20;

// Reads errno when called, so it belongs directly after the call that failed.
std::string errno_text() { return std::strerror(errno); }

// The file a path finally names: a symbolic link is followed so that the link
// stays and the file it points to is replaced.
std::string resolve_target(const std::string &path) {
    struct stat info {};
    // lstat looks at the link itself, where stat would already report the file behind it.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) return resolved;
    }
    return path;
}

bool write_all(int fd, const uint8_t *bytes, size_t length) {
    // write() may take fewer bytes than asked, so the loop goes on with the rest. A signal that
    // interrupts it before any byte is written just means another try.
    while (length) {
        ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A result of 0 sets no errno, so one is supplied for the message the caller builds
            // from it.
            if (done == 0) errno = ENOSPC;
            return false;
        }
        bytes += done;
        length -= size_t(done);
    }
    return true;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

void OutputFile::fail(const std::string &message) {
    // The first reason is kept, as later failures tend to follow from it. An empty message is
    // replaced because failed() tests whether error_ is empty.
    if (error_.empty()) error_ = message.empty() ? "write failed" : message;
}

// Can be called repeatedly: both fields are reset, and after a successful commit() there is
// nothing left to close or unlink.
void OutputFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::open(const std::string &target) {
    target_ = resolve_target(target);
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            fail(target + ": is a directory");
            return false;
        }
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
        mode_ = info.st_mode & 07777;
        target_existed_ = true;
        target_device_ = uint64_t(info.st_dev);
        target_inode_ = uint64_t(info.st_ino);
    } else {
        // umask() can only be read by setting it, so the second call puts the old value back. A
        // mask of 022 gives a new file the mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~unsigned(mask);
    }
    const size_t slash = target_.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // For "out/scan.v" the pattern is "out/.scan.v.XXXXXX". Staying in the target's directory
    // keeps both names on one file system, which rename() requires.
    std::string pattern = (slash == std::string::npos ? std::string() : directory) + "." + base +
                          ".XXXXXX";
    // mkstemp() writes the chosen name over the X's, so it needs a writable copy ending in zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        fail(target + ": cannot create a file in " + directory + ": " + errno_text());
        return false;
    }
    temporary_ = name.data();
    buffer_.resize(kBufferSize);
    return true;
}

bool OutputFile::flush() {
    if (failed()) return false;
    // On success the descriptor's offset equals position_, which patch(), copy_from() and commit()
    // rely on when they flush first.
    if (used_ && !write_all(fd_, buffer_.data(), used_)) {
        fail(target_ + ": write failed: " + errno_text());
        return false;
    }
    used_ = 0;
    return true;
}

bool OutputFile::write(const void *bytes, size_t length) {
    if (failed() || fd_ < 0) return false;
    const auto *data = static_cast<const uint8_t *>(bytes);
    position_ += length;
    // The buffer goes out first so that the bytes keep their order. With 1,000,000 bytes waiting,
    // a further 100,000 would pass 1,048,576, so the smaller case below flushes too and starts
    // again at 0.
    if (length >= buffer_.size()) {
        if (!flush()) return false;
        if (!write_all(fd_, data, length)) {
            fail(target_ + ": write failed: " + errno_text());
            return false;
        }
        return true;
    }
    if (used_ + length > buffer_.size() && !flush()) return false;
    std::memcpy(buffer_.data() + used_, data, length);
    used_ += length;
    return true;
}

bool OutputFile::patch(uint64_t position, const void *bytes, size_t length) {
    if (!flush()) return false;
    // A patch may replace bytes but not lengthen the file: with 132 bytes written, 4 bytes at 128
    // are accepted and 4 at 130 refused.
    if (position + length > position_) {
        fail(target_ + ": internal error: patch past the end");
        return false;
    }
    const auto *data = static_cast<const uint8_t *>(bytes);
    while (length) {
        // pwrite() leaves the file offset alone, so later writes still append at the end.
        ssize_t done = ::pwrite(fd_, data, length, off_t(position));
        if (done <= 0) {
            fail(target_ + ": write failed: " + errno_text());
            return false;
        }
        data += done;
        position += uint64_t(done);
        length -= size_t(done);
    }
    return true;
}

bool OutputFile::copy_from(int fd, uint64_t position, uint64_t length) {
    if (!flush()) return false;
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
        // mmap() takes only offsets that are multiples of the page size. With 4096-byte pages and
        // start 10000, the mapping begins at 8192 and the wanted bytes lie 1808 into it, so the
        // mapped length is the window plus 1808.
        const uint64_t aligned = start - start % page;
        const size_t mapped_length = size_t(start - aligned + window);
        // A file cut short since it was opened must fail the copy, not fault it.
        struct stat info {};
        // Repeated for each window, because the source may shrink while earlier windows are being
        // copied.
        if (::fstat(fd, &info) != 0 || uint64_t(info.st_size) < start + window) {
            fail(target_ + ": the pixel data source ended early");
            return false;
        }
        void *map = ::mmap(nullptr, mapped_length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                           off_t(aligned));
        bool ok = true;
        if (map != MAP_FAILED) {
            ok = write_all(fd_, static_cast<const uint8_t *>(map) + (start - aligned), size_t(window));
            ::munmap(map, mapped_length);
            if (!ok) {
                fail(target_ + ": write failed: " + errno_text());
                return false;
            }
        } else {
            // Allocated at the first window that cannot be mapped, then reused. A 300-byte copy
            // takes a block of 300 bytes, not the full kCopyBlock.
            if (block.empty()) block.resize(size_t(std::min<uint64_t>(length, kCopyBlock)));
            for (uint64_t at = 0; at < window;) {
                const size_t want = size_t(std::min<uint64_t>(window - at, block.size()));
                // pread() does not move the offset of the caller's descriptor. A result of 0 is
                // the end of the source.
                ssize_t got = ::pread(fd, block.data(), want, off_t(start + at));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    fail(target_ + ": the pixel data source ended early");
                    return false;
                }
                if (!write_all(fd_, block.data(), size_t(got))) {
                    fail(target_ + ": write failed: " + errno_text());
                    return false;
                }
                at += uint64_t(got);
            }
        }
        done += window;
    }
    position_ += length;
    return true;
}

bool OutputFile::is_original_target(const char *path) const {
    struct stat info {};
    // stat follows links, so another spelling of the path or a link to the file matches as well.
    // Device and inode are those noted in open(), before the rename gives the name a new file.
    if (!target_existed_ || !path || ::stat(path, &info) != 0) return false;
    return uint64_t(info.st_dev) == target_device_ && uint64_t(info.st_ino) == target_inode_;
}

bool OutputFile::commit() {
    // Also false when open() never succeeded or the file was already committed.
    if (fd_ < 0 || !flush()) {
        abandon();
        return false;
    }
    // mkstemp() creates the file readable and writable by its owner only, so the mode is set
    // before it takes the target's name.
    if (::fchmod(fd_, mode_) != 0) {
        fail(target_ + ": cannot set permissions: " + errno_text());
    }
    // fd_ is cleared first so that abandon() cannot close the same number a second time.
    const int fd = fd_;
    fd_ = -1;
    // Some file systems report a write error only at close, so this is checked before the old file
    // is replaced.
    if (::close(fd) != 0) fail(target_ + ": write failed: " + errno_text());
    if (!failed() && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(target_ + ": cannot replace the file: " + errno_text());
    if (failed()) {
        abandon();
        return false;
    }
    // The temporary name no longer exists after the rename, and clearing it leaves the destructor
    // nothing to unlink.
    temporary_.clear();
    return true;
}

}  // namespace velmor
