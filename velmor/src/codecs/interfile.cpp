// The built-in "interfile" codec library: a decoder for raw Interfile image
// data under our private transfer syntax UID_VELMOR_INTERFILE_RAW.
//
// Interfile image data files hold frames one after the other with samples in
// big-endian order (the format's default). A translator that describes such a
// file with a descriptor of code 3 under this UID, one piece per frame, gets
// its frames from GetDecodedFrame in host order, and the writer turns them
// into native pixel data of any of the three uncompressed syntaxes. (Data
// already in a native byte order can simply be described with code 1 or 2.)
#include <cstring>

#include "codec_registry.h"
#include "kernel_state.h"
#include "pixel_source.h"

using namespace velmor;

namespace {

int16_t interfile_decode(KernelPrivate *handle, FrameBuffer *frame) {
    if (!handle || !handle->descriptor || !frame) return 1;
    const PixelDataDescriptor *d = handle->descriptor;
    FrameBuffer *raw = nullptr;
    if (GetCodedFrame(handle, &raw, uint16_t(frame->frame_number)) != 0) return 2;
    if (raw->length != frame->length) return 3;  // a frame's bytes are exactly one frame
    std::memcpy(frame->buffer, raw->buffer + raw->offset, frame->length);
    frame->offset = 0;
    if (!bigendian()) swap_groups(frame->buffer, frame->length, sample_width(d->image.bits_allocated));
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
