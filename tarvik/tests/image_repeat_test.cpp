// Reconstructed gated SPECT repeats its frames once per energy window; a
// window count that would make the image data file out of all proportion to
// the frames stops the file with a message instead of filling the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_object.h"
#include "image_file.h"

namespace tarvik {
namespace {

using testing::FakeObject;

class ImageRepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tarvik_repeat_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        header_ = dir_ + "/study.hdr";
    }
    void TearDown() override {
        std::remove((dir_ + "/study.img").c_str());
        rmdir(dir_.c_str());
    }
    long long image_size() const {
        struct stat s;
        return stat((dir_ + "/study.img").c_str(), &s) == 0 ? (long long)s.st_size : -1;
    }
    std::string dir_, header_;
};

struct RepeatCase {
    const char *name;
    uint32_t windows;
    uint32_t frame_length;
    bool written;
};

TEST_F(ImageRepeatTest, RepeatsAreBoundedByTheFrames) {
    const RepeatCase cases[] = {
        // Sixteen passes are always written, however large the frames.
        {"sixteen windows of large frames", 16, 1u << 20, true},
        // Many windows of tiny frames stay under a quarter of a gibibyte.
        {"65535 windows of tiny frames", 65535, 2, true},
        // 65535 windows of 8 KiB frames would be half a gibibyte of repeats.
        {"65535 windows of 8 KiB frames", 65535, 8192, false},
    };
    for (const RepeatCase &c : cases) {
        FakeObject object;
        object.set_pixels(1, c.frame_length, 8, 0);
        object.set_u16(0x0054, 0x0021, {1});
        object.set_u16(0x0054, 0x0061, {1});
        NmFrameIndex index;
        index.frames = 1;
        index.rr_interval.present = true;
        index.rr_interval.values = {1};
        EnergyWindowCounts counts;
        counts.windows = c.windows;
        ::testing::internal::CaptureStderr();
        const int16_t status = write_image_file(object, counts, {STUDY_GATED_SPECT, 0, TOMO_RECONSTRUCTED},
                                                index, header_);
        const std::string messages = ::testing::internal::GetCapturedStderr();
        if (c.written) {
            EXPECT_EQ(status, 0) << c.name << ": " << messages;
            EXPECT_EQ(image_size(), (long long)c.windows * c.frame_length) << c.name;
        } else {
            EXPECT_EQ(status, -1) << c.name;
            EXPECT_NE(messages.find("energy windows ask for"), std::string::npos) << messages;
            EXPECT_EQ(image_size(), 0) << c.name << ": nothing of the repeats is written";
        }
    }
}

}  // namespace
}  // namespace tarvik
