#include "gzip_frames.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "velmor1.h"

namespace mirtle {
namespace {

using codec_plugin::log_error;
using codec_plugin::PluginCodecPrivate;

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
    bool close() {
        const int status = gzclose(file_);
        file_ = nullptr;
        return status == Z_OK;
    }

private:
    gzFile file_;
};

}  // namespace

int16_t code_one_frame(PluginCodecPrivate *codec, const FrameBuffer *frame, CodedFragment *fragment) {
    codec_plugin::ScratchDirectory directory;
    if (!codec_plugin::make_frame_directory(codec, &directory)) return codec_plugin::kScratchDirectory;
    const std::string path = directory.file(kFileName);
    char mode[8];
    std::snprintf(mode, sizeof mode, "wb%d", codec->level);
    GzipFile file(path, mode);
    if (!file.get()) {
        log_error(codec, path + " cannot be opened for gzip writing");
        return codec_plugin::kGzipFailed;
    }
    // Whole pieces, then the remainder (empty when the length is a multiple).
    const uint8_t *bytes = frame->buffer + frame->offset;
    uint32_t left = frame->length;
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
    GzipFile file(path, "rb");
    if (!file.get()) {
        log_error(codec, path + " cannot be opened for gzip reading");
        return codec_plugin::kGzipFailed;
    }
    // zlib would hand out bytes that are no gzip data as they are.
    if (gzdirect(file.get())) {
        log_error(codec, "the coded " + which + " is no gzip data");
        return codec_plugin::kGzipFailed;
    }
    uint8_t *bytes = frame->buffer;
    uint32_t left = frame->length, done = 0;
    while (true) {
        const uint32_t piece = std::min(left, kPiece);
        const int got = gzread(file.get(), bytes + done, piece);
        if (got != int(piece)) {
            log_error(codec, "the gzip data of " + which + " give " + std::to_string(done + std::max(got, 0)) +
                                 " of its " + std::to_string(frame->length) + " bytes" +
                                 (got < 0 ? " (damaged data)" : ""));
            return codec_plugin::kGzipFailed;
        }
        done += piece;
        left -= piece;
        if (piece < kPiece) break;
    }
    return 0;
}

}  // namespace mirtle
