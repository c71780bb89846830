// The file a write goes to: a temporary file beside the target that replaces
// the target only when everything was written. A failed or abandoned write
// removes the temporary file and leaves any existing target untouched, which
// also makes it safe to write over the file the pixel bytes are read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();  // abandons the write unless commit() succeeded

    // Creates the temporary file in the target's directory.
    bool open(const std::string &target);
    bool write(const void *bytes, size_t length);
    // Overwrites bytes already written (at an offset from the start).
    bool patch(uint64_t position, const void *bytes, size_t length);
    // Copies `length` bytes of the file `fd` from `position` (in-kernel when it can).
    bool copy_from(int fd, uint64_t position, uint64_t length);
    // Bytes written so far.
    uint64_t tell() const { return position_; }
    // Flushes, gives the file the target's permissions and renames it over the target.
    bool commit();

    // True when `path` names the file the target was when the write began.
    bool is_original_target(const char *path) const;

    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }
    void fail(const std::string &message);

private:
    bool flush();
    void abandon();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    unsigned mode_ = 0644;
    bool target_existed_ = false;
    uint64_t target_device_ = 0, target_inode_ = 0;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    uint64_t position_ = 0;
    std::string error_;
};

}  // namespace velmor
