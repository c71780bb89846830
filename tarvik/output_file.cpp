#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvik {
namespace {

// Files are created with the permissions fopen would give them.
mode_t creation_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::vector<char> temporary_name_for(const std::string &target) {
    // The target's name plus a suffix, in the target's directory. A long
    // file name is shortened first, so that any name the file system takes
    // as a target also gives a temporary name it takes.
    const char suffix[] = ".tmp-XXXXXX";
    constexpr size_t LONGEST_COMPONENT = 255;  // NAME_MAX of Linux file systems
    const size_t file_start = target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1;
    std::string name = target;
    const size_t room = LONGEST_COMPONENT - (sizeof suffix - 1);
    if (name.size() - file_start > room) name.resize(file_start + room);
    std::vector<char> result(name.begin(), name.end());
    result.insert(result.end(), suffix, suffix + sizeof suffix);  // with its NUL
    return result;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::create(const std::string &target) {
    abandon();
    target_ = target;
    in_place_ = false;
    write_failed_ = false;
    write_errno_ = 0;

    // Devices, pipes, symbolic links and directories are opened as named:
    // only a regular file (or a new name) is replaced through a temporary
    // file.
    struct stat existing {};
    const bool exists = lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        in_place_ = true;
        stream_ = std::fopen(target.c_str(), "w+");
        if (!stream_) return false;
        set_buffer();
        return true;
    }

    std::vector<char> name = temporary_name_for(target);
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return false;
    temporary_ = name.data();
    // The new file keeps the permissions of the one it replaces.
    const mode_t mode = exists ? (existing.st_mode & 07777) : creation_mode();
    if (fchmod(descriptor, mode) != 0 || (stream_ = fdopen(descriptor, "w+")) == nullptr) {
        int saved = errno;
        close(descriptor);
        unlink(temporary_.c_str());
        temporary_.clear();
        errno = saved;
        return false;
    }
    set_buffer();
    return true;
}

void OutputFile::set_buffer() {
    // Large writes: frames go out in few system calls. (glibc ignores the
    // size when it is to allocate the buffer itself.)
    buffer_.resize(1 << 20);
    std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
}

bool OutputFile::write(const void *bytes, size_t length) {
    if (!stream_ || write_failed_) return false;
    if (length != 0 && std::fwrite(bytes, 1, length, stream_) != length) {
        write_failed_ = true;
        write_errno_ = errno;
        return false;
    }
    return true;
}

bool OutputFile::finish(std::string *error) {
    if (!stream_) {
        *error = "the file was not created";
        return false;
    }
    if (!write_failed_ && std::ferror(stream_)) {
        write_failed_ = true;
        write_errno_ = EIO;
    }
    FILE *stream = stream_;
    stream_ = nullptr;
    int closed = std::fclose(stream);
    if (!write_failed_ && closed != 0) {
        write_failed_ = true;
        write_errno_ = errno;
    }
    if (write_failed_) {
        *error = std::strerror(write_errno_ ? write_errno_ : EIO);
        if (!temporary_.empty()) unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    if (in_place_) return true;
    // The old target is removed before the new file takes its name: renaming
    // over an existing file makes some file systems (ext4) write the new
    // file's data out at once, which costs more than the whole conversion.
    // The new file is complete at this point, so nothing is lost either way.
    if (unlink(target_.c_str()) != 0 && errno != ENOENT) {
        *error = std::strerror(errno);
        unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        *error = std::strerror(errno);
        unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::abandon() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace tarvik
