// The built-in codecs of the three uncompressed transfer syntaxes. The decoder
// hands frames out in host order; the coder hands each frame back in the byte
// order of its own transfer syntax, one fragment per frame.
#include <cstdlib>
#include <cstring>

#include "codec_kernel/kernel_state.h"
#include "element_tree/pixel_source.h"

using namespace velmor;

namespace {

// A UID that is not found counts as little-endian.
bool big_endian_uid(const KernelPrivate *handle) {
    const TransferSyntax *target = find_transfer_syntax(field_text(handle->codec->uid, sizeof handle->codec->uid));
    return target && !target->little_endian;
}

int16_t native_decode(KernelPrivate *handle, FrameBuffer *frame) {
    if (!handle || !frame || !handle->descriptor) return 1;
    const PixelDataDescriptor *d = handle->descriptor;
    // read_native_frame_host is given no buffer size, so this length test is what ties the
    // caller's buffer to the size of one frame.
    if (!is_native_code(d->ts_code) || frame->length != d->frame_length) return 1;
    // The record's frame number is 16 bits; frames count up to 65535.
    const uint16_t number = uint16_t(frame->frame_number);
    if (!read_native_frame_host(handle, number, frame->buffer)) return 1;
    frame->offset = 0;
    return 0;
}

// Frames are taken in order from 1, and the first failure ends the run. Fragments already handed
// over are not withdrawn.
int16_t native_code(KernelPrivate *handle) {
    if (!handle || !handle->descriptor || !handle->codec) return 1;
    const PixelDataDescriptor *d = handle->descriptor;
    const bool target_big = big_endian_uid(handle);
    for (int32_t n = 1; n <= d->image.frames; ++n) {
        FrameBuffer *frame = nullptr;
        if (GetDecodedFrame(handle, &frame, n) != 0) return 1;
        // malloc(0) may return null, which would look like a lack of memory, so an empty frame
        // asks for one byte.
        auto *copy = static_cast<uint8_t *>(std::malloc(frame->length ? frame->length : 1));
        if (!copy) return 1;
        std::memcpy(copy, frame->buffer + frame->offset, frame->length);
        // Swaps only if target and host differ: a big-endian syntax on a little-endian host does,
        // a little-endian one there does not. The swap works on the copy, so the decoded frame
        // keeps its host order.
        if (target_big != (bigendian() != 0))
            swap_groups(copy, frame->length, native_swap_width(d->image.bits_allocated));
        CodedFragment fragment{};
        fragment.frame_number = uint16_t(n);
        fragment.length = frame->length;
        fragment.capacity = frame->length;
        fragment.buffer = copy;
        if (PutCodedFragment(handle, &fragment) != 0) return 1;
    }
    return 0;
}

// Texts longer than 64 characters are cut. The zero fill supplies the terminator, which strncpy
// would leave out for such a text.
void copy_text(char (&field)[65], const char *text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

}  // namespace

// Each native syntax in the table gets a coder and a decoder. The statuses are combined with OR,
// so one refused registration does not stop the others but still shows in the result.
extern "C" int16_t native_LibraryInit(AppData *app, const char *) {
    if (!app || !app->state) return 1;
    std::size_t count = 0;
    const TransferSyntax *syntaxes = transfer_syntaxes(&count);
    int16_t status = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!syntaxes[i].native) continue;
        CodecDescriptor codec{};
        copy_text(codec.library, "native");
        copy_text(codec.uid, syntaxes[i].uid);
        copy_text(codec.kind, "coder");
        codec.is_coder = 1;
        codec.process.code = native_code;
        status |= RegisterCodec(app, &codec);
        copy_text(codec.kind, "decoder");
        codec.is_coder = 0;
        codec.process.decode = native_decode;
        status |= RegisterCodec(app, &codec);
    }
    return status;
}
