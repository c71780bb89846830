/*
 * Finds the largest sample and the sum of the samples for the frames of an object and stores them
 * in the frame index. The entry point asks the object for its pixel data, makes one entry for each
 * usable frame and then reads the frames in turn. Sample width and signedness, taken from the
 * descriptor, choose the template instance that scans a frame.
 */
#include "frame_counts.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace tarvik {
namespace {

// The maximum starts from the first sample, not from 0, so a signed frame of -5 and -2 gives -2.
// memcpy reads samples whatever the alignment of the buffer.
template <typename Sample>
void stats_of(const uint8_t *pixels, size_t samples, FrameCounts *counts) {
    if (samples == 0) {
        counts->maximum = 0;
        counts->total = 0;
        return;
    }
    Sample first;
    std::memcpy(&first, pixels, sizeof first);
    Sample maximum = first;
    int64_t total = 0;
    for (size_t s = 0; s < samples; ++s) {
        Sample value;
        std::memcpy(&value, pixels + s * sizeof(Sample), sizeof value);
        if (value > maximum) maximum = value;
        total += value;
    }
    counts->maximum = maximum;
    counts->total = total;
}

}  // namespace

// Depths other than 8 and 16 bits give zeros, while a representation above 1 leaves the counts as
// they came.
void frame_count_stats(const PixelDataDescriptor &descriptor, const uint8_t *pixels,
                       FrameCounts *counts) {
    const uint16_t bits = descriptor.image.bits_allocated;
    if (bits != 16 && bits != 8) {
        counts->maximum = 0;
        counts->total = 0;
        return;
    }
    const uint16_t representation = descriptor.image.pixel_representation;
    if (representation > 1) return;
    const bool is_signed = representation == 1;
    if (bits == 16) {
        size_t samples = descriptor.frame_length / 2;
        if (is_signed) stats_of<int16_t>(pixels, samples, counts);
        else stats_of<uint16_t>(pixels, samples, counts);
    } else {
        size_t samples = descriptor.frame_length;
        if (is_signed) stats_of<int8_t>(pixels, samples, counts);
        else stats_of<uint8_t>(pixels, samples, counts);
    }
}

int16_t compute_frame_counts(NmObject &object, NmFrameIndex *index) {
    PixelData pixel_data = object.pixel_data();
    if (pixel_data.state == PixelDataState::absent) {
        std::fputs("No Image in the DICOM IOD\n", stderr);
        return -1;
    }
    if (pixel_data.state == PixelDataState::no_descriptor) return 0;
    const PixelDataDescriptor &descriptor = *pixel_data.descriptor;

    const uint32_t frames = usable_frames(index->frames, descriptor);
    try {
        index->counts.assign(frames, FrameCounts{});
    } catch (const std::bad_alloc &) {
        std::fputs("Could not allocate memory for frame.\n", stderr);
        return 0;
    }
    index->has_counts = true;

    std::string error;
    std::unique_ptr<FrameSource> source = object.open_frames(descriptor, &error);
    if (!source) return 0;  // the image data file writer reports it
    // Frames are numbered from 1, the counts from 0. A frame for which the source returns null
    // keeps its initial entry.
    for (uint32_t n = 1; n <= frames; ++n) {
        const uint8_t *pixels = source->frame(n);
        if (pixels) frame_count_stats(descriptor, pixels, &index->counts[n - 1]);
    }
    return 0;
}

}  // namespace tarvik
