// An output file that replaces its target only when it was written whole:
// the bytes go to a temporary file beside the target, which takes the
// target's name at the end. A failed write leaves an existing target
// untouched. Targets that are not regular files (devices, pipes, symbolic
// links) are written under their own name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarvik {

// The template (for mkstemp, NUL-terminated) of the temporary file that
// stands in for `target` until it is written whole.
std::vector<char> temporary_name_for(const std::string &target);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();  // abandons an unfinished file

    // Creates the temporary file; false (errno set) when it cannot be made.
    bool create(const std::string &target);
    FILE *stream() const { return stream_; }
    // Writes all bytes; false (and remembered) on a failed write.
    bool write(const void *bytes, size_t length);
    // Closes the file. Unless a write failed, the target is replaced; returns
    // false after a failed write, close or rename (the target is untouched,
    // *error tells why).
    bool finish(std::string *error);

private:
    void abandon();
    void set_buffer();

    std::string target_;
    std::string temporary_;
    FILE *stream_ = nullptr;
    std::vector<char> buffer_;
    bool in_place_ = false;  // written under the target's own name
    bool write_failed_ = false;
    int write_errno_ = 0;
};

}  // namespace tarvik
