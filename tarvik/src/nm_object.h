// What the converter's steps need from a DICOM object: top-level element
// values and the frames of its pixel data. The run hands the steps an
// implementation over the core library (velmor_object.cpp); tests hand them
// small objects built in memory.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmor.h"

namespace tarvik {

// One step of an item path: the element (group, element) at the cursor's
// level, and with item n >= 1 its n-th item entered for the next step.
struct PathStep {
    uint16_t group;
    uint16_t element;
    uint32_t item = 0;
};
using ItemPath = std::initializer_list<PathStep>;

// The value bytes of one element, read in place (not NUL-terminated).
struct ElementValue {
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
};

// The value as text: its bytes up to its length, ending early at a NUL byte.
std::string value_as_text(const ElementValue &value);
// The first 16-bit number of the value (host order), or nothing when the
// value is shorter than one number.
std::optional<uint16_t> first_u16(const ElementValue &value);
// Every whole 16-bit number of the value (length/2 of them), host order.
std::vector<uint16_t> u16_values(const ElementValue &value);
// A decimal integer read as "%d" reads it: leading blanks skipped, optional
// sign, digits up to the first non-digit. Nothing when no digit follows.
// Values beyond the 32-bit range are clamped to it.
std::optional<int32_t> scan_decimal(const std::string &text);

// Frames of one pixel data element, decoded. The pointer of frame() stays
// valid until the next call; it holds frame_length() bytes.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Null when the frame cannot be delivered.
    virtual const uint8_t *frame(uint32_t number) = 0;
};

enum class PixelDataState { absent, no_descriptor, present };

struct PixelData {
    PixelDataState state = PixelDataState::absent;
    const PixelDataDescriptor *descriptor = nullptr;  // when present
};

class NmObject {
public:
    virtual ~NmObject() = default;
    // The value of a top-level element, or nothing when it is absent.
    virtual std::optional<ElementValue> find(uint16_t group, uint16_t element) const = 0;
    virtual PixelData pixel_data() const = 0;
    // Opens the decoder for the pixel data. On failure returns null and sets
    // *error to a message (one line, no line end).
    virtual std::unique_ptr<FrameSource> open_frames(const PixelDataDescriptor &descriptor,
                                                     std::string *error) = 0;
};

// Frames that both the object's Number of Frames and the pixel data hold:
// no frame loop ever goes past either.
uint32_t usable_frames(int32_t number_of_frames, const PixelDataDescriptor &descriptor);

}  // namespace tarvik
