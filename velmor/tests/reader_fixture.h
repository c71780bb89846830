// Builders of tiny DICOM byte streams for the reader tests, written in the
// test so each case shows exactly the bytes it feeds the reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace reader_test {

class Bytes {
public:
    explicit Bytes(bool little_endian = true) : little_(little_endian) {}

    Bytes &u16(uint16_t v) {
        if (little_) put({uint8_t(v), uint8_t(v >> 8)});
        else put({uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    Bytes &u32(uint32_t v) {
        if (little_) put({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        else put({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    Bytes &text(const std::string &s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes &raw(const std::vector<uint8_t> &v) {
        bytes_.insert(bytes_.end(), v.begin(), v.end());
        return *this;
    }
    Bytes &append(const Bytes &other) { return raw(other.bytes_); }
    Bytes &tag(uint16_t group, uint16_t element) { return u16(group).u16(element); }

    // An explicit VR element; OB, OW, SQ, UN, UT ... take the 32-bit length form.
    Bytes &explicit_element(uint16_t group, uint16_t element, const std::string &vr,
                            const std::vector<uint8_t> &value, uint32_t length_override = 0) {
        tag(group, element).text(vr);
        const bool long_form = std::string("OB OD OF OL OV OW SQ SV UC UN UR UT UV").find(vr) != std::string::npos;
        const uint32_t length = length_override ? length_override : uint32_t(value.size());
        if (long_form) u16(0).u32(length);
        else u16(uint16_t(length));
        return raw(value);
    }
    Bytes &explicit_text(uint16_t group, uint16_t element, const std::string &vr, const std::string &value) {
        return explicit_element(group, element, vr, std::vector<uint8_t>(value.begin(), value.end()));
    }
    Bytes &implicit_element(uint16_t group, uint16_t element, const std::vector<uint8_t> &value,
                            uint32_t length_override = 0) {
        tag(group, element).u32(length_override ? length_override : uint32_t(value.size()));
        return raw(value);
    }
    Bytes &implicit_text(uint16_t group, uint16_t element, const std::string &value) {
        return implicit_element(group, element, std::vector<uint8_t>(value.begin(), value.end()));
    }
    Bytes &item(uint32_t length) { return tag(0xFFFE, 0xE000).u32(length); }
    Bytes &item_end() { return tag(0xFFFE, 0xE00D).u32(0); }
    Bytes &sequence_end() { return tag(0xFFFE, 0xE0DD).u32(0); }

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    void put(std::initializer_list<uint8_t> list) { bytes_.insert(bytes_.end(), list); }
    bool little_;
    std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline std::vector<uint8_t> le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Preamble, "DICM" and a meta header naming the transfer syntax.
inline Bytes meta_header(const std::string &ts_uid, bool preamble = true) {
    Bytes meta;
    std::string uid = ts_uid;
    if (uid.size() % 2) uid.push_back('\0');
    Bytes group;
    group.explicit_element(0x0002, 0x0001, "OB", {0, 1});
    group.explicit_text(0x0002, 0x0010, "UI", uid);
    if (preamble) meta.raw(std::vector<uint8_t>(128, 0));
    meta.text("DICM");
    meta.explicit_element(0x0002, 0x0000, "UL", le32(uint32_t(group.size())));
    meta.append(group);
    return meta;
}

// A file in the test's temporary folder, removed with the object.
class TempFile {
public:
    TempFile(const std::string &name, const std::vector<uint8_t> &bytes)
        : path_(testing::TempDir() + "reader_" + std::to_string(getpid()) + "_" + name) {
        FILE *file = std::fopen(path_.c_str(), "wb");
        if (file) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace reader_test
