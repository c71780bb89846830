// Coded frames to files and back: the plug-ins hand frames to zlib and to
// external programs through files that hold exactly one frame's coded bytes.
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

#include "file_handle.h"
#include "velmor1.h"

using velmor1::File;
using velmor1::open_file;

extern "C" {

VELMOR_EXPORT int64_t get_file_length(const char *path) {
    // Only a regular file has a length: a directory reports a bogus huge end
    // here, and opening a pipe would wait for a writer.
    struct stat info;
    if (!path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    File file = open_file(path, "rb");
    if (!file) return -1;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return -2;
    const long length = std::ftell(file.get());
    if (length < 0) return -2;
    return length;
}

VELMOR_EXPORT int32_t saveCodedFrameInFile(const FrameBuffer *frame, const char *path) {
    if (!frame || (frame->length > 0 && !frame->buffer)) return -2;
    std::FILE *file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return -2;
    const bool written = frame->length == 0 ||
                         std::fwrite(frame->buffer, 1, frame->length, file) == frame->length;
    const bool closed = std::fclose(file) == 0;
    return written && closed ? 0 : -1;
}

VELMOR_EXPORT int32_t loadCodedFragmentFromFile(KernelPrivate *, const char *path,
                                                CodedFragment *fragment) {
    if (!fragment) return -1;
    const int64_t length = get_file_length(path);
    // A fragment's length is a 32-bit field: larger files cannot be one frame.
    if (length < 0 || length > INT32_MAX) return -1;
    auto *buffer = static_cast<uint8_t *>(std::malloc(length > 0 ? size_t(length) : 1));
    if (!buffer) return -1;
    int32_t result = 0;
    File file = open_file(path, "rb");
    if (!file) {
        result = -2;
    } else if (length == 0 || std::fread(buffer, 1, size_t(length), file.get()) != size_t(length)) {
        result = -3;
    }
    if (result != 0) {
        std::free(buffer);
        fragment->buffer = nullptr;
        fragment->capacity = 0;
        return result;
    }
    fragment->buffer = buffer;
    fragment->length = static_cast<uint32_t>(length);
    fragment->capacity = static_cast<uint32_t>(length);
    fragment->offset = 0;
    return 0;
}

}  // extern "C"
