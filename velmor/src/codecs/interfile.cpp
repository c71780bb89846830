// The built-in "interfile" codec library: a decoder for raw Interfile image
// data under our private transfer syntax UID_VELMOR_INTERFILE_RAW.
//
// Interfile image data files hold frames one after the other with samples in
// big-endian order (the format's default). A translator that describes such a
// file with a descriptor of code 3 under this UID, one piece per frame, gets
// its frames from GetDecodedFrame in host order, and the writer turns them
// into native pixel data of any of the three uncompressed syntaxes. (Data
// already in a native byte order can simply be described with code 1 or 2.)
//
// The flag of a frame's piece may name wider samples (INTERFILE_SAMPLES_*):
// 32-bit integers, floats or doubles in either byte order. They become the
// frame's 16-bit samples, signed as its pixel representation says, and only
// when each is a whole number within 16 bits: a frame holding another value
// fails rather than change a pixel.
#include <cstring>

#include "codec_kernel/codec_registry.h"
#include "interfile/interfile_samples.h"
#include "codec_kernel/kernel_state.h"
#include "element_tree/pixel_source.h"

using namespace velmor;

namespace {

// The sample flag of frame n: that of its first piece.
int sample_flag(const KernelPrivate *handle, uint16_t n) {
    const PixelPiece *piece = first_piece_of_frame(handle, n);
    if (!piece) return INTERFILE_SAMPLES_FRAME_WIDTH;
    return piece->flag;
}

int16_t interfile_decode(KernelPrivate *handle, FrameBuffer *frame) {
    if (!handle || !handle->descriptor || !frame) return 1;
    const PixelDataDescriptor *d = handle->descriptor;
    FrameBuffer *raw = nullptr;
    const uint16_t n = uint16_t(frame->frame_number);
    if (GetCodedFrame(handle, &raw, n) != 0) return 2;
    const int flag = sample_flag(handle, n);
    if (flag != INTERFILE_SAMPLES_FRAME_WIDTH) {
        const size_t width = wide_sample_width(flag);
        const size_t samples = frame->length / 2;
        if (width == 0 || d->image.bits_allocated != 16 || raw->length != samples * width) return 3;
        if (!narrow_samples(raw->buffer + raw->offset, samples, flag, d->image.pixel_representation == 1,
                            reinterpret_cast<uint16_t *>(frame->buffer)))
            return 4;
        frame->offset = 0;
        return 0;
    }
    if (raw->length != frame->length) return 3;  // a frame's bytes are exactly one frame
    std::memcpy(frame->buffer, raw->buffer + raw->offset, frame->length);
    frame->offset = 0;
    if (!bigendian()) swap_groups(frame->buffer, frame->length, native_swap_width(d->image.bits_allocated));
    return 0;
}

void copy_text(char (&field)[65], const char *text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

}  // namespace

extern "C" int16_t interfile_LibraryInit(AppData *app, const char *) {
    if (!app || !app->state) return 1;
    CodecDescriptor codec{};
    copy_text(codec.library, "interfile");
    copy_text(codec.kind, "decoder");
    copy_text(codec.uid, UID_VELMOR_INTERFILE_RAW);
    codec.is_coder = 0;
    codec.process.decode = interfile_decode;
    int16_t status = RegisterCodec(app, &codec);
    if (find_codec_library(app, "interfile")) return status;
    CodecLibraryDescriptor library{};
    copy_text(library.name, "interfile");
    return int16_t(status | RegisterCodecLibrary(app, &library));
}
