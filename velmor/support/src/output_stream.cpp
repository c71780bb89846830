// A stdio stream into an output, for text: what fprintf writes goes through
// the output's own buffer, so it mixes with write() in order.
#include <cerrno>

#include "velmor_support/output_file.h"

namespace velmor_support {
namespace {

constexpr size_t kStreamBuffer = 64 * 1024;

}  // namespace

ssize_t OutputFile::stream_write(void *cookie, const char *bytes, size_t length) {
    auto *output = static_cast<OutputFile *>(cookie);
    // Text still buffered when the output is dropped goes nowhere.
    if (output->abandoning_) return ssize_t(length);
    // A stream's write reports a failure by writing nothing.
    return output->append(bytes, length) ? ssize_t(length) : 0;
}

FILE *OutputFile::stream() {
    if (stream_ || fd_ < 0 || committed_) return stream_;
    cookie_io_functions_t functions{};
    functions.write = &OutputFile::stream_write;
    stream_ = ::fopencookie(this, "w", functions);
    if (!stream_) {
        fail_errno(": cannot make a text stream");
        return nullptr;
    }
    stream_buffer_.resize(kStreamBuffer);
    std::setvbuf(stream_, stream_buffer_.data(), _IOFBF, stream_buffer_.size());
    return stream_;
}

bool OutputFile::sync_stream() {
    if (stream_ && std::fflush(stream_) != 0) fail(name_ + ": write failed", EIO);
    return !failed();
}

void OutputFile::close_stream() {
    if (!stream_) return;
    std::fclose(stream_);
    stream_ = nullptr;
}

}  // namespace velmor_support
