// Per-frame maximum and total counts.
#pragma once

#include "nm_object.h"
#include "nm_records.h"

namespace tarvik {

// Maximum and total of one frame of frame_length bytes. 16-bit and 8-bit
// samples are read signed or unsigned as the pixel representation says; other
// widths give 0 and 0; other representations leave *counts untouched.
void frame_count_stats(const PixelDataDescriptor &descriptor, const uint8_t *pixels,
                       FrameCounts *counts);

// Fills the per-frame counts of every frame that both Number of Frames and
// the pixel data hold; a frame that cannot be decoded keeps 0 and 0.
// Returns -1 after "No Image in the DICOM IOD" when there is no pixel data,
// else 0.
int16_t compute_frame_counts(NmObject &object, NmFrameIndex *index);

}  // namespace tarvik
