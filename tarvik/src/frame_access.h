// Frame access through the core library's codec kernel.
#pragma once

#include <cstdint>

#include "velmor.h"

namespace tarvik {

// Opens a codec handle for the descriptor and runs the codec's initPrivate.
// Returns init_kernelprivate's status when it fails, -1 when no codec serves
// the pixel data, else 0.
int16_t open_frame_access(AppData *app, IOObject *io, PixelDataDescriptor *descriptor,
                          KernelPrivate **handle);
// The decoded pixels of frame n (from 1), read in place; non-zero (and a null
// pointer) when the kernel cannot deliver the whole frame.
int16_t get_frame_pixels(KernelPrivate *handle, int32_t n, const uint8_t **pixels);
// Runs the codec's freePrivate and releases the handle.
int16_t close_frame_access(KernelPrivate **handle);

}  // namespace tarvik
