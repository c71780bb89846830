// An NmObject built in memory for tests: elements by tag, and frames whose
// bytes the test chooses.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nm_object.h"

namespace tarvik::testing {

// Stands in for a real NM object so that tests can choose its elements, pixel layout and frame
// failures. The setters fill maps and a pixel descriptor, and the NmObject overrides answer from
// them. open_frames() hands out a reader that keeps a reference to the object: it takes its bytes
// from there and logs each request there. Tests can therefore ask afterwards how many readers were
// opened and which frames were requested, in order.
inline std::vector<uint8_t> text_bytes(const std::string &text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Copies each number in the byte order of the host, so {1, 2} becomes four bytes. An empty list
// gives an empty vector, and the loop never touches bytes[0].
inline std::vector<uint8_t> u16_bytes(std::initializer_list<uint16_t> numbers) {
    std::vector<uint8_t> bytes(numbers.size() * 2);
    size_t at = 0;
    for (uint16_t n : numbers) {
        std::memcpy(&bytes[at], &n, 2);
        at += 2;
    }
    return bytes;
}

class FakeObject : public NmObject {
public:
    void set(uint16_t group, uint16_t element, std::vector<uint8_t> bytes) {
        // Group in the high half, element in the low half: 0x0028, 0x0008 becomes key 0x00280008.
        // Setting a tag again replaces its bytes, which tests use to change one object between
        // checks.
        elements_[(uint32_t(group) << 16) | element] = std::move(bytes);
    }
    // Stores the text exactly as given, with no padding and no terminating zero; a test that wants
    // a trailing space has to write it.
    void set_text(uint16_t group, uint16_t element, const std::string &text) {
        set(group, element, text_bytes(text));
    }
    void set_u16(uint16_t group, uint16_t element, std::initializer_list<uint16_t> numbers) {
        set(group, element, u16_bytes(numbers));
    }

    // Pixel data of `frames` frames of `frame_length` bytes each; frame n
    // holds the bytes frame_bytes(n).
    void set_pixels(uint16_t frames, uint32_t frame_length, uint16_t bits, uint16_t representation) {
        // Clears what an earlier call left behind, so fields not assigned below are 0.
        std::memset(&descriptor_, 0, sizeof descriptor_);
        descriptor_.size = PIXEL_DESCRIPTOR_HEAD_SIZE;
        descriptor_.image.frames = frames;
        descriptor_.image.bits_allocated = bits;
        descriptor_.image.pixel_representation = representation;
        descriptor_.frame_length = frame_length;
        pixel_state_ = PixelDataState::present;
    }
    // Changes the state alone. The descriptor keeps its values, but pixel_data() passes it on only
    // while the state is present.
    void set_pixel_state(PixelDataState state) { pixel_state_ = state; }
    void fail_open(bool fail) { fail_open_ = fail; }
    void fail_frame(uint32_t n) { failing_frames_.insert(n); }
    // The bytes replace the default content whole, so their length may differ from frame_length.
    void set_frame(uint32_t n, std::vector<uint8_t> bytes) { frames_[n] = std::move(bytes); }

    // Default frame content: every byte is the frame number.
    std::vector<uint8_t> frame_bytes(uint32_t n) const {
        auto found = frames_.find(n);
        if (found != frames_.end()) return found->second;
        // The number is cut to eight bits: frame 255 is filled with 255, frame 256 with 0.
        return std::vector<uint8_t>(descriptor_.frame_length, uint8_t(n));
    }

    std::optional<ElementValue> find(uint16_t group, uint16_t element) const override {
        auto found = elements_.find((uint32_t(group) << 16) | element);
        if (found == elements_.end()) return std::nullopt;
        // Points into the vector held by the map, so the pointer is good only until the same tag
        // is set again.
        return ElementValue{found->second.data(), uint32_t(found->second.size())};
    }
    PixelData pixel_data() const override {
        PixelData data;
        data.state = pixel_state_;
        if (pixel_state_ == PixelDataState::present) data.descriptor = &descriptor_;
        return data;
    }
    std::unique_ptr<FrameSource> open_frames(const PixelDataDescriptor &,
                                             std::string *error) override {
        // The failure path writes through error, so a caller must pass a string when
        // fail_open(true) is set. Such an attempt is not counted in opened_.
        if (fail_open_) {
            *error = "Error: no codec";
            return nullptr;
        }
        ++opened_;
        // The reader refers back to this object, which must outlive it.
        return std::make_unique<Frames>(*this);
    }

    int opened() const { return opened_; }
    const std::vector<uint32_t> &frames_read() const { return frames_read_; }

private:
    class Frames : public FrameSource {
    public:
        explicit Frames(FakeObject &owner) : owner_(owner) {}
        const uint8_t *frame(uint32_t n) override {
            // Logged before the checks, so frames_read() also lists requests that fail or are out
            // of range.
            owner_.frames_read_.push_back(n);
            if (n < 1 || n > owner_.descriptor_.image.frames || owner_.failing_frames_.count(n))
                return nullptr;
            // Kept in the reader because frame_bytes() returns a temporary. The pointer returned
            // for one frame ends with the next successful call or with the reader.
            current_ = owner_.frame_bytes(n);
            return current_.data();
        }

    private:
        FakeObject &owner_;
        std::vector<uint8_t> current_;
    };

    std::map<uint32_t, std::vector<uint8_t>> elements_;
    // Must stay declared before descriptor_, because members are initialised in declaration order
    // and the reference binds to what this pointer owns.
    std::unique_ptr<PixelDataDescriptor> descriptor_holder_ = std::make_unique<PixelDataDescriptor>();
    PixelDataDescriptor &descriptor_ = *descriptor_holder_;
    PixelDataState pixel_state_ = PixelDataState::absent;
    bool fail_open_ = false;
    std::set<uint32_t> failing_frames_;
    std::map<uint32_t, std::vector<uint8_t>> frames_;
    int opened_ = 0;
    std::vector<uint32_t> frames_read_;
};

}  // namespace tarvik::testing
