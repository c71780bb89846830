// End to end: tarvik converts NM studies of every type and byte order, and
// the ".img" holds exactly the expected frames in the expected order, with
// 16-bit samples big-endian. The generated studies encode (frame, row,
// column) in every pixel (see tools/make_nm_studies.py); the expected frame
// order of each study is written out below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "run_program.h"

namespace tarvik {
namespace {

using testing::file_exists;
using testing::run_program;
using testing::fixture;
using testing::read_file;
using testing::run_tarvik;
using testing::ScratchDir;

enum class Pixels { u16, s16, u8 };

// The bytes a frame of the generated studies holds in the image data file.
std::string frame_bytes(Pixels pixels, uint32_t frame) {
    std::string bytes;
    const int rows = pixels == Pixels::u8 ? 2 : 4;
    const int columns = pixels == Pixels::u8 ? 2 : 3;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (pixels == Pixels::u8) {
                bytes += char(frame * 16 + r * 4 + c);
                continue;
            }
            int value = int(frame) * 256 + r * 16 + c;
            if (pixels == Pixels::s16) value = -value - 1;
            uint16_t sample = uint16_t(value);
            bytes += char(sample >> 8);
            bytes += char(sample & 0xFF);
        }
    }
    return bytes;
}

std::string expected_image(Pixels pixels, const std::vector<uint32_t> &frames) {
    std::string bytes;
    for (uint32_t f : frames) bytes += frame_bytes(pixels, f);
    return bytes;
}

struct Study {
    const char *name;
    Pixels pixels;
    std::vector<std::string> options;
    std::vector<uint32_t> frames;  // the expected order
};

const Study STUDIES[] = {
    // Two energy windows: window 1 holds frames 2, 3, 5; window 2 frames
    // 1, 4, 6; detectors 1 1 2 2 1 1.
    {"static", Pixels::u16, {}, {2, 5, 1, 6}},
    {"static", Pixels::u16, {"-d2"}, {3, 4}},
    {"static_s16", Pixels::s16, {}, {2, 5, 1, 6}},
    {"static_u8", Pixels::u8, {}, {2, 5, 1, 6}},
    // Phases 3 1 2 1 3 2 1, frame 4 from detector 2: phase 1, then 2, then 3.
    {"dynamic", Pixels::u16, {}, {2, 7, 3, 6, 1, 5}},
    // R-R intervals 2 1 3 1 2 3.
    {"gated", Pixels::u16, {}, {2, 4, 1, 5, 3, 6}},
    // Detectors 2 1 2 1 2 1: detector 1's frames, then detector 2's.
    {"spect", Pixels::u16, {}, {2, 4, 6, 1, 3, 5}},
    // R-R 1 2 1 2 1 2 1 2, detectors 1 1 2 2 1 1 2 2: by interval, then detector.
    {"gated_spect", Pixels::u16, {}, {1, 5, 3, 7, 2, 6, 4, 8}},
    {"recon_spect", Pixels::u16, {}, {1, 2, 3, 4, 5}},
    // R-R 2 1 2 1, two energy windows: the frames by interval, once per window.
    {"recon_gated_spect", Pixels::u16, {}, {2, 4, 1, 3, 2, 4, 1, 3}},
};

const char *const SYNTAXES[] = {"ile", "ele", "ebe"};

TEST(Conversion, GeneratedStudiesInEveryByteOrder) {
    ScratchDir dir;
    for (const Study &study : STUDIES) {
        for (const char *syntax : SYNTAXES) {
            const std::string input = fixture(std::string(study.name) + "_" + syntax + ".dcm");
            const std::string label = input + " " + (study.options.empty() ? "" : study.options[0]);
            std::vector<std::string> args = {"-i", input, "-o", dir.file("out.hdr")};
            args.insert(args.end(), study.options.begin(), study.options.end());
            auto r = run_tarvik(args);
            EXPECT_EQ(r.status, 0) << label << ": " << r.err;
            EXPECT_FALSE(testing::has_image_message(r.err)) << label << ": " << r.err;
            EXPECT_TRUE(file_exists(dir.file("out.hdr"))) << label;
            EXPECT_TRUE(read_file(dir.file("out.img")) == expected_image(study.pixels, study.frames))
                << label;
        }
    }
}

TEST(Conversion, HostileObjects) {
    ScratchDir dir;
    struct Case {
        const char *name;
        int status;
        std::vector<std::string> messages;  // in this order on the standard error stream
        std::vector<uint32_t> frames;
    } cases[] = {
        // Energy window vector of 2 entries for 4 frames.
        {"hostile_short_vectors", 0, {}, {1, 2}},
        // Number of Frames 40000 over 2 frames of pixel data.
        {"hostile_frames_above", 255, {"Error: Could not read frame 3 of the pixel data.\n"},
         {1, 2}},
        // 65535 energy windows and phases: window 1 holds frame 2, window 65535 frame 1.
        {"hostile_counts_65535", 0, {}, {2, 1}},
        {"hostile_length1", 255, {"Error: Could not find Number of Phases\n"}, {}},
        // Frames of 1 GiB claimed over 4 bytes of pixel data.
        {"hostile_huge_frames", 255, {"Error: Could not read frame 1 of the pixel data.\n"}, {}},
        // Printed by the counts step and again by the image data file writer.
        {"hostile_no_pixels", 255,
         {"No Image in the DICOM IOD\n", "No Image in the DICOM IOD\n"}, {}},
        {"other_sop_class", 255, {"Error: Not supported yet.\n"}, {}},
        {"static_rle", 255,
         {"Error: No codec can decode the pixel data of transfer syntax 1.2.840.10008.1.2.5.\n"},
         {}},
    };
    for (const Case &c : cases) {
        std::remove(dir.file("out.img").c_str());
        auto r = run_tarvik({"-i", fixture(std::string(c.name) + ".dcm"), "-o",
                                  dir.file("out.hdr")});
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.messages.empty())
            EXPECT_FALSE(testing::has_image_message(r.err)) << c.name << ": " << r.err;
        else
            EXPECT_TRUE(testing::has_lines_in_order(r.err, c.messages)) << c.name << ": " << r.err;
        EXPECT_TRUE(file_exists(dir.file("out.hdr"))) << c.name;
        ASSERT_TRUE(file_exists(dir.file("out.img"))) << c.name;
        EXPECT_TRUE(read_file(dir.file("out.img")) == expected_image(Pixels::u16, c.frames))
            << c.name;
    }
}

// A reconstructed study without Number of Detectors (0054,0021) converts:
// its frame order never uses the count, and the header is that of the same
// study with the count.
TEST(Conversion, ReconstructedStudiesNeedNoDetectorCount) {
    ScratchDir dir;
    const struct {
        const char *with, *without;
        std::vector<uint32_t> frames;
    } cases[] = {
        {"recon_spect_ile", "recon_spect_no_detectors", {1, 2, 3, 4, 5}},
        {"recon_gated_spect_ile", "recon_gated_spect_no_detectors", {2, 4, 1, 3, 2, 4, 1, 3}},
    };
    for (const auto &c : cases) {
        auto with = run_tarvik({"-i", fixture(std::string(c.with) + ".dcm"), "-o",
                                     dir.file("with.hdr")});
        auto without = run_tarvik({"-i", fixture(std::string(c.without) + ".dcm"), "-o",
                                        dir.file("without.hdr")});
        EXPECT_EQ(with.status, 0) << c.with << ": " << with.err;
        EXPECT_EQ(without.status, 0) << c.without << ": " << without.err;
        EXPECT_EQ(without.err, with.err) << c.without;
        std::string header = read_file(dir.file("without.hdr"));
        const std::string name_key = "!name of data file := without.img";
        ASSERT_NE(header.find(name_key), std::string::npos) << c.without;
        header.replace(header.find(name_key), name_key.size(), "!name of data file := with.img");
        EXPECT_EQ(header, read_file(dir.file("with.hdr"))) << c.without;
        EXPECT_TRUE(read_file(dir.file("without.img")) == expected_image(Pixels::u16, c.frames))
            << c.without;
    }
}

// A static, dynamic or gated study whose selected detector holds no frame
// says so and fails, instead of writing an empty image as a success.
TEST(Conversion, SelectedDetectorWithoutFrames) {
    ScratchDir dir;
    const struct {
        const char *study, *detector;
    } cases[] = {{"static_ile", "-d3"}, {"dynamic_ele", "-d3"}, {"gated_ebe", "-d2"}};
    for (const auto &c : cases) {
        auto r = run_tarvik({"-i", fixture(std::string(c.study) + ".dcm"), "-o",
                                  dir.file("out.hdr"), c.detector});
        EXPECT_EQ(r.status, 255) << c.study;
        const std::string message = std::string("Error: Detector ") + (c.detector + 2) +
                                    " holds no frame of the study; no image data is written.\n";
        EXPECT_NE(r.err.find(message), std::string::npos) << c.study << ": " << r.err;
    }
}

// Frame numbers beyond 32767: every frame of a reconstructed study in object
// order, and the detector 1 frames (the odd ones) of a static study.
TEST(Conversion, MoreThan32767Frames) {
    ScratchDir dir;
    struct Case {
        const char *name;
        uint32_t first, step;
    } cases[] = {{"many_frames_recon", 1, 1}, {"many_frames_static", 1, 2}};
    for (const Case &c : cases) {
        auto r = run_tarvik({"-i", fixture(std::string(c.name) + ".dcm"), "-o",
                                  dir.file("out.hdr")});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        std::string expected;
        for (uint32_t frame = c.first; frame <= 40000; frame += c.step) {
            expected += char(frame >> 8);
            expected += char(frame & 0xFF);
        }
        EXPECT_TRUE(read_file(dir.file("out.img")) == expected) << c.name;
    }
}

TEST(Conversion, ClaimedHugeFramesCostNoMemory) {
    if (!file_exists("/usr/bin/time")) GTEST_SKIP() << "needs /usr/bin/time (package time)";
    ScratchDir dir;
    long peak_kib = 0;
    auto r = velmor_testing::run_measuring_memory(
        TARVIK_PROGRAM, {"-i", fixture("hostile_huge_frames.dcm"), "-o", dir.file("out.hdr")}, &peak_kib);
    EXPECT_EQ(r.status, 255);
    EXPECT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 300 * 1024) << "peak RSS in KiB";
}

TEST(Conversion, FailedWriteKeepsTheOldImage) {
    const std::string source = velmor_testing::source_dir();
    if (source.empty()) GTEST_SKIP() << "VELMOR_SOURCE_DIR not set";
    // The 106 KiB image of the bundled sample cannot be written under a file
    // size limit of 8 KiB (writes fail with EFBIG); the image data file of an
    // earlier run must survive, the header (small) is written.
    ScratchDir dir;
    const std::string old_image = "an earlier conversion\n";
    std::ofstream(dir.file("out.img")) << old_image;
    auto r = run_program("/bin/sh",
                          {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", TARVIK_PROGRAM,
                           "-i", source + "/samples/NM-MONO2-16-13x-heart.dcm", "-o",
                           dir.file("out.hdr")});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error: Could not write output image file " + dir.file("out.img")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir.file("out.img")), old_image);
    EXPECT_TRUE(file_exists(dir.file("out.hdr")));
    // No temporary file is left behind.
    auto listing = run_program("/bin/ls", {"-A", dir.path()});
    EXPECT_EQ(listing.out, "out.hdr\nout.img\n");
}

// Real NM files: the expected frames are those pydicom decodes, in the order
// stated per file.
TEST(Conversion, RealSamples) {
    const std::string samples = velmor_testing::sample_dir();
    const std::string python = velmor_testing::python();
    const std::string source = velmor_testing::source_dir();
    if (samples.empty() || !file_exists(samples + "/dicom/nm"))
        GTEST_SKIP() << "sample directory not available (VELMOR_SAMPLE_DIR)";
    if (python.empty() || source.empty()) GTEST_SKIP() << "VELMOR_PYTHON or VELMOR_SOURCE_DIR not set";
    std::vector<std::string> all45, all13;
    for (int n = 1; n <= 45; ++n) all45.push_back(std::to_string(n));
    for (int n = 1; n <= 13; ++n) all13.push_back(std::to_string(n));
    struct Case {
        std::string file;
        std::vector<std::string> options;
        std::vector<std::string> frames;
    } cases[] = {
        {"Jaszack.dcm", {}, all45},                      // RECON TOMO: object order
        {"NM-MONO2-16-13x-heart.dcm", {}, all13},        // RECON TOMO: object order
        {"UNIFORMIDAD_1.dcm", {}, {"1"}},                // STATIC, one frame
        {"barphantom.dcm", {}, {"1"}},                   // STATIC, implicit VR
        {"WB_scanspeed.dcm", {}, {"1"}},                 // WHOLE BODY, detector 1
        {"WB_scanspeed.dcm", {"-d2"}, {"2"}},            // WHOLE BODY, detector 2
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        const std::string input = samples + "/dicom/nm/" + c.file;
        std::vector<std::string> args = {source + "/tarvik/tests/tools/expected_frames.py",
                                         input, dir.file("expected.bin")};
        args.insert(args.end(), c.frames.begin(), c.frames.end());
        auto oracle = run_program(python, args);
        ASSERT_EQ(oracle.status, 0) << c.file << ": " << oracle.err;

        std::vector<std::string> tarvik_args = {"-i", input, "-o", dir.file("out.hdr")};
        tarvik_args.insert(tarvik_args.end(), c.options.begin(), c.options.end());
        auto r = run_tarvik(tarvik_args);
        EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
        const std::string expected = read_file(dir.file("expected.bin"));
        EXPECT_FALSE(expected.empty()) << c.file;
        EXPECT_TRUE(read_file(dir.file("out.img")) == expected) << c.file;
    }
}

}  // namespace
}  // namespace tarvik
