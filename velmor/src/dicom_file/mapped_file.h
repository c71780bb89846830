// A read-only view of a whole file, mapped into memory.
//
// Mapping lets the reader walk headers of files of any size while the pages
// of pixel data it skips are never touched (never read from disk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Opens and maps a regular file. Returns false and sets *error otherwise.
    bool open(const char *path, std::string *error);

    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    void *mapping_ = nullptr;
};

}  // namespace velmor
