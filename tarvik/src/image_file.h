// The image data file: the selected frames in study order, raw, with 16-bit
// and 32-bit samples big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nm_object.h"
#include "nm_records.h"
#include "velmor_support/output_file.h"

namespace tarvik {

// The count elements that decide the frame order (nothing: element absent).
struct OrderCounts {
    std::optional<uint32_t> detectors;  // (0054,0021)
    std::optional<uint32_t> phases;     // (0054,0031)
    std::optional<uint32_t> intervals;  // (0054,0061)
};

// Frame numbers (from 1) in the order the file holds them; the whole list is
// written `repeat` times (reconstructed gated SPECT writes every frame once
// per energy window).
struct FrameOrder {
    std::vector<uint32_t> frames;
    uint32_t repeat = 1;
};

// Result of ordering: the order, or the message that stops the file.
struct FrameOrderResult {
    bool ok = false;
    FrameOrder order;
    std::string error;  // one of the fixed messages, with its line end
};

// Orders frames 1..`frames` by the study's sections: energy window first,
// then phase, R-R interval or detector as the study type says, object order
// within. Frames whose index entries fall outside the counts are left out.
FrameOrderResult order_frames(const StudyKind &kind, uint32_t windows, const NmFrameIndex &index,
                              uint32_t frames, const OrderCounts &counts);

// Writes the image data file beside the header into `file`, which it opens;
// the caller puts it in place (place_output). Returns 0, or -1 after a
// message on the standard error stream.
int16_t write_image_data(NmObject &object, const EnergyWindowCounts &counts,
                         const StudyKind &kind, const NmFrameIndex &index,
                         const std::string &header_name, velmor_support::OutputFile &file);

// The same, and the file is put in place whatever the result.
int16_t write_image_file(NmObject &object, const EnergyWindowCounts &counts,
                         const StudyKind &kind, const NmFrameIndex &index,
                         const std::string &header_name);

// Copies `length` bytes of samples with 16-bit and 32-bit samples put into
// big-endian order (other widths are copied as they are).
void copy_samples_big_endian(uint8_t *out, const uint8_t *in, size_t length,
                             uint16_t bits_allocated);
// The same in place.
void samples_to_big_endian(uint8_t *bytes, size_t length, uint16_t bits_allocated);

}  // namespace tarvik
