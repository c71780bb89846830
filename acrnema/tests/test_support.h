// What the acrnema tests share beyond the test kit: the committed samples,
// the dictionary fixture, and elements in the four ACR-NEMA byte orders.
#ifndef ACRNEMA_TEST_SUPPORT_H
#define ACRNEMA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "acrnema.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace acrtest {

using namespace velmor_testing;

inline std::string data_dir() { return source_dir() + "/acrnema/tests/data"; }

inline std::string sample(int bits, int type) {
    return data_dir() + "/sample" + std::to_string(bits) + "_type" + std::to_string(type) + ".acr";
}

// Loads the project's own definition files; the object tests need the
// value representations of the dictionary.
class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELMOR_DEF_PATH", definition_dir().c_str(), 1);
        acr_def_free();
        ASSERT_EQ(acr_def_load(0), 0) << "acr.def not loadable from " << definition_dir();
    }
    void TearDown() override { acr_def_free(); }
};

// Bytes of one element in the given byte-order type.
inline void put16(std::vector<unsigned char> &out, uint16_t value, int type) {
    const unsigned char hi = value >> 8, lo = value & 0xFF;
    if (type == 0 || type == 3) {
        out.push_back(hi);
        out.push_back(lo);
    } else {
        out.push_back(lo);
        out.push_back(hi);
    }
}

inline void put32(std::vector<unsigned char> &out, uint32_t value, int type) {
    const unsigned char b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                                uint8_t(value)};
    static const int order[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    for (int i = 0; i < 4; ++i) out.push_back(b[order[type][i]]);
}

inline void put_element(std::vector<unsigned char> &out, uint16_t group, uint16_t element,
                        uint32_t length, const std::vector<unsigned char> &value, int type) {
    put16(out, group, type);
    put16(out, element, type);
    put32(out, length, type);
    out.insert(out.end(), value.begin(), value.end());
}

inline std::vector<unsigned char> text_bytes(const std::string &text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The first elements of a little-endian file, (0008,0000) and (0008,0010):
// bytes 0 to 23.
inline std::vector<unsigned char> head() {
    std::vector<unsigned char> bytes;
    put_element(bytes, 0x0008, 0x0000, 4, {0, 0, 0, 0}, 2);
    put_element(bytes, 0x0008, 0x0010, 4, text_bytes("ACR "), 2);
    return bytes;
}

// The bytes with one more little-endian element.
inline std::vector<unsigned char> with(std::vector<unsigned char> bytes, uint16_t group,
                                       uint16_t element, uint32_t length,
                                       const std::vector<unsigned char> &value) {
    put_element(bytes, group, element, length, value, 2);
    return bytes;
}

}  // namespace acrtest

#endif
