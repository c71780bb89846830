/*
 * Covers the life of a codec handle: opening creates it and lets the codec prepare it, reading
 * decodes frames through it, and closing undoes both steps. A handle that turns out to have no
 * codec is released before the open call returns.
 */
#include "frame_access.h"

namespace tarvik {

int16_t open_frame_access(AppData *app, IOObject *io, PixelDataDescriptor *descriptor,
                          KernelPrivate **handle) {
    *handle = nullptr;
    int16_t status = init_kernelprivate(handle, app, io, descriptor);
    if (status != 0) return status;
    if (!*handle) return -1;
    if (!(*handle)->codec) {
        done_kernelprivate(handle);
        return -1;
    }
    // The hook is optional; a codec without one is still a successful open.
    if ((*handle)->codec->initPrivate)
        (*handle)->codec->initPrivate(*handle, &(*handle)->descriptor->image);
    return 0;
}

int16_t get_frame_pixels(KernelPrivate *handle, int32_t n, const uint8_t **pixels) {
    *pixels = nullptr;
    FrameBuffer *frame = nullptr;
    if (GetDecodedFrame(handle, &frame, n) != 0 || !frame || !frame->buffer) return 1;
    // A frame shorter than the descriptor's frame length would be read past
    // its end.
    if (frame->length < handle->descriptor->frame_length) return 1;
    *pixels = frame->buffer + frame->offset;
    return 0;
}

int16_t close_frame_access(KernelPrivate **handle) {
    if (!*handle) return 0;
    // The codec's own state goes first, while the handle it belongs to still exists.
    if ((*handle)->codec && (*handle)->codec->freePrivate) (*handle)->codec->freePrivate(*handle);
    done_kernelprivate(handle);
    return 0;
}

}  // namespace tarvik
