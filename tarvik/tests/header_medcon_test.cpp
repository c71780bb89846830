// An independent Interfile reader: Debian's medcon reads each header tarvik
// writes, and the pixel values it finds equal the DICOM frames the header
// describes (decoded by pydicom), in the stated order.
#include <gtest/gtest.h>

#include "run_program.h"

namespace tarvik {
namespace {

using testing::file_exists;
using testing::run_program;
using testing::fixture;
using testing::run_tarvik;
using testing::ScratchDir;

constexpr int SKIPPED = 77;

struct Case {
    std::string input;
    std::vector<std::string> options;
    std::vector<int> frames;  // the header's frames, in order
};

std::vector<int> frames_1_to(int last) {
    std::vector<int> frames;
    for (int n = 1; n <= last; ++n) frames.push_back(n);
    return frames;
}

// Converts each case and has medcon read the header back. Returns false
// when medcon (or the oracle's environment) is missing.
bool read_back(const std::vector<Case> &cases) {
    const std::string python = velmor_testing::python();
    const std::string source = velmor_testing::source_dir();
    if (python.empty() || source.empty()) return false;
    ScratchDir dir;
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-i", c.input, "-o", dir.file("study.hdr")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto r = run_tarvik(args);
        EXPECT_EQ(r.status, 0) << c.input << ": " << r.err;
        std::vector<std::string> oracle = {
            source + "/tarvik/tests/tools/medcon_read_back.py", c.input,
            dir.file("study.hdr")};
        for (int f : c.frames) oracle.push_back(std::to_string(f));
        auto check = run_program(python, oracle);
        if (check.status == SKIPPED) return false;
        EXPECT_EQ(check.status, 0) << c.input << ": " << check.out << check.err;
    }
    return true;
}

TEST(HeaderMedcon, GeneratedStaticStudies) {
    // Two energy windows; the frame lists are those of the selected detector,
    // window 1 first (see the generators).
    const std::vector<Case> cases = {
        {fixture("static_ile.dcm"), {}, {2, 5, 1, 6}},
        {fixture("static_ebe.dcm"), {"-d2"}, {3, 4}},
        {fixture("static_s16_ele.dcm"), {}, {2, 5, 1, 6}},
        {fixture("static_u8_ile.dcm"), {}, {2, 5, 1, 6}},
        {fixture("header_static.dcm"), {}, {1, 4, 6, 2, 5}},
        {fixture("header_wholebody.dcm"), {}, {1}},
        {fixture("header_wholebody.dcm"), {"-d2"}, {2}},
    };
    if (!read_back(cases)) GTEST_SKIP() << "medcon, VELMOR_PYTHON or VELMOR_SOURCE_DIR missing";
}

// Dynamic, gated and tomographic studies, and gated SPECT, which medcon
// reads as a dynamic series of all frames.
TEST(HeaderMedcon, StudySections) {
    const std::vector<Case> cases = {
        {fixture("header_dynamic.dcm"), {}, {1, 3, 5, 6, 2, 4}},
        {fixture("header_gated.dcm"), {}, frames_1_to(8)},
        {fixture("header_spect.dcm"), {}, {1, 3, 5, 2, 4, 6}},
        {fixture("header_recon_spect.dcm"), {}, frames_1_to(5)},
        {fixture("header_gated_spect.dcm"), {}, {1, 5, 2, 6, 3, 7, 4, 8}},
        {fixture("header_recon_gated_spect.dcm"), {}, frames_1_to(6)},
        {fixture("dynamic_ebe.dcm"), {}, {2, 7, 3, 6, 1, 5}},
        {fixture("gated_ele.dcm"), {}, {2, 4, 1, 5, 3, 6}},
        {fixture("spect_ile.dcm"), {}, {2, 4, 6, 1, 3, 5}},
    };
    if (!read_back(cases)) GTEST_SKIP() << "medcon, VELMOR_PYTHON or VELMOR_SOURCE_DIR missing";
}

TEST(HeaderMedcon, RealSamples) {
    const std::string samples = velmor_testing::sample_dir();
    if (samples.empty() || !file_exists(samples + "/dicom/nm"))
        GTEST_SKIP() << "sample directory not available (VELMOR_SAMPLE_DIR)";
    const std::string nm = samples + "/dicom/nm/";
    const std::vector<Case> cases = {
        {nm + "UNIFORMIDAD_1.dcm", {}, {1}},
        {nm + "barphantom.dcm", {}, {1}},
        {nm + "WB_scanspeed.dcm", {}, {1}},
        {nm + "WB_scanspeed.dcm", {"-d2"}, {2}},
        {nm + "Jaszack.dcm", {}, frames_1_to(45)},
        {nm + "NM-MONO2-16-13x-heart.dcm", {}, frames_1_to(13)},
    };
    if (!read_back(cases)) GTEST_SKIP() << "medcon, VELMOR_PYTHON or VELMOR_SOURCE_DIR missing";
}

}  // namespace
}  // namespace tarvik
