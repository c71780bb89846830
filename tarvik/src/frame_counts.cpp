/*
 * Decodes the frames one after another and records the largest sample and the sum of the samples
 * of each. compute_frame_counts makes a table of zeros, frame_count_stats picks the sample type
 * from the width and sign, and stats_of does the arithmetic. Only absent pixel data makes the
 * result -1; later problems still return 0.
 */
#include "frame_counts.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <cstring>
#include <new>

namespace tarvik {
namespace {

// Samples are copied into a local block first: the frame may sit at any
// address, and plain loops over an aligned block vectorise well.
template <typename Sample>
void stats_of(const uint8_t *pixels, size_t samples, FrameCounts *counts) {
    if (samples == 0) {
        counts->maximum = 0;
        counts->total = 0;
        return;
    }
    // The largest unsigned block sum is 4096 * 65535 = 268431360, below 2^32, and the largest
    // signed magnitude is 4096 * 32768 = 134217728, below 2^31. A larger block or a wider sample
    // type needs this worked out again.
    constexpr size_t BLOCK = 4096;  // a block's sum cannot overflow 32 bits
    using Wide = std::conditional_t<std::is_signed_v<Sample>, int32_t, uint32_t>;
    Sample block[BLOCK];
    Sample maximum;
    // The first sample seeds the maximum, so a frame of only negative samples reports a negative
    // maximum and not 0.
    std::memcpy(&maximum, pixels, sizeof maximum);
    int64_t total = 0;
    for (size_t start = 0; start < samples; start += BLOCK) {
        const size_t count = std::min(BLOCK, samples - start);
        std::memcpy(block, pixels + start * sizeof(Sample), count * sizeof(Sample));
        Wide sum = 0;
        Sample block_max = block[0];
        for (size_t s = 0; s < count; ++s) {
            sum += block[s];
            block_max = std::max(block_max, block[s]);
        }
        total += sum;
        maximum = std::max(maximum, block_max);
    }
    counts->maximum = maximum;
    counts->total = total;
}

}  // namespace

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
        // The division drops an odd last byte: 5 bytes give 2 samples.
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
    // Not a failure here: write_image_data reports this state and stops the image file.
    if (pixel_data.state == PixelDataState::no_descriptor) return 0;
    const PixelDataDescriptor &descriptor = *pixel_data.descriptor;

    const uint32_t frames = usable_frames(index->frames, descriptor);
    try {
        index->counts.assign(frames, FrameCounts{});
    } catch (const std::bad_alloc &) {
        std::fputs("Could not allocate memory for frame.\n", stderr);
        return 0;
    }
    // Set before any frame is decoded, so it says that the table exists, not that its numbers come
    // from pixels.
    index->has_counts = true;

    std::string error;
    std::unique_ptr<FrameSource> source = object.open_frames(descriptor, &error);
    if (!source) return 0;  // the image data file writer reports it
    for (uint32_t n = 1; n <= frames; ++n) {
        const uint8_t *pixels = source->frame(n);
        // Frames are numbered from 1 and the table from 0.
        if (pixels) frame_count_stats(descriptor, pixels, &index->counts[n - 1]);
    }
    return 0;
}

}  // namespace tarvik
