// Inflating deflated data sets into temporary files.
#include "inflated_file.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmor {
namespace {

// write may take fewer bytes than asked, so the loop goes on with the rest. An interrupted call is
// repeated, while a result of 0 counts as failure and cannot loop forever.
bool write_all(int fd, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// An empty TMPDIR is treated like an unset one.
std::string temporary_directory() {
    const char *dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

// On success the file stays on disk and `on_signal` still holds its name, so removing it falls to
// the caller. On failure the file is gone, the hold released and `error` set.
bool inflate_to_temporary_file(const uint8_t *data, size_t size, std::string *path,
                               velmor_support::RemovedOnSignal *on_signal, std::string *error) {
    std::string name = temporary_directory() + "/velmor_inflated_XXXXXX";
    // mkstemp writes the real name over the X's, so it needs a changeable, terminated buffer.
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int fd;
    {
        // The guard spans both steps, so the file is not created without its name being noted for
        // removal. The inner block ends the guard right after.
        const velmor_support::SignalsHeldBack made_and_held;
        fd = mkstemp(pattern.data());
        if (fd >= 0) on_signal->hold(pattern.data());
    }
    if (fd < 0) {
        *error = "cannot create a temporary file to inflate the data set: " + std::string(std::strerror(errno));
        return false;
    }
    name = pattern.data();

    z_stream stream;
    // Zeroed allocator fields select zlib's own, and the zero avail_in makes the first round of
    // the loop load input.
    std::memset(&stream, 0, sizeof stream);
    // A raw deflate stream: no zlib header, no checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        ::close(fd);
        ::unlink(name.c_str());
        on_signal->release();
        *error = "cannot start inflating the data set";
        return false;
    }
    std::vector<uint8_t> block(1 << 16);
    uint64_t total = 0;
    int status = Z_OK;
    bool ok = true;
    size_t remaining = size;
    const uint8_t *next = data;
    while (ok && status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            if (remaining == 0) break;
            // avail_in is a 32-bit count, so larger input goes in by pieces: 5 GiB as 4294967295
            // bytes and then 1073741825.
            const size_t chunk = remaining > UINT_MAX ? UINT_MAX : remaining;
            stream.next_in = const_cast<Bytef *>(next);
            stream.avail_in = uInt(chunk);
            next += chunk;
            remaining -= chunk;
        }
        stream.next_out = block.data();
        stream.avail_out = uInt(block.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            *error = "the deflated data set is damaged";
            ok = false;
            break;
        }
        const size_t produced = block.size() - stream.avail_out;
        total += produced;
        // Checked before the write, so the block that crosses the limit does not reach the file.
        if (total > MAX_INFLATED_SIZE) {
            *error = "the inflated data set would exceed 2 GiB";
            ok = false;
        } else if (!write_all(fd, block.data(), produced)) {
            *error = "cannot write the inflated data set: " + std::string(std::strerror(errno));
            ok = false;
        }
        if (ok && produced == 0 && stream.avail_in == 0 && remaining == 0 && status != Z_STREAM_END) {
            *error = "the deflated data set ends too early";
            ok = false;
        }
    }
    // Empty input arrives here with status still Z_OK, having left the loop before the first
    // inflate. Bytes after the end of the stream are ignored.
    if (ok && status != Z_STREAM_END) {
        *error = "the deflated data set ends too early";
        ok = false;
    }
    inflateEnd(&stream);
    // The file is closed in either case, but a failed close is reported only if no earlier error
    // would be overwritten.
    if (::close(fd) != 0 && ok) {
        *error = "cannot write the inflated data set";
        ok = false;
    }
    if (!ok) {
        ::unlink(name.c_str());
        on_signal->release();
        return false;
    }
    *path = name;
    return true;
}

}  // namespace velmor
