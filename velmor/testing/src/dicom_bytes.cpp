/*
 * Builds DICOM byte streams for tests by appending to one buffer, in the byte order the builder
 * was made with. The numeric writers sit at the bottom, the element writers put a tag, a VR where
 * there is one and a length in front of the value, and meta_header and acr_nema_message combine
 * elements into the start of a file or a whole message. Most writers return the builder so that
 * calls can be chained. The begin calls return an offset instead, which must be handed to the
 * matching end call, inner items before the sequence around them. Lengths and values are written
 * as given, so malformed data can be built on purpose.
 */
#include "velmor_testing/dicom_bytes.h"

#include <utility>

namespace velmor_testing {

// The casts keep the low eight bits of each shift, so 0x0102 becomes 02 01 in little endian and 01
// 02 in big endian.
DicomBytes &DicomBytes::u16(uint16_t v) {
    if (little_) put({uint8_t(v), uint8_t(v >> 8)});
    else put({uint8_t(v >> 8), uint8_t(v)});
    return *this;
}

DicomBytes &DicomBytes::u32(uint32_t v) {
    if (little_) put({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    else put({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    return *this;
}

// Appends the characters alone, with no length and no padding; VR codes and the "DICM" mark are
// written through this too.
DicomBytes &DicomBytes::text(const std::string &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DicomBytes &DicomBytes::raw(const std::vector<uint8_t> &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// In explicit VR these take two reserved bytes and a 32-bit length; other VRs have a 16-bit length
// straight after the VR. Leaving one out of the table would shift all that follows its length
// field.
bool long_length_vr(const std::string &vr) {
    static const char *const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char *name : kLong)
        if (vr == name) return true;
    return false;
}

DicomBytes &DicomBytes::explicit_element(uint16_t group, uint16_t element, const std::string &vr,
                                         const std::vector<uint8_t> &value,
                                         uint32_t length_override) {
    tag(group, element).text(vr);
    // An override of 0 means "use the real size", so a false length of zero cannot be asked for
    // here. A nonzero override changes the length field only: the value is still written whole.
    const uint32_t length = length_override ? length_override : uint32_t(value.size());
    if (long_length_vr(vr)) u16(0).u32(length);
    else u16(uint16_t(length));
    return raw(value);
}

DicomBytes &DicomBytes::explicit_text(uint16_t group, uint16_t element, const std::string &vr,
                                      const std::string &value) {
    return explicit_element(group, element, vr, std::vector<uint8_t>(value.begin(), value.end()));
}

DicomBytes &DicomBytes::explicit_padded(uint16_t group, uint16_t element, const std::string &vr,
                                        std::string value) {
    // DICOM values have even length: a UID is filled up with a zero byte, other text with a space.
    // "1.2.3" has 5 bytes and is written as 6.
    if (value.size() % 2) value += vr == "UI" ? '\0' : ' ';
    return explicit_text(group, element, vr, value);
}

DicomBytes &DicomBytes::explicit_us(uint16_t group, uint16_t element,
                                    const std::vector<uint16_t> &values, const std::string &vr) {
    // The values go through a builder of the same byte order, so their bytes match the header's.
    // {256, 16} in big endian gives 01 00 00 10 and a length of 4.
    DicomBytes value(little_);
    for (uint16_t number : values) value.u16(number);
    return explicit_element(group, element, vr, value.bytes_);
}

DicomBytes &DicomBytes::explicit_ul(uint16_t group, uint16_t element, uint32_t value) {
    return explicit_element(group, element, "UL", DicomBytes(little_).u32(value).bytes_);
}

DicomBytes &DicomBytes::implicit_element(uint16_t group, uint16_t element,
                                         const std::vector<uint8_t> &value,
                                         uint32_t length_override) {
    // Implicit VR has no VR field and a 32-bit length for every element, so the header is 8 bytes
    // whatever the type. An override of 0 again means the real size.
    tag(group, element).u32(length_override ? length_override : uint32_t(value.size()));
    return raw(value);
}

DicomBytes &DicomBytes::implicit_text(uint16_t group, uint16_t element, const std::string &value) {
    return implicit_element(group, element, std::vector<uint8_t>(value.begin(), value.end()));
}

size_t DicomBytes::begin_sequence(uint16_t group, uint16_t element, bool undefined) {
    tag(group, element).text("SQ").u16(0);
    // The mark is the offset of the length field, not of the sequence: 4 bytes of tag, 2 of VR and
    // 2 reserved come before it, so it is 8 in an empty builder. A defined length is 0 until
    // end_sequence fills it in.
    const size_t mark = bytes_.size();
    u32(undefined ? 0xFFFFFFFFu : 0);
    return mark;
}

void DicomBytes::end_sequence(size_t mark, bool undefined) { end(mark, undefined, 0xE0DD); }

size_t DicomBytes::begin_item(bool undefined) {
    tag(0xFFFE, 0xE000);
    const size_t mark = bytes_.size();
    u32(undefined ? 0xFFFFFFFFu : 0);
    return mark;
}

void DicomBytes::end_item(size_t mark, bool undefined) { end(mark, undefined, 0xE00D); }

// Closes a sequence or an item. `undefined` must be the same as in the begin call: an undefined
// length needs a delimiter after the content, a defined one needs its placeholder patched.
void DicomBytes::end(size_t mark, bool undefined, uint16_t delimiter) {
    if (undefined) {
        tag(0xFFFE, delimiter).u32(0);
        return;
    }
    // The length counts what follows the 4-byte length field. With the mark at 16 and 30 bytes
    // written, it is 30 - 16 - 4 = 10.
    const uint32_t length = uint32_t(bytes_.size() - mark - 4);
    // Written through a builder of the same byte order, so the patched length agrees with the rest
    // of the stream.
    DicomBytes patch(little_);
    patch.u32(length);
    for (size_t i = 0; i < 4; ++i) bytes_[mark + i] = patch.bytes_[i];
}

DicomBytes &DicomBytes::encapsulated_pixels(const std::vector<std::string> &fragments) {
    tag(0x7FE0, 0x0010).text("OB").u16(0).u32(0xFFFFFFFFu);
    // The first item is the offset table, left empty here; without it a reader would take the
    // first fragment for the table. The fragments follow, one item each, with no padding added to
    // an odd size.
    item(0);
    for (const std::string &fragment : fragments) item(uint32_t(fragment.size())).text(fragment);
    return sequence_end();
}

std::vector<uint8_t> le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

std::vector<uint8_t> le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

DicomBytes meta_header(const std::string &ts_uid, bool preamble, const std::string &sop_class,
                       const std::string &sop_instance) {
    // The group is built first because the length element that precedes it holds its size. That
    // size leaves out the preamble, "DICM" and the length element itself.
    DicomBytes group;
    group.explicit_element(0x0002, 0x0001, "OB", {0, 1});
    if (!sop_class.empty()) group.explicit_padded(0x0002, 0x0002, "UI", sop_class);
    if (!sop_instance.empty()) group.explicit_padded(0x0002, 0x0003, "UI", sop_instance);
    group.explicit_padded(0x0002, 0x0010, "UI", ts_uid);
    DicomBytes meta;
    if (preamble) meta.raw(std::vector<uint8_t>(128, 0));
    meta.text("DICM");
    meta.explicit_element(0x0002, 0x0000, "UL", le32(uint32_t(group.size())));
    return meta.append(group);
}

DicomBytes acr_nema_message(const std::string &patient, uint16_t first_pixel, bool group_lengths,
                            bool little_endian) {
    // The message starts directly with its first element, with no preamble, "DICM" or meta header,
    // and is implicit VR throughout. The patient name is written without padding.
    DicomBytes message(little_endian);
    auto word = [little_endian](uint16_t value) {
        DicomBytes bytes(little_endian);
        return bytes.u16(value).bytes();
    };
    auto group = [&](uint16_t number, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> &elements) {
        DicomBytes body(little_endian);
        for (const auto &[element, value] : elements) body.implicit_element(number, element, value);
        // The group length counts the bytes after its own 12-byte element. Group 0028 has three
        // elements of 8 + 2 bytes, so its length is 30.
        if (group_lengths) message.tag(number, 0x0000).u32(4).u32(uint32_t(body.size()));
        message.append(body);
    };
    auto text = [](const std::string &value) { return std::vector<uint8_t>(value.begin(), value.end()); };
    group(0x0008, {{0x0010, text("ACR-NEMA 2.0")}, {0x0060, text("CT")}});
    group(0x0010, {{0x0010, text(patient)}});
    group(0x0028, {{0x0010, word(2)}, {0x0011, word(2)}, {0x0100, word(16)}});
    DicomBytes pixels(little_endian);
    // Four pixels for the 2 by 2 image, counting up from first_pixel and wrapping to 0 after
    // 65535.
    for (uint16_t i = 0; i < 4; ++i) pixels.u16(uint16_t(first_pixel + i));
    group(0x7FE0, {{0x0010, pixels.bytes()}});
    return message;
}

}  // namespace velmor_testing
