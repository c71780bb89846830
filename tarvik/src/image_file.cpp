/*
 * Writes the selected frames to the image file, one after another with no bytes between them, with
 * 16-bit and 32-bit samples in big-endian order. write_image_data opens the file, checks the pixel
 * data and asks order_frames for the sequence, then decodes, converts and writes frame by frame.
 * order_frames gives each accepted frame a sort key built from its index entries, outermost loop
 * first. write_image_file then passes the output to place_output, whether or not the writing
 * succeeded.
 */
#include "image_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "image_path.h"
#include "output_placement.h"

namespace tarvik {
namespace {

const char MISSING_DETECTORS[] = "Error: Could not find Number of Detectors\n";
const char MISSING_PHASES[] = "Error: Could not find Number of Phases\n";
const char MISSING_INTERVALS[] = "Error: Could not find Number of Time Slots\n";
const char NOT_SUPPORTED[] = "Error: Not supported yet.\n";

// Bounds of the repeated passes of the frames (see write_image_file).
constexpr uint64_t REPEATED_BYTES_ALWAYS_ALLOWED = uint64_t(1) << 28;
constexpr uint64_t REPEATS_ALLOWED = 16;

// The value of an index entry when it lies in 1..limit.
std::optional<uint32_t> in_range(const IndexVector &vector, uint32_t frame, uint32_t limit) {
    // A vector too short for the frame, an entry of 0 and an entry above the limit all give
    // nothing, and the frame is then left out of the order.
    auto value = vector.entry(frame);
    if (!value || *value < 1 || *value > limit) return std::nullopt;
    return value;
}

// A frame number, counted from 1, with the key that decides its place in the file.
struct Keyed {
    uint64_t key;
    uint32_t frame;
};

// Stable order by key: frames with equal keys keep object order, which is
// what looping over the keys and then over the frames gives.
std::vector<uint32_t> sorted_by_key(std::vector<Keyed> keyed) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    std::vector<uint32_t> frames;
    frames.reserve(keyed.size());
    for (const Keyed &k : keyed) frames.push_back(k.frame);
    return frames;
}

// The first argument weighs most, so callers pass the outermost loop first: pack(1, 65535) sorts
// before pack(2, 1). The second and third values keep only 16 bits, so larger ones would collide.
uint64_t pack(uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    return (uint64_t(a) << 32) | (uint64_t(b & 0xFFFF) << 16) | (c & 0xFFFF);
}

// Unlike the function of the same name in frame_index.cpp, a missing count stays missing here and
// does not become 1, so that order_frames can refuse the study.
std::optional<uint32_t> count_element(const NmObject &object, uint16_t element) {
    auto value = object.find(0x0054, element);
    if (!value) return std::nullopt;
    auto number = first_u16(*value);
    if (!number) return std::nullopt;
    return *number;
}

bool detector_holds_a_frame(const IndexVector &detector, uint16_t selected, uint32_t frames) {
    for (uint32_t n = 1; n <= frames; ++n)
        if (detector.matches(n, selected)) return true;
    return false;
}

}  // namespace

// Works only on the index and counts it is given and does no file access. Each path sets ok as its
// last step, so a return without it means failure, with the message in error.
FrameOrderResult order_frames(const StudyKind &kind, uint32_t windows, const NmFrameIndex &index,
                              uint32_t frames, const OrderCounts &counts) {
    FrameOrderResult result;
    std::vector<Keyed> keyed;
    const IndexVector &ew = index.energy_window;
    const IndexVector &det = index.detector;
    const uint16_t selected = index.selected_detector;

    // Must be called before a count is dereferenced; the early return after it is what protects
    // the loops below.
    auto need = [&result](const std::optional<uint32_t> &count, const char *message) {
        if (!count) result.error = message;
        return count.has_value();
    };

    switch (kind.study_type) {
    case STUDY_STATIC:
        for (uint32_t n = 1; n <= frames; ++n) {
            auto w = in_range(ew, n, windows);
            // Energy windows 2, 1, 2, 1 over four frames of the selected detector give the order
            // 2, 4, 1, 3.
            if (w && det.matches(n, selected)) keyed.push_back({pack(*w), n});
        }
        break;
    case STUDY_DYNAMIC:
        // A count that is present but 0 passes this test; in_range then accepts no frame.
        if (!need(counts.phases, MISSING_PHASES)) return result;
        for (uint32_t n = 1; n <= frames; ++n) {
            auto w = in_range(ew, n, windows);
            auto p = in_range(index.phase, n, *counts.phases);
            if (w && p && det.matches(n, selected)) keyed.push_back({pack(*w, *p), n});
        }
        break;
    case STUDY_GATED:
        if (!need(counts.intervals, MISSING_INTERVALS)) return result;
        for (uint32_t n = 1; n <= frames; ++n) {
            auto w = in_range(ew, n, windows);
            auto r = in_range(index.rr_interval, n, *counts.intervals);
            if (w && r && det.matches(n, selected)) keyed.push_back({pack(*w, *r), n});
        }
        break;
    case STUDY_SPECT:
        // Reconstructed slices go out in object order: the number of
        // detectors is not used, so a study without it still converts.
        if (kind.tomo_kind == TOMO_RECONSTRUCTED) {
            // No index vector is consulted, so every usable frame is written, whatever its window
            // entry says.
            for (uint32_t n = 1; n <= frames; ++n) result.order.frames.push_back(n);
            result.ok = true;
            return result;
        }
        if (!need(counts.detectors, MISSING_DETECTORS)) return result;
        for (uint32_t n = 1; n <= frames; ++n) {
            auto w = in_range(ew, n, windows);
            // The detector is part of the key and not a filter: all heads are written, window by
            // window and head by head. Any tomo kind other than reconstructed comes this way.
            auto d = in_range(det, n, *counts.detectors);
            if (w && d) keyed.push_back({pack(*w, *d), n});
        }
        break;
    case STUDY_GATED_SPECT:
        // Reconstructed gated slices are ordered by R-R interval only.
        if (kind.tomo_kind != TOMO_RECONSTRUCTED && !need(counts.detectors, MISSING_DETECTORS))
            return result;
        if (!need(counts.intervals, MISSING_INTERVALS)) return result;
        if (kind.tomo_kind == TOMO_RECONSTRUCTED) {
            for (uint32_t n = 1; n <= frames; ++n) {
                auto r = in_range(index.rr_interval, n, *counts.intervals);
                if (r) keyed.push_back({pack(*r), n});
            }
            result.order.frames = sorted_by_key(std::move(keyed));
            // The frame list is stored once and written once per window, which agrees with the
            // time windows that collect_frame_index gives to every window. With 0 windows nothing
            // is written.
            result.order.repeat = windows;
            result.ok = true;
            return result;
        }
        for (uint32_t n = 1; n <= frames; ++n) {
            auto w = in_range(ew, n, windows);
            auto r = in_range(index.rr_interval, n, *counts.intervals);
            auto d = in_range(det, n, *counts.detectors);
            // With one window, two intervals and two heads the groups come out as (1,1,1),
            // (1,1,2), (1,2,1), (1,2,2): the detector changes fastest.
            if (w && r && d) keyed.push_back({pack(*w, *r, *d), n});
        }
        break;
    default:
        result.error = NOT_SUPPORTED;
        return result;
    }
    // Static, dynamic and gated studies write the selected detector's
    // frames only: a detector without any would give an empty file that
    // looks like a conversion.
    const bool one_detector = kind.study_type == STUDY_STATIC ||
                              kind.study_type == STUDY_DYNAMIC || kind.study_type == STUDY_GATED;
    // An empty list alone is not an error. If the detector does hold frames but their window,
    // phase or interval is out of range, the result is ok with no frames, and so it is when there
    // are no usable frames.
    if (one_detector && keyed.empty() && frames > 0 &&
        !detector_holds_a_frame(det, selected, frames)) {
        result.error = "Error: Detector " + std::to_string(selected) +
                       " holds no frame of the study; no image data is written.\n";
        return result;
    }
    result.order.frames = sorted_by_key(std::move(keyed));
    result.ok = true;
    return result;
}

// Takes samples in the host's byte order. Both buffers must hold length bytes and must not
// overlap, as memcpy requires.
void copy_samples_big_endian(uint8_t *out, const uint8_t *in, size_t length,
                             uint16_t bits_allocated) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const bool swap = false;
#else
    // Samples of other widths are copied byte for byte.
    const bool swap = bits_allocated == 16 || bits_allocated == 32;
#endif
    if (!swap) {
        std::memcpy(out, in, length);
        return;
    }
    size_t at = 0;
    if (bits_allocated == 16) {
        // Written as at + 1 < length because length - 1 would wrap around for a length of 0. With
        // 5 bytes the loop swaps the pairs at 0 and 2 and leaves the fifth byte to the last copy.
        for (; at + 1 < length; at += 2) {
            uint16_t sample;
            // The sample goes through a local variable because the input may sit at an odd
            // address.
            std::memcpy(&sample, in + at, 2);
            sample = __builtin_bswap16(sample);
            std::memcpy(out + at, &sample, 2);
        }
    } else {
        for (; at + 3 < length; at += 4) {
            uint32_t sample;
            std::memcpy(&sample, in + at, 4);
            sample = __builtin_bswap32(sample);
            std::memcpy(out + at, &sample, 4);
        }
    }
    // A trailing partial sample is copied as it is.
    if (at < length) std::memcpy(out + at, in + at, length - at);
}

void samples_to_big_endian(uint8_t *bytes, size_t length, uint16_t bits_allocated) {
    // The copy is needed because copy_samples_big_endian cannot work in place; it costs a second
    // block of the same length for the time of the call.
    std::vector<uint8_t> copy(bytes, bytes + length);
    copy_samples_big_endian(bytes, copy.data(), length, bits_allocated);
}

int16_t write_image_data(NmObject &object, const EnergyWindowCounts &counts,
                         const StudyKind &kind, const NmFrameIndex &index,
                         const std::string &header_name, velmor_support::OutputFile &file) {
    const std::string image_path = make_image_path(header_name).path;
    // Opened before the pixel data is examined, so each later failure returns with the file open
    // and perhaps partly written. The caller deals with it through place_output.
    if (!file.open(image_path)) {
        std::fputs("Could not create output image file.\n", stderr);
        std::fputs("Program exit.\n", stderr);
        return -1;
    }

    PixelData pixel_data = object.pixel_data();
    if (pixel_data.state == PixelDataState::absent) {
        std::fputs("No Image in the DICOM IOD\n", stderr);
        return -1;
    }
    if (pixel_data.state == PixelDataState::no_descriptor) {
        std::fputs("Error: The Pixel Data element holds no image.\n", stderr);
        return -1;
    }
    const PixelDataDescriptor &descriptor = *pixel_data.descriptor;

    std::string error;
    std::unique_ptr<FrameSource> source = object.open_frames(descriptor, &error);
    if (!source) {
        // The reason is printed here; compute_frame_counts meets the same failure without a
        // message.
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    // The frame buffer is made when the first frame has been delivered, so a
    // file that claims huge frames it does not hold costs no memory.
    std::vector<uint8_t> frame_buffer;

    OrderCounts order_counts;
    // Only the counts that the study type needs are looked up. A missing one stays empty and
    // becomes an error in order_frames, if that path asks for it.
    if (kind.study_type == STUDY_DYNAMIC) order_counts.phases = count_element(object, 0x0031);
    if (kind.study_type == STUDY_GATED) order_counts.intervals = count_element(object, 0x0061);
    if (kind.study_type == STUDY_SPECT || kind.study_type == STUDY_GATED_SPECT)
        order_counts.detectors = count_element(object, 0x0021);
    if (kind.study_type == STUDY_GATED_SPECT)
        order_counts.intervals = count_element(object, 0x0061);

    FrameOrderResult order;
    // The key and frame lists grow with the number of usable frames, so running out of memory is
    // turned into a message and a status.
    try {
        order = order_frames(kind, counts.windows, index, usable_frames(index.frames, descriptor),
                             order_counts);
    } catch (const std::bad_alloc &) {
        std::fputs("Could not allocate memory for frame.\n", stderr);
        return -1;
    }
    if (!order.ok) {
        std::fputs(order.error.c_str(), stderr);
        return -1;
    }

    // Reconstructed gated SPECT writes its frames once per energy window. A
    // window count no camera has (65535 of them over a few frames) would turn
    // a small file into tens of gigabytes of repeats, so the repeats stop at
    // 16 passes or a quarter of a gibibyte, whichever is larger.
    const uint64_t one_pass = uint64_t(order.order.frames.size()) * descriptor.frame_length;
    // For 100 frames of 32768 bytes one pass is 3276800 bytes. Sixteen passes are 52428800, less
    // than the fixed 268435456, so the fixed bound decides: 81 windows are accepted and 82 are
    // refused.
    const uint64_t planned = one_pass * order.order.repeat;
    if (order.order.repeat > 1 &&
        planned > std::max<uint64_t>(REPEATED_BYTES_ALWAYS_ALLOWED, REPEATS_ALLOWED * one_pass)) {
        std::fprintf(stderr,
                     "Error: The study's %u energy windows ask for %llu bytes of image data, "
                     "far more than its frames; the image data file is not written.\n",
                     order.order.repeat, static_cast<unsigned long long>(planned));
        return -1;
    }

    const bool reorder_bytes = descriptor.image.bits_allocated == 16 ||
                               descriptor.image.bits_allocated == 32;
    for (uint32_t pass = 0; pass < order.order.repeat; ++pass) {
        for (uint32_t n : order.order.frames) {
            const uint8_t *pixels = source->frame(n);
            // One undecodable frame ends the conversion, since leaving it out would shift all
            // later frames against the header. The per-frame counts merely keep zeros in this
            // case.
            if (!pixels) {
                std::fprintf(stderr, "Error: Could not read frame %u of the pixel data.\n", n);
                return -1;
            }
            // An empty buffer means that no frame has been delivered yet. It is made for 8-bit
            // samples too, because its size is the length given to the write below.
            if (frame_buffer.empty()) {
                try {
                    frame_buffer.resize(descriptor.frame_length);
                } catch (const std::bad_alloc &) {
                    std::fputs("Could not allocate memory for frame.\n", stderr);
                    return -1;
                }
            }
            // Samples that need no reordering are written straight from the frame source, without
            // a copy.
            const uint8_t *out = pixels;
            if (reorder_bytes) {
                copy_samples_big_endian(frame_buffer.data(), pixels, frame_buffer.size(),
                                        descriptor.image.bits_allocated);
                out = frame_buffer.data();
            }
            if (!file.write(out, frame_buffer.size())) return -1;
        }
    }
    return 0;
}

int16_t write_image_file(NmObject &object, const EnergyWindowCounts &counts,
                         const StudyKind &kind, const NmFrameIndex &index,
                         const std::string &header_name) {
    velmor_support::OutputFile file;
    const int16_t status = write_image_data(object, counts, kind, index, header_name, file);
    // Called after failures as well, so that an opened file is always dealt with. A placement
    // failure gives -1 even when the writing went well; otherwise the writing's own status is
    // returned. The path is built from the header name just as in write_image_data, and the two
    // must agree.
    if (!place_output(file, "image", make_image_path(header_name).path, false)) return -1;
    return status;
}

}  // namespace tarvik
