/*
 * Codes one frame to gzip data and decodes it back, with each direction passing through a file in
 * a directory made for that call. Coding writes the frame in pieces, closes the file and only then
 * loads it as the fragment. Decoding saves the coded frame to the file, has read_member inflate it
 * straight into the frame buffer, and turns any outcome but an exact one into a log message and an
 * error code. Both return 0 on success.
 */
#include "gzip_frames.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "gzip_member.h"
#include "velmor1.h"

namespace mirtle {
namespace {

using codec_plugin::log_error;
using codec_plugin::PluginCodecPrivate;

// Bounds each gzwrite and is also the piece size handed to read_member. It has to fit an int,
// because gzwrite reports its count as one.
constexpr uint32_t kPiece = 20000;
constexpr const char *kFileName = "gzipcomp.tmp";

// A gzip file that is closed when it goes out of scope, unless close() said how that went.
class GzipFile {
public:
    GzipFile(const std::string &path, const char *mode) : file_(gzopen(path.c_str(), mode)) {}
    ~GzipFile() {
        if (file_) gzclose(file_);
    }
    GzipFile(const GzipFile &) = delete;
    GzipFile &operator=(const GzipFile &) = delete;
    gzFile get() const { return file_; }
    // Gives the handle up even when gzclose fails, since zlib has released it by then and the
    // destructor must not close it again. A later get() returns null.
    bool close() {
        const int status = gzclose(file_);
        file_ = nullptr;
        return status == Z_OK;
    }

private:
    gzFile file_;
};

// What the user is told of a member that does not give exactly the frame;
// empty when it does.
std::string member_problem(const MemberReading &reading, const std::string &which, uint32_t length) {
    // With "frame 3", a length of 131072 and 20000 bytes produced, the short case reads "the gzip
    // data of frame 3 give 20000 of its 131072 bytes".
    const std::string data = "the gzip data of " + which;
    const std::string bytes = std::to_string(length) + " bytes";
    switch (reading.outcome) {
    case MemberReading::kExact:
        return std::string();
    case MemberReading::kNoGzip:
        return "the coded " + which + " is no gzip data";
    case MemberReading::kShort:
        return data + " give " + std::to_string(reading.produced) + " of its " + bytes +
               (reading.damaged ? " (damaged data)" : "");
    case MemberReading::kLong:
        return data + " give more than its " + bytes;
    case MemberReading::kNoTrailer:
        return data + " end before the CRC and length that close their member";
    case MemberReading::kCheckFailed:
        return data + " fail their member's CRC or length check (" + reading.zlib_message + ")";
    case MemberReading::kTrailing:
        return "the gzip member of " + which + " is followed by " + std::to_string(reading.trailing) +
               " more bytes";
    case MemberReading::kUnreadable:
        break;
    }
    return data + " cannot be read" + (reading.zlib_message.empty() ? "" : " (" + reading.zlib_message + ")");
}

}  // namespace

int16_t code_one_frame(PluginCodecPrivate *codec, const FrameBuffer *frame, CodedFragment *fragment) {
    // Declared before the file, so on an early return the file is closed before this object is
    // destroyed.
    codec_plugin::ScratchDirectory directory;
    if (!codec_plugin::make_frame_directory(codec, &directory)) return codec_plugin::kScratchDirectory;
    const std::string path = directory.file(kFileName);
    char mode[8];
    // Level 5 gives "wb5"; the buffer has ample room for the one digit a level from 0 to 9 takes.
    std::snprintf(mode, sizeof mode, "wb%d", codec->level);
    GzipFile file(path, mode);
    if (!file.get()) {
        log_error(codec, path + " cannot be opened for gzip writing");
        return codec_plugin::kGzipFailed;
    }
    // Whole pieces, then the remainder (empty when the length is a multiple).
    const uint8_t *bytes = frame->buffer + frame->offset;
    uint32_t left = frame->length;
    // A length of 45000 goes out as 20000, 20000 and 5000. A length of 40000 ends with a piece of
    // 0, for which gzwrite returns 0, so the check passes and the loop stops.
    while (true) {
        const uint32_t piece = std::min(left, kPiece);
        if (gzwrite(file.get(), bytes, piece) != int(piece)) {
            log_error(codec, path + ": gzip writing failed");
            return codec_plugin::kGzipFailed;
        }
        bytes += piece;
        left -= piece;
        if (piece < kPiece) break;
    }
    // Closing flushes what zlib still buffers and writes the CRC and length, so the file is
    // complete only after this and must not be loaded earlier. A full disk may show up only here.
    if (!file.close()) {
        log_error(codec, path + ": gzip writing failed when the file was closed");
        return codec_plugin::kGzipFailed;
    }
    if (loadCodedFragmentFromFile(codec->handle, path.c_str(), fragment) != 0) {
        // The run stops here: its private directory goes first.
        directory.remove();
        log_abort(codec->app ? codec->app->log_handle : nullptr, "gzip code_one_frame(): Can't load frame from file");
    }
    fragment->flags = 0;
    return 0;
}

int16_t decode_one_frame(PluginCodecPrivate *codec, FrameBuffer *frame, const FrameBuffer *coded) {
    const std::string which = "frame " + std::to_string(frame->frame_number);
    codec_plugin::ScratchDirectory directory;
    if (!codec_plugin::make_frame_directory(codec, &directory)) return codec_plugin::kScratchDirectory;
    const std::string path = directory.file(kFileName);
    if (saveCodedFrameInFile(coded, path.c_str()) != 0) {
        log_error(codec, "the coded " + which + " cannot be written to " + path);
        return codec_plugin::kFrameFile;
    }
    // unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        log_error(codec, path + " cannot be opened for reading");
        return codec_plugin::kFrameFile;
    }
    // zlib's gzread would join a second member on, skip bytes that follow
    // and leave a trailer unread once the frame is full: the member is
    // inflated here and checked whole instead.
    const MemberReading reading = read_member(file.get(), frame->buffer, frame->length, kPiece);
    const std::string problem = member_problem(reading, which, frame->length);
    // An empty text stands for kExact alone, so the frame buffer's contents count only when this
    // test is passed.
    if (!problem.empty()) {
        log_error(codec, problem);
        // Failure to read the file is kept apart from coded data that was read but is wrong.
        return reading.outcome == MemberReading::kUnreadable ? codec_plugin::kFrameFile : codec_plugin::kCodedDataWrong;
    }
    return 0;
}

}  // namespace mirtle
