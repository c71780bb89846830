// The image data file: its name, the frame order by study type, the byte
// order of samples, the per-frame counts, and the failures that stop it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fake_object.h"
#include "frame_counts.h"
#include "frame_index.h"
#include "image_file.h"
#include "image_path.h"

namespace tarvik {
namespace {

using testing::FakeObject;

// Only a dot after the last slash starts an extension: "dir.x/study" gains ".img", while
// "a.b.c/x.y.hdr" loses just ".hdr". The path keeps the header's directory, and the data file name
// never has one.
TEST(ImagePath, TableOfNames) {
    struct Case {
        const char *header, *path, *data_file;
    } cases[] = {
        {"/data/study.hdr", "/data/study.img", "study.img"},
        {"study.hdr", "study.img", "study.img"},
        {"study", "study.img", "study.img"},
        {"/data/study", "/data/study.img", "study.img"},
        {"dir/study.hdr", "dir/study.img", "study.img"},
        {"dir.x/study", "dir.x/study.img", "study.img"},
        {"./study", "./study.img", "study.img"},
        {"a.b.c/x.y.hdr", "a.b.c/x.y.img", "x.y.img"},
        {"study.img", "study.img", "study.img"},
    };
    for (const Case &c : cases) {
        ImagePath p = make_image_path(c.header);
        EXPECT_EQ(p.path, c.path) << c.header;
        EXPECT_EQ(p.data_file_name, c.data_file) << c.header;
    }
    // Names of any length.
    std::string deep(5000, 'd');
    // A directory name of 5000 characters is longer than common path limits, so a fixed-size
    // buffer on the way would cut the result.
    EXPECT_EQ(make_image_path(deep + "/s.hdr").path, deep + "/s.img");
}

// Builds a vector that counts as present. The tests leave an IndexVector at its default to stand
// for a missing one.
IndexVector vec(std::vector<uint16_t> values) { return IndexVector{true, std::move(values)}; }

// Runs order_frames() for each study type and checks the 1-based frame numbers in the order they
// are to be written. The first number of the kind is the study type, from 1 for static to 5 for
// gated SPECT, and the last tells acquired (1) from reconstructed (2) SPECT.
TEST(FrameOrder, TableOfStudies) {
    struct Case {
        const char *name;
        StudyKind kind;
        uint32_t windows;
        uint32_t frames;
        // One entry for each frame, with the first entry for frame 1.
        std::vector<uint16_t> ew, det, phase, rr;
        // Detectors, phases and time slots, in that order. A count left as nullopt is one the
        // object does not give.
        OrderCounts counts;
        std::vector<uint32_t> expected;
        // How many times the whole order is to be written. It is above 1 only for reconstructed
        // gated SPECT with several windows.
        uint32_t repeat;
    };
    // The outer loop of the order shows in the expected lists. Static with two windows takes
    // window 1 first (frames 2, 5), then window 2 (1, 6), and drops frames 3 and 4 of detector 2.
    // Acquired gated SPECT goes by interval and then by detector: interval 1 gives 1, 5 for
    // detector 1 and 3, 7 for detector 2, then interval 2 gives 2, 6 and 4, 8.
    const Case cases[] = {
        {"static: detector 1 frames per window", {1, 0, 0}, 1, 4, {1, 1, 1, 1}, {1, 2, 1, 2},
         {}, {}, {}, {1, 3}, 1},
        {"static: two windows", {1, 0, 0}, 2, 6, {2, 1, 1, 2, 1, 2}, {1, 1, 2, 2, 1, 1}, {}, {},
         {}, {2, 5, 1, 6}, 1},
        {"dynamic: phase by phase", {2, 0, 0}, 1, 6, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1},
         {3, 1, 2, 1, 3, 2}, {}, {std::nullopt, 3, std::nullopt}, {2, 4, 3, 6, 1, 5}, 1},
        {"gated: interval by interval", {3, 0, 0}, 1, 4, {1, 1, 1, 1}, {1, 1, 1, 1}, {},
         {2, 1, 2, 1}, {std::nullopt, std::nullopt, 2}, {2, 4, 1, 3}, 1},
        {"acquired SPECT: detector by detector", {4, 0, 1}, 1, 4, {1, 1, 1, 1}, {2, 1, 2, 1},
         {}, {}, {2, std::nullopt, std::nullopt}, {2, 4, 1, 3}, 1},
        {"reconstructed SPECT: object order", {4, 0, 2}, 1, 3, {}, {}, {}, {},
         {1, std::nullopt, std::nullopt}, {1, 2, 3}, 1},
        {"acquired gated SPECT", {5, 0, 1}, 1, 8, {1, 1, 1, 1, 1, 1, 1, 1},
         {1, 1, 2, 2, 1, 1, 2, 2}, {}, {1, 2, 1, 2, 1, 2, 1, 2}, {2, std::nullopt, 2},
         {1, 5, 3, 7, 2, 6, 4, 8}, 1},
        {"reconstructed gated SPECT: once per window", {5, 0, 2}, 2, 4, {}, {}, {}, {2, 1, 2, 1},
         {1, std::nullopt, 2}, {2, 4, 1, 3}, 2},
        {"vectors shorter than the frames", {1, 0, 0}, 1, 4, {1, 1}, {1, 1, 1, 1}, {}, {}, {},
         {1, 2}, 1},
        {"missing vector matches nothing", {1, 0, 0}, 1, 2, {}, {1, 1}, {}, {}, {}, {}, 1},
        // Counts a frame order does not use are not needed.
        {"reconstructed SPECT without detectors", {4, 0, 2}, 1, 2, {}, {}, {}, {}, {}, {1, 2}, 1},
        {"reconstructed gated SPECT without detectors", {5, 0, 2}, 1, 2, {}, {}, {}, {1, 1},
         {std::nullopt, std::nullopt, 1}, {1, 2}, 1},
        // Acquired SPECT takes every detector, also when detector 1 has none.
        {"acquired SPECT without the selected detector", {4, 0, 1}, 1, 2, {1, 1}, {2, 2}, {}, {},
         {1, std::nullopt, std::nullopt}, {}, 1},
    };
    for (const Case &c : cases) {
        NmFrameIndex index;
        // Static, dynamic and gated studies are filtered by this detector. Acquired SPECT goes
        // through detectors 1 to the count instead.
        index.selected_detector = 1;
        // An empty list leaves the vector missing, which is not the same as present with no
        // entries.
        if (!c.ew.empty()) index.energy_window = vec(c.ew);
        if (!c.det.empty()) index.detector = vec(c.det);
        if (!c.phase.empty()) index.phase = vec(c.phase);
        if (!c.rr.empty()) index.rr_interval = vec(c.rr);
        FrameOrderResult r = order_frames(c.kind, c.windows, index, c.frames, c.counts);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(r.order.frames, c.expected) << c.name;
        EXPECT_EQ(r.order.repeat, c.repeat) << c.name;
    }
}

// The index has no vectors at all, yet dynamic and gated studies report the missing count, so the
// counts are checked before the selected detector's frames. Acquired gated SPECT needs two counts
// and asks for detectors first: the time slots are named only once the detectors are known.
TEST(FrameOrder, MissingCountsAndUnsupportedTypes) {
    NmFrameIndex index;
    struct Case {
        StudyKind kind;
        OrderCounts counts;
        const char *error;
    } cases[] = {
        {{2, 0, 0}, {}, "Error: Could not find Number of Phases\n"},
        {{3, 0, 0}, {}, "Error: Could not find Number of Time Slots\n"},
        {{4, 0, 1}, {}, "Error: Could not find Number of Detectors\n"},
        {{5, 0, 1}, {}, "Error: Could not find Number of Detectors\n"},
        {{5, 0, 2}, {}, "Error: Could not find Number of Time Slots\n"},
        {{5, 0, 1}, {2, std::nullopt, std::nullopt}, "Error: Could not find Number of Time Slots\n"},
        {{8, 0, 0}, {}, "Error: Not supported yet.\n"},
        {{0, 0, 0}, {}, "Error: Not supported yet.\n"},
    };
    for (const Case &c : cases) {
        FrameOrderResult r = order_frames(c.kind, 1, index, 3, c.counts);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(ByteOrder, SamplesBecomeBigEndian) {
    uint8_t sixteen[] = {0x34, 0x12, 0xCD, 0xAB};
    uint16_t sample = 0x1234;
    // Copying a native integer puts the sample in the byte order of the host, so the expected
    // bytes hold on little-endian and big-endian machines alike.
    std::memcpy(sixteen, &sample, 2);
    // The length is in bytes, not samples: 4 covers two 16-bit samples.
    samples_to_big_endian(sixteen, 4, 16);
    EXPECT_EQ(sixteen[0], 0x12);
    EXPECT_EQ(sixteen[1], 0x34);
    uint32_t wide = 0x01020304;
    uint8_t thirty_two[4];
    std::memcpy(thirty_two, &wide, 4);
    samples_to_big_endian(thirty_two, 4, 32);
    EXPECT_EQ(std::vector<uint8_t>(thirty_two, thirty_two + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    uint8_t eight[] = {1, 2, 3};
    // Single bytes have no order to change, and an odd length is allowed for them.
    samples_to_big_endian(eight, 3, 8);
    EXPECT_EQ(std::vector<uint8_t>(eight, eight + 3), (std::vector<uint8_t>{1, 2, 3}));
}

// The signed cases guard the starting value of the maximum. 0xFFFF and 0xFFFB are -1 and -5, so
// the maximum is -1 and the total -6; a search that began at 0 would report 0. Samples of 32 bits
// are not counted and give 0 for both.
TEST(FrameCountStats, TableOfFrames) {
    struct Case {
        const char *name;
        uint16_t bits, representation;
        std::vector<uint8_t> bytes;
        int32_t maximum;
        int64_t total;
    } cases[] = {
        {"16-bit unsigned", 16, 0, testing::u16_bytes({0, 65535, 1}), 65535, 65536},
        {"16-bit signed", 16, 1, testing::u16_bytes({0xFFFF, 0xFFFB}), -1, -6},
        {"8-bit unsigned", 8, 0, {3, 250, 7}, 250, 260},
        {"8-bit signed", 8, 1, {0xFF, 0xFB, 0x02}, 2, -4},
        {"32-bit", 32, 0, {1, 2, 3, 4}, 0, 0},
    };
    for (const Case &c : cases) {
        PixelDataDescriptor d{};
        d.image.bits_allocated = c.bits;
        d.image.pixel_representation = c.representation;
        d.frame_length = uint32_t(c.bytes.size());
        // Starting from 99 shows that the function sets both fields itself, also for the 32-bit
        // frame it does not count.
        FrameCounts counts{99, 99};
        frame_count_stats(d, c.bytes.data(), &counts);
        EXPECT_EQ(counts.maximum, c.maximum) << c.name;
        EXPECT_EQ(counts.total, c.total) << c.name;
    }
    // Totals do not wrap at 32 bits.
    PixelDataDescriptor d{};
    // The representation stays 0 from the braces above, so the samples are unsigned.
    d.image.bits_allocated = 16;
    d.frame_length = 2 * 70000;
    std::vector<uint16_t> big(70000, 65535);
    FrameCounts counts;
    frame_count_stats(d, reinterpret_cast<const uint8_t *>(big.data()), &counts);
    // The sum is 4,587,450,000, above the 4,294,967,295 that 32 bits can hold.
    EXPECT_EQ(counts.total, int64_t(70000) * 65535);
}

// compute_frame_counts() reads the frames that both the index and the pixel data have, here 3 of
// 1000. A frame that cannot be read does not stop it: frame 2 keeps 0, frame 3 is still read and
// the result is 0 for success.
TEST(FrameCounts, StopAtTheSmallerFrameCount) {
    FakeObject object;
    // Three frames of 4 bytes with 16 bits per sample, unsigned. Unless a test sets a frame, each
    // byte of it holds the frame number, so both samples of frame 1 are 0x0101.
    object.set_pixels(3, 4, 16, 0);
    object.fail_frame(2);
    NmFrameIndex index;
    index.frames = 1000;
    EXPECT_EQ(compute_frame_counts(object, &index), 0);
    ASSERT_TRUE(index.has_counts);
    EXPECT_EQ(object.frames_read(), (std::vector<uint32_t>{1, 2, 3}));
    ASSERT_EQ(index.counts.size(), 3u);
    EXPECT_EQ(index.counts[0].maximum, 0x0101);
    EXPECT_EQ(index.counts[1].maximum, 0) << "undeliverable frame keeps 0";
    EXPECT_EQ(index.counts[2].total, 2 * 0x0303);
    // Frame 500 is within the index but past the counts, so it gets zero counts. Frame 1001 is
    // past the index itself and gets null.
    ASSERT_NE(index.counts_of(500), nullptr);
    EXPECT_EQ(index.counts_of(500)->maximum, 0);
    EXPECT_EQ(index.counts_of(1001), nullptr);

    FakeObject no_pixels;
    ::testing::internal::CaptureStderr();
    NmFrameIndex none;
    none.frames = 2;
    EXPECT_EQ(compute_frame_counts(no_pixels, &none), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No Image in the DICOM IOD\n");
    // The flag stays false on failure, and counts_of() then gives null even for a frame of the
    // index.
    EXPECT_FALSE(none.has_counts);
    EXPECT_EQ(none.counts_of(1), nullptr);
}

// Gives each test a directory of its own. The header there is just a name from which
// write_image_file() derives study.img; these tests never create it.
class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/tarvik_image_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        header_ = dir_ + "/study.hdr";
    }
    void TearDown() override {
        // The image goes first because rmdir() removes only an empty directory. A test that leaves
        // other files there would leave the directory behind.
        std::remove((dir_ + "/study.img").c_str());
        rmdir(dir_.c_str());
    }
    // A file that is missing reads as empty, so tests that care about the difference use
    // image_exists().
    std::vector<uint8_t> image() const {
        std::ifstream in(dir_ + "/study.img", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool image_exists() const { return access((dir_ + "/study.img").c_str(), F_OK) == 0; }
    int16_t write(FakeObject &object, const StudyKind &kind, const NmFrameIndex &index,
                  uint32_t windows = 1) {
        EnergyWindowCounts counts;
        counts.windows = windows;
        return write_image_file(object, counts, kind, index, header_);
    }

    std::string dir_, header_;
};

// Detector 1 holds frames 1 and 3, so the file has just those two. Each sample goes out high byte
// first: 0x1201 of frame 1 becomes 12 01.
TEST_F(ImageFileTest, WritesSelectedFramesBigEndian) {
    FakeObject object;
    object.set_pixels(4, 4, 16, 0);
    for (uint16_t n = 1; n <= 4; ++n)
        object.set_frame(n, testing::u16_bytes({uint16_t(0x1200 + n), uint16_t(0x3400 + n)}));
    NmFrameIndex index;
    index.frames = 4;
    index.energy_window = vec({1, 1, 1, 1});
    index.detector = vec({1, 2, 1, 2});
    ASSERT_EQ(write(object, {1, 0, 0}, index), 0);
    EXPECT_EQ(image(), (std::vector<uint8_t>{0x12, 0x01, 0x34, 0x01, 0x12, 0x03, 0x34, 0x03}));
}

TEST_F(ImageFileTest, EightBitFramesUnchanged) {
    FakeObject object;
    object.set_pixels(2, 3, 8, 0);
    object.set_frame(1, {1, 2, 3});
    object.set_frame(2, {4, 5, 6});
    NmFrameIndex index;
    index.frames = 2;
    // The lambda runs while the arguments are evaluated, so Number of Detectors is on the object
    // before the write begins. The index it returns lives until the call is over.
    ASSERT_EQ(write(object, {4, 0, 2}, [&] {
                  object.set_u16(0x0054, 0x0021, {1});
                  return index;
              }()),
              0);
    EXPECT_EQ(image(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// Each failure returns -1 and prints one message and nothing else. Errors from the frame order and
// from opening the pixel data reach stderr with their text unchanged.
TEST_F(ImageFileTest, FailuresPrintTheirMessage) {
    struct Case {
        const char *name;
        std::function<void(FakeObject &)> prepare;
        StudyKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"no pixel data", [](FakeObject &) {}, {4, 0, 2}, "No Image in the DICOM IOD\n"},
        {"no descriptor",
         [](FakeObject &o) { o.set_pixel_state(PixelDataState::no_descriptor); }, {4, 0, 2},
         "Error: The Pixel Data element holds no image.\n"},
        {"no codec",
         [](FakeObject &o) {
             o.set_pixels(2, 2, 16, 0);
             o.fail_open(true);
         },
         {4, 0, 2}, "Error: no codec\n"},
        {"unsupported type", [](FakeObject &o) { o.set_pixels(2, 2, 16, 0); }, {8, 0, 0},
         "Error: Not supported yet.\n"},
        {"missing detectors", [](FakeObject &o) { o.set_pixels(2, 2, 16, 0); }, {4, 0, 1},
         "Error: Could not find Number of Detectors\n"},
        {"undeliverable frame",
         [](FakeObject &o) {
             o.set_pixels(2, 2, 16, 0);
             o.set_u16(0x0054, 0x0021, {1});
             // Here an unreadable frame ends the run, whereas the per-frame counts pass over it.
             o.fail_frame(2);
         },
         {4, 0, 2}, "Error: Could not read frame 2 of the pixel data.\n"},
    };
    for (const Case &c : cases) {
        FakeObject object;
        c.prepare(object);
        NmFrameIndex index;
        // Equal to the frames of the fake pixel data, so the failing frame 2 is really asked for.
        index.frames = 2;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(write(object, c.kind, index), -1) << c.name;
        // Ends the capture begun above. Google Test allows one capture of stderr at a time, so
        // each round has to finish its own.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.name;
        // The file is created before the pixel data is looked at, so it is there even when the
        // object has no image.
        EXPECT_TRUE(image_exists()) << c.name << ": the file shows how far the run got";
    }
}

// Static, dynamic and gated studies write one detector's frames: when that
// detector has none, the run says so instead of writing an empty file.
TEST(FrameOrder, SelectedDetectorWithoutFrames) {
    struct Case {
        const char *name;
        StudyKind kind;
        uint16_t selected;
        std::vector<uint16_t> det;
        const char *error;  // null: ordered without error
    } cases[] = {
        {"static, detector 2 absent", {1, 0, 0}, 2, {1, 1, 1},
         "Error: Detector 2 holds no frame of the study; no image data is written.\n"},
        {"dynamic, detector 3 absent", {2, 0, 0}, 3, {1, 2, 1},
         "Error: Detector 3 holds no frame of the study; no image data is written.\n"},
        {"gated, no detector vector", {3, 0, 0}, 1, {},
         "Error: Detector 1 holds no frame of the study; no image data is written.\n"},
        {"static, detector 2 present", {1, 0, 0}, 2, {1, 2, 1}, nullptr},
    };
    for (const Case &c : cases) {
        NmFrameIndex index;
        index.selected_detector = c.selected;
        // The other vectors put all three frames in window, phase and interval 1, so only the
        // detector vector can leave the order empty.
        index.energy_window = vec({1, 1, 1});
        index.phase = vec({1, 1, 1});
        index.rr_interval = vec({1, 1, 1});
        if (!c.det.empty()) index.detector = vec(c.det);
        // The number of detectors is left out, since these study types take only the selected one.
        FrameOrderResult r = order_frames(c.kind, 1, index, 3, {std::nullopt, 1, 1});
        EXPECT_EQ(r.ok, c.error == nullptr) << c.name;
        EXPECT_EQ(r.error, c.error ? c.error : "") << c.name;
    }
}

TEST_F(ImageFileTest, FramesStopAtTheSmallerCount) {
    // Number of Frames far above the pixel data: only the frames both hold.
    FakeObject object;
    object.set_pixels(2, 2, 16, 0);
    object.set_u16(0x0054, 0x0021, {1});
    NmFrameIndex index;
    // A list of this many 32-bit frame numbers would take 8 GB, so the limit has to apply before
    // the order is built and not just while frames are written.
    index.frames = 2000000000;
    ASSERT_EQ(write(object, {4, 0, 2}, index), 0);
    EXPECT_EQ(image().size(), 4u);
    // Frame 3 is not even tried; the run does not find the end by a failed read.
    EXPECT_EQ(object.frames_read(), (std::vector<uint32_t>{1, 2}));
}

// The object has no pixel data either, but the message is about the output file, which shows that
// the file is opened first. The missing directory is not created, so TearDown() can still remove
// the parent.
TEST_F(ImageFileTest, UnwritableDirectory) {
    FakeObject object;
    NmFrameIndex index;
    EnergyWindowCounts counts;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(write_image_file(object, counts, {1, 0, 0}, index, dir_ + "/missing/study.hdr"),
              -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not create output image file.\nProgram exit.\n");
}

}  // namespace
}  // namespace tarvik
