// Writes small DICOM files byte by byte for the tests: explicit VR little
// endian elements, sequences and items of defined or undefined length,
// encapsulated pixel data, and a file meta header with its group length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class DataSetWriter {
public:
    const std::string &bytes() const { return bytes_; }

    void element(uint16_t group, uint16_t element, const char *vr, const std::string &value) {
        tag(group, element);
        bytes_.append(vr, 2);
        if (long_form(vr)) {
            u16(0);
            u32(static_cast<uint32_t>(value.size()));
        } else {
            u16(static_cast<uint16_t>(value.size()));
        }
        bytes_ += value;
    }
    // A text value padded to even length with a blank (UI with a zero byte).
    void text(uint16_t group, uint16_t element, const char *vr, std::string value) {
        if (value.size() % 2) value += std::string(vr) == "UI" ? '\0' : ' ';
        this->element(group, element, vr, value);
    }
    void us(uint16_t group, uint16_t element, std::vector<uint16_t> values,
            const char *vr = "US") {
        std::string value;
        for (uint16_t v : values) value += le16(v);
        this->element(group, element, vr, value);
    }
    void ul(uint16_t group, uint16_t element, uint32_t v) { this->element(group, element, "UL", le32(v)); }

    // Sequences and items: begin returns a mark, end patches a defined length
    // or writes the delimiter of an undefined one.
    size_t begin_sequence(uint16_t group, uint16_t element, bool undefined) {
        tag(group, element);
        bytes_ += "SQ";
        u16(0);
        const size_t mark = bytes_.size();
        u32(undefined ? 0xFFFFFFFFu : 0);
        return mark;
    }
    void end_sequence(size_t mark, bool undefined) { end(mark, undefined, 0xE0DD); }
    size_t begin_item(bool undefined) {
        tag(0xFFFE, 0xE000);
        const size_t mark = bytes_.size();
        u32(undefined ? 0xFFFFFFFFu : 0);
        return mark;
    }
    void end_item(size_t mark, bool undefined) { end(mark, undefined, 0xE00D); }

    // Encapsulated pixel data: an empty offset table and one fragment per entry.
    void encapsulated_pixels(const std::vector<std::string> &fragments) {
        tag(0x7FE0, 0x0010);
        bytes_ += "OB";
        u16(0);
        u32(0xFFFFFFFFu);
        tag(0xFFFE, 0xE000);
        u32(0);
        for (const std::string &fragment : fragments) {
            tag(0xFFFE, 0xE000);
            u32(static_cast<uint32_t>(fragment.size()));
            bytes_ += fragment;
        }
        tag(0xFFFE, 0xE0DD);
        u32(0);
    }

    static std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
    static std::string le32(uint32_t v) {
        return le16(static_cast<uint16_t>(v & 0xFFFF)) + le16(static_cast<uint16_t>(v >> 16));
    }

private:
    static bool long_form(const std::string &vr) {
        return vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UT" || vr == "UN";
    }
    void tag(uint16_t group, uint16_t element) {
        u16(group);
        u16(element);
    }
    void u16(uint16_t v) { bytes_ += le16(v); }
    void u32(uint32_t v) { bytes_ += le32(v); }
    void end(size_t mark, bool undefined, uint16_t delimiter) {
        if (undefined) {
            tag(0xFFFE, delimiter);
            u32(0);
        } else {
            bytes_.replace(mark, 4, le32(static_cast<uint32_t>(bytes_.size() - mark - 4)));
        }
    }

    std::string bytes_;
};

// Preamble, "DICM", a meta header (group length first) and the data set.
inline std::string dicom_file(const std::string &preamble, const std::string &sop_class,
                              const std::string &sop_instance, const std::string &transfer_syntax,
                              const std::string &data_set) {
    DataSetWriter meta;
    meta.element(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.text(0x0002, 0x0002, "UI", sop_class);
    meta.text(0x0002, 0x0003, "UI", sop_instance);
    meta.text(0x0002, 0x0010, "UI", transfer_syntax);
    DataSetWriter head;
    head.ul(0x0002, 0x0000, static_cast<uint32_t>(meta.bytes().size()));
    std::string file = preamble;
    file.resize(128, '\0');
    return file + "DICM" + head.bytes() + meta.bytes() + data_set;
}

}  // namespace testing_support
