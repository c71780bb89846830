// Tiny DICOM byte streams written in the test, so each case shows exactly
// the bytes it feeds the code: elements in explicit or implicit VR, little or
// big endian, items and delimiters, and a file meta header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velmor_testing {

class DicomBytes {
public:
    explicit DicomBytes(bool little_endian = true) : little_(little_endian) {}

    DicomBytes &u16(uint16_t value);
    DicomBytes &u32(uint32_t value);
    DicomBytes &text(const std::string &bytes);
    DicomBytes &raw(const std::vector<uint8_t> &bytes);
    DicomBytes &append(const DicomBytes &other) { return raw(other.bytes_); }
    DicomBytes &tag(uint16_t group, uint16_t element) { return u16(group).u16(element); }

    // An explicit VR element; OB, OW, SQ, UN, UT ... take the 32-bit length
    // form. A non-zero length_override is written instead of the value's size.
    DicomBytes &explicit_element(uint16_t group, uint16_t element, const std::string &vr,
                                 const std::vector<uint8_t> &value, uint32_t length_override = 0);
    // The text as it stands (no padding: a test may want an odd length).
    DicomBytes &explicit_text(uint16_t group, uint16_t element, const std::string &vr,
                              const std::string &value);
    // The text padded to even length, UI with a zero byte and others with a blank.
    DicomBytes &explicit_padded(uint16_t group, uint16_t element, const std::string &vr,
                                std::string value);
    // Explicit VR numbers: 16-bit values (US, SS, or another VR given) and one UL.
    DicomBytes &explicit_us(uint16_t group, uint16_t element, const std::vector<uint16_t> &values,
                            const std::string &vr = "US");
    DicomBytes &explicit_ul(uint16_t group, uint16_t element, uint32_t value);
    DicomBytes &implicit_element(uint16_t group, uint16_t element, const std::vector<uint8_t> &value,
                                 uint32_t length_override = 0);
    DicomBytes &implicit_text(uint16_t group, uint16_t element, const std::string &value);
    DicomBytes &item(uint32_t length) { return tag(0xFFFE, 0xE000).u32(length); }
    DicomBytes &item_end() { return tag(0xFFFE, 0xE00D).u32(0); }
    DicomBytes &sequence_end() { return tag(0xFFFE, 0xE0DD).u32(0); }

    // Explicit VR sequences and items whose length is known only at their end:
    // begin returns a mark; end writes the delimiter of an undefined length or
    // patches the defined one.
    size_t begin_sequence(uint16_t group, uint16_t element, bool undefined);
    void end_sequence(size_t mark, bool undefined);
    size_t begin_item(bool undefined);
    void end_item(size_t mark, bool undefined);
    // Explicit VR encapsulated pixel data: an empty offset table, one item per fragment.
    DicomBytes &encapsulated_pixels(const std::vector<std::string> &fragments);

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
    size_t size() const { return bytes_.size(); }

private:
    void put(std::initializer_list<uint8_t> list) { bytes_.insert(bytes_.end(), list); }
    void end(size_t mark, bool undefined, uint16_t delimiter);
    bool little_;
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> le16(uint16_t value);
std::vector<uint8_t> le32(uint32_t value);

// True for the VRs whose explicit form has a 32-bit length.
bool long_length_vr(const std::string &vr);

// Preamble (128 zero bytes) when asked, "DICM", and a meta header: group
// length, version, the SOP class and instance when given, the transfer syntax.
DicomBytes meta_header(const std::string &ts_uid, bool preamble = true,
                       const std::string &sop_class = "", const std::string &sop_instance = "");

// One ACR-NEMA message (no preamble, no meta header) in implicit VR: the
// identifying group (Recognition Code "ACR-NEMA 2.0", Modality "CT"), the
// patient's name (give it an even length), 2 x 2 pixels of 16 bits from
// `first_pixel` on, each group led by its group length when asked. The pixel
// value is the last 8 bytes.
DicomBytes acr_nema_message(const std::string &patient, uint16_t first_pixel, bool group_lengths,
                            bool little_endian = true);

}  // namespace velmor_testing
