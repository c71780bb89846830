// Read-only file mapping for the reader.
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmor {

MappedFile::~MappedFile() {
    // Null for an empty file, where data_ points at a static byte that was never mapped.
    if (mapping_) munmap(mapping_, size_);
}

bool MappedFile::open(const char *path, std::string *error) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = std::string(path) + (S_ISDIR(info.st_mode) ? ": is a directory" : ": not a regular file");
        ::close(fd);
        return false;
    }
    size_ = size_t(info.st_size);
    // mmap refuses a length of zero, so an empty file succeeds with size 0 and a non-null data
    // pointer.
    if (size_ == 0) {
        // Nothing to map; the reader reports the empty file.
        ::close(fd);
        static const uint8_t empty = 0;
        data_ = &empty;
        return true;
    }
    void *mapping = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved first because close may overwrite errno; the mapping itself outlives the descriptor.
    const int map_errno = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) {
        *error = std::string(path) + ": cannot map the file: " + std::strerror(map_errno);
        // Back to zero, so that size() doesn't promise bytes that data() cannot give.
        size_ = 0;
        return false;
    }
    mapping_ = mapping;
    data_ = static_cast<const uint8_t *>(mapping);
    return true;
}

}  // namespace velmor
