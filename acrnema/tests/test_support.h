// Helpers of the acrnema tests: the dictionary from the source tree, scratch
// directories, files as bytes, and running the independent readers.
#ifndef ACRNEMA_TEST_SUPPORT_H
#define ACRNEMA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "acrnema.h"

namespace acrtest {

inline std::string env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

inline std::string source_dir() {
    const std::string dir = env("VELMOR_SOURCE_DIR");
    return dir.empty() ? std::string(".") : dir;
}

inline std::string data_dir() { return source_dir() + "/acrnema/tests/data"; }
inline std::string definition_dir() { return source_dir() + "/velmor/data"; }

inline std::string sample(int bits, int type) {
    return data_dir() + "/sample" + std::to_string(bits) + "_type" + std::to_string(type) + ".acr";
}

inline std::vector<unsigned char> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Runs a shell command and returns its standard output (exit status in *status).
inline std::string run(const std::string &command, int *status = nullptr) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return output;
}

inline bool have_program(const std::string &name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh directory removed with its files at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/acrnema_test_XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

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

}  // namespace acrtest

#endif
