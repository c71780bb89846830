// Opening an output by what its name leads to, and putting it in place.
#include "velmor_support/output_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output_target.h"

namespace velmor_support {
namespace {

constexpr size_t kBufferSize = 1u << 20;

// An unnamed file for gathering bytes, gone when closed.
int open_gathering_file() {
    const char *tmpdir = std::getenv("TMPDIR");
    const std::string directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = directory + "/velmor-output.XXXXXX";
    fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

void OutputFile::fail(const std::string &message, int error_number) {
    if (!error_.empty()) return;
    error_ = message.empty() ? name_ + ": write failed" : message;
    error_number_ = error_number ? error_number : EIO;
}

void OutputFile::fail_errno(const std::string &what) {
    const int number = errno;
    fail(name_ + what + ": " + std::strerror(number), number);
}

bool OutputFile::open(const std::string &target, const OutputOptions &options) {
    abandon();
    options_ = options;
    name_ = target;
    path_.clear();
    in_place_ = replaces_existing_ = committed_ = abandoning_ = name_taken_ = false;
    used_ = 0;
    position_ = 0;
    error_.clear();
    error_number_ = 0;
    if (target.empty()) {
        fail("an output file needs a name", ENOENT);
        return false;
    }
    if (!buffer_) {
        buffer_.reset(new uint8_t[kBufferSize]);
        buffer_size_ = kBufferSize;
    }

    if (options.new_name_only) {
        // Nothing under the name is looked into: it is only claimed when free.
        struct stat info {};
        path_ = target;
        if (::lstat(target.c_str(), &info) == 0) {
            fail(name_ + ": already exists", EEXIST);
            return false;
        }
        mode_ = new_file_mode();
        return create_temporary(directory_of(path_), file_name_of(path_));
    }

    // What the name finally leads to, as the kernel sees it (this also
    // follows the links of /proc, such as /dev/stdout, which name no path).
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        fail_errno("");
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        fail(name_ + ": is a directory", EISDIR);
        return false;
    }
    if (exists && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode))) {
        path_ = target;
        return open_in_place();
    }
    if (exists && !S_ISREG(info.st_mode)) {
        fail(name_ + ": is neither a file, a device nor a pipe", EINVAL);
        return false;
    }
    // A file to replace or to make: its own name, where the temporary file
    // goes and which the rename replaces.
    if (!follow_links(target, &path_)) {
        fail_errno(": cannot follow the symbolic link");
        return false;
    }
    if (exists) {
        struct stat final_file {};
        if (::stat(path_.c_str(), &final_file) != 0 || final_file.st_dev != info.st_dev ||
            final_file.st_ino != info.st_ino) {
            // A link that leads to a file no path names (a deleted file's).
            fail(name_ + ": leads to a file that has no name of its own to replace", ENOENT);
            return false;
        }
        // Renaming would replace a file its owner has kept from us.
        if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
            fail_errno("");
            return false;
        }
        replaces_existing_ = true;
        mode_ = info.st_mode & 07777;
        owner_ = info.st_uid;
        group_ = info.st_gid;
        target_device_ = uint64_t(info.st_dev);
        target_inode_ = uint64_t(info.st_ino);
    } else {
        mode_ = new_file_mode();
    }
    const std::string base = file_name_of(path_);
    if (base.empty() || base == "." || base == "..") {
        fail(name_ + ": is a directory", EISDIR);
        return false;
    }
    return create_temporary(directory_of(path_), base);
}

bool OutputFile::open_in_place() {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail_errno("");
        return false;
    }
    in_place_ = true;
    if (!options_.patchable) {
        fd_ = fd;
        return true;
    }
    device_fd_ = fd;
    fd_ = open_gathering_file();
    if (fd_ < 0) {
        fail_errno(": cannot create a scratch file to gather the output in");
        return false;
    }
    return true;
}

bool OutputFile::create_temporary(const std::string &directory, const std::string &base) {
    const SignalsHeldBack made_and_held;
    const std::string &preferred = options_.preferred_temporary_name;
    if (!preferred.empty() && preferred != base && preferred.find('/') == std::string::npos) {
        // Only a name that holds nothing at all: never a link, never a file
        // of someone else's.
        const std::string name = directory + "/" + preferred;
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temporary_ = name;
            temporary_on_signal_.hold(temporary_);
            return true;
        }
    }
    std::string name = temporary_template(directory, base);
    fd_ = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd_ < 0) {
        fail_errno(": cannot create a file in " + directory);
        return false;
    }
    temporary_ = name;
    temporary_on_signal_.hold(temporary_);
    return true;
}

bool OutputFile::finish_bytes() {
    if (fd_ < 0 && temporary_.empty() && !failed()) fail(name_ + ": the output is not open", EBADF);
    const bool synced = sync_stream();
    close_stream();
    return synced && flush_buffer() && !failed();
}

bool OutputFile::finish_temporary() {
    if (fd_ < 0) return true;  // finished before (a name tried earlier was taken)
    if (replaces_existing_ && (owner_ != uint64_t(::geteuid()) || group_ != uint64_t(::getegid()))) {
        // The new file keeps the old one's owner where we may give it (root
        // writing a user's file); the mode is set after, as chown clears set-id bits.
        if (::fchown(fd_, uid_t(owner_), gid_t(group_)) != 0 &&
            ::fchown(fd_, uid_t(-1), gid_t(group_)) != 0) {
            // Ours it stays: the mode below still keeps it from others.
        }
    }
    if (::fchmod(fd_, mode_t(mode_)) != 0) fail_errno(": cannot set the permissions");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail_errno(": write failed");
    return !failed();
}

bool OutputFile::deliver_in_place() {
    if (device_fd_ >= 0) {
        off_t from = 0;
        while (!failed() && uint64_t(from) < position_) {
            const ssize_t sent = ::sendfile(device_fd_, fd_, &from, size_t(position_ - uint64_t(from)));
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) {
                if (sent == 0) errno = ENOSPC;
                fail_errno(": write failed");
            }
        }
        ::close(fd_);
        fd_ = device_fd_;
        device_fd_ = -1;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail_errno(": write failed");
    return !failed();
}

bool OutputFile::commit() {
    if (committed_) return true;
    if (options_.new_name_only) return commit_without_replacing();
    if (!finish_bytes() || !(in_place_ ? deliver_in_place() : finish_temporary())) {
        abandon();
        return false;
    }
    // Renamed over the old file, never removed first: the name holds a whole
    // file at every moment. On ext4 such a rename also starts writing the new
    // data out at once (auto_da_alloc), which costs time on large outputs but
    // keeps a crash soon after from leaving an empty file where a good one stood.
    if (!in_place_ && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail_errno(": cannot replace the file");
        abandon();
        return false;
    }
    temporary_.clear();
    temporary_on_signal_.release();
    committed_ = true;
    return true;
}

bool OutputFile::commit_without_replacing(const std::string &name) {
    if (committed_) return true;
    if (name_taken_) {
        // A taken name is no failure of the bytes: another name may be tried.
        error_.clear();
        error_number_ = 0;
        name_taken_ = false;
    }
    const std::string &target = name.empty() ? name_ : name;
    if (in_place_) {
        fail(target + ": already exists", EEXIST);
        abandon();
        return false;
    }
    if (!finish_bytes() || !finish_temporary()) {
        abandon();
        return false;
    }
    int result = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: a second link to the new file
        // fails the same way when the name is taken.
        result = ::link(temporary_.c_str(), target.c_str());
        if (result == 0) ::unlink(temporary_.c_str());
    }
    if (result != 0) {
        if (errno == EEXIST) {
            error_ = target + ": already exists";
            error_number_ = EEXIST;
            name_taken_ = true;
            return false;
        }
        const int number = errno;
        fail(target + ": cannot be created: " + std::strerror(number), number);
        abandon();
        return false;
    }
    temporary_.clear();
    temporary_on_signal_.release();
    committed_ = true;
    return true;
}

void OutputFile::abandon() {
    abandoning_ = true;
    close_stream();
    abandoning_ = false;
    if (fd_ >= 0) ::close(fd_);
    if (device_fd_ >= 0) ::close(device_fd_);
    fd_ = device_fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    temporary_on_signal_.release();
    used_ = 0;
}

bool OutputFile::is_original_target(const std::string &file) const {
    struct stat info {};
    if (!replaces_existing_ || ::stat(file.c_str(), &info) != 0) return false;
    return uint64_t(info.st_dev) == target_device_ && uint64_t(info.st_ino) == target_inode_;
}

}  // namespace velmor_support
