#include "ljpeg_frames.h"

#include "companion_program.h"
#include "velmor1.h"

namespace fenlow {
namespace {

using codec_plugin::log_error;
using codec_plugin::PluginCodecPrivate;

constexpr const char *kFrameFile = "velpgm.tmp";
constexpr const char *kCodedFile = "velljpeg1.tmp";
// What a program that cannot give its output counts as: a missing output.
constexpr int16_t kNoCodedFile = -1;
constexpr int16_t kNoPgmFile = -2;

// A frame travels as a one-sample PGM of one or two bytes per sample; an RGB
// frame would otherwise go out as its first third.
bool frame_fits_pgm(const PluginCodecPrivate *codec, const FrameBuffer *frame) {
    const ImageDescription *image = codec->image;
    if (image->bits_allocated != 8 && image->bits_allocated != 16) {
        log_error(codec, "frames of " + std::to_string(image->bits_allocated) +
                             " bits allocated are not carried; only 8 and 16");
        return false;
    }
    const uint64_t grey_length = uint64_t(image->rows) * image->columns * (image->bits_allocated / 8);
    if (frame->length != grey_length) {
        log_error(codec, "frame " + std::to_string(frame->frame_number) + " holds " +
                             std::to_string(frame->length) + " bytes, not one sample per pixel (" +
                             std::to_string(grey_length) + "); only grey images are carried");
        return false;
    }
    return true;
}

}  // namespace

int16_t code_one_frame(PluginCodecPrivate *codec, const FrameBuffer *frame, CodedFragment *fragment) {
    if (!frame_fits_pgm(codec, frame)) return codec_plugin::kFrameRefused;
    codec_plugin::ScratchDirectory directory;
    if (!codec_plugin::make_frame_directory(codec, &directory)) return codec_plugin::kScratchDirectory;
    const std::string pgm = directory.file(kFrameFile), coded = directory.file(kCodedFile);
    if (saveFrameInPGM(codec->image, frame, pgm.c_str(), nullptr, 0) != 0) {
        log_error(codec, "frame " + std::to_string(frame->frame_number) + " cannot be written to " + pgm);
        return codec_plugin::kFrameFile;
    }
    std::string error;
    if (!run_companion_program("jpegls2e", pgm, coded, &error)) {
        log_error(codec, error);
        return kNoCodedFile;
    }
    const int32_t status = loadCodedFragmentFromFile(codec->handle, coded.c_str(), fragment);
    if (status != 0) return int16_t(status);
    fragment->flags = 0;
    return 0;
}

int16_t decode_one_frame(PluginCodecPrivate *codec, FrameBuffer *frame, const FrameBuffer *coded) {
    if (!frame_fits_pgm(codec, frame)) return codec_plugin::kFrameRefused;
    codec_plugin::ScratchDirectory directory;
    if (!codec_plugin::make_frame_directory(codec, &directory)) return codec_plugin::kScratchDirectory;
    const std::string jpeg = directory.file(kCodedFile), pgm = directory.file(kFrameFile);
    if (saveCodedFrameInFile(coded, jpeg.c_str()) != 0) {
        log_error(codec, "the coded frame " + std::to_string(frame->frame_number) + " cannot be written to " + jpeg);
        return codec_plugin::kFrameFile;
    }
    std::string error;
    if (!run_companion_program("jpegls2d", jpeg, pgm, &error)) {
        log_error(codec, error);
        return kNoPgmFile;
    }
    frame->offset = 0;
    // Samples of a precision up to 8 come back one byte each; the reader
    // widens them for a frame of two-byte samples.
    return int16_t(loadFrameFromPGMFile(codec->image, frame, pgm.c_str()));
}

}  // namespace fenlow
