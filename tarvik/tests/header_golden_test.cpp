// Whole headers compared line by line with expected headers written by hand
// (tests/data/header_*.hdr) for the objects of tools/make_header_studies.py.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "run_program.h"

namespace tarvik {
namespace {

using testing::fixture;
using testing::read_file;
using testing::run_tarvik;
using testing::ScratchDir;
using velmor_testing::lines_of;

std::string expected_header(const std::string &name) {
    const std::string source = velmor_testing::source_dir();
    return source.empty() ? std::string() : read_file(source + "/tarvik/tests/data/" + name);
}

// Compares line by line, so a failure names the first line that differs.
void expect_same_lines(const std::string &actual, const std::string &expected,
                       const std::string &label) {
    const auto got = lines_of(actual), want = lines_of(expected);
    for (size_t n = 0; n < std::min(got.size(), want.size()); ++n) {
        if (got[n] != want[n]) {
            ADD_FAILURE() << label << " line " << n + 1 << ": got \"" << got[n]
                          << "\", expected \"" << want[n] << "\"";
            return;
        }
    }
    EXPECT_EQ(got.size(), want.size()) << label;
    // Every line ends in a line feed, the last one too.
    EXPECT_EQ(actual, expected) << label;
}

TEST(HeaderGolden, WholeHeaders) {
    if (velmor_testing::source_dir().empty()) GTEST_SKIP() << "VELMOR_SOURCE_DIR not set";
    struct Case {
        const char *study;
        int status;
        const char *err;
    } cases[] = {
        // Two energy windows of 3 and 2 images of detector 1.
        {"header_static", 0, ""},
        // Whole body, two detectors, detector 1 converted.
        {"header_wholebody", 0, ""},
        // Study types 0 and 8: no study section; type 8 adds the other-data keys.
        {"header_type0", 255, "Error: Not supported yet.\n"},
        {"header_other", 255, "Error: Not supported yet.\n"},
        // No energy window: no energy-window lines at all.
        {"header_no_windows", 0, ""},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        // Each study its own folder: a failed run leaves an existing header as it was.
        const std::string folder = dir.file(c.study);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string header = folder + "/out.hdr";
        auto r = run_tarvik({"-i", fixture(std::string(c.study) + ".dcm"), "-o", header});
        EXPECT_EQ(r.status, c.status) << c.study << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.study;
        expect_same_lines(read_file(header), expected_header(std::string(c.study) + ".hdr"), c.study);
    }
}

// The second detector of the whole-body study: the same header but for the
// counts of its own frame (frame 2: maximum 2 * 256 + 50, total 2 * 3072 + 300).
TEST(HeaderGolden, SecondDetector) {
    if (velmor_testing::source_dir().empty()) GTEST_SKIP() << "VELMOR_SOURCE_DIR not set";
    ScratchDir dir;
    auto r = run_tarvik({"-i", fixture("header_wholebody.dcm"), "-o", dir.file("out.hdr"), "-d2"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = expected_header("header_wholebody.hdr");
    auto replace = [&](const std::string &from, const std::string &to) {
        size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("!maximum pixel count := 306\n", "!maximum pixel count := 562\n");
    replace("total counts := 3372\n", "total counts := 6444\n");
    expect_same_lines(read_file(dir.file("out.hdr")), expected, "detector 2");
}

// The image data of the header studies: 4 x 3 samples of frame * 256 +
// row * 16 + column, written big-endian.
std::string frames_bytes(const std::vector<uint32_t> &frames) {
    std::string bytes;
    for (uint32_t f : frames) {
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t sample = f * 256 + r * 16 + c;
                bytes += char(sample >> 8);
                bytes += char(sample & 0xFF);
            }
        }
    }
    return bytes;
}

// One study of each section type: the whole header, and the image data file
// holds exactly the frames the header's loops describe, in their order.
TEST(HeaderGolden, StudySections) {
    if (velmor_testing::source_dir().empty()) GTEST_SKIP() << "VELMOR_SOURCE_DIR not set";
    struct Case {
        const char *study;
        std::vector<uint32_t> frames;
    } cases[] = {
        // Frame group 1 (phase 1): frames 1, 3, 5, 6; group 2: frames 2, 4.
        {"header_dynamic", {1, 3, 5, 6, 2, 4}},
        // One time window of 8 time slots.
        {"header_gated", {1, 2, 3, 4, 5, 6, 7, 8}},
        // Head 1: frames 1, 3, 5; head 2: frames 2, 4, 6.
        {"header_spect", {1, 3, 5, 2, 4, 6}},
        // Slices in object order.
        {"header_recon_spect", {1, 2, 3, 4, 5}},
        // R-R interval 1 (detector 1, then 2), then R-R interval 2.
        {"header_gated_spect", {1, 5, 2, 6, 3, 7, 4, 8}},
        // One R-R interval: every frame in object order.
        {"header_recon_gated_spect", {1, 2, 3, 4, 5, 6}},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        auto r = run_tarvik({"-i", fixture(std::string(c.study) + ".dcm"), "-o", dir.file("out.hdr")});
        EXPECT_EQ(r.status, 0) << c.study << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.study;
        expect_same_lines(read_file(dir.file("out.hdr")), expected_header(std::string(c.study) + ".hdr"),
                          c.study);
        EXPECT_TRUE(read_file(dir.file("out.img")) == frames_bytes(c.frames)) << c.study;
    }
}

}  // namespace
}  // namespace tarvik
