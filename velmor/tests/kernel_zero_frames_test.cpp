// Frames the pixel bytes do not hold come out as zeros with a non-zero status,
// in any order with frames that are delivered; and a file that claims many
// large frames it does not hold is answered frame after frame without writing
// the zeros anew each time.
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// A native 8-bit descriptor over `file`: `frames` frames of `frame_length`
// bytes claimed, `length` pixel bytes present from offset 0.
std::vector<uint8_t> native_descriptor(const std::string &file, uint16_t frames,
                                       uint32_t frame_length, uint32_t length) {
    std::vector<uint8_t> block(PIXEL_DESCRIPTOR_SIZE(0), 0);
    auto *d = reinterpret_cast<PixelDataDescriptor *>(block.data());
    d->size = PIXEL_DESCRIPTOR_SIZE(0);
    d->image.rows = 1;
    d->image.columns = uint16_t(frame_length);
    d->image.bits_allocated = 8;
    d->image.bits_stored = 8;
    d->image.high_bit = 7;
    d->image.frames = frames;
    d->frame_length = frame_length;
    d->file_name = const_cast<char *>(file.c_str());
    d->length = length;
    d->ts_code = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    std::strcpy(d->ts_uid, UID_EXPLICIT_VR_LITTLE_ENDIAN);
    return block;
}

bool all_zero(const FrameBuffer *frame) {
    const uint8_t *bytes = frame->buffer + frame->offset;
    return std::all_of(bytes, bytes + frame->length, [](uint8_t b) { return b == 0; });
}

TEST(KernelZeroFrames, MissingAndPresentFramesInAnyOrder) {
    App app;
    ScratchDir scratch;
    const std::string file = scratch.file("pixels.raw");
    std::string pixels;
    for (int i = 0; i < 32; ++i) pixels += char(0x80 + i);  // frames 1 and 2 of 16 bytes
    write_file(file, pixels);
    std::vector<uint8_t> block = native_descriptor(file, 3, 16, uint32_t(pixels.size()));
    KernelPrivate *handle = nullptr;
    ASSERT_EQ(init_kernelprivate(&handle, app.get(), nullptr,
                                 reinterpret_cast<PixelDataDescriptor *>(block.data())),
              0);
    struct Step {
        int32_t n;
        bool delivered;
    };
    for (const Step step : {Step{3, false}, Step{1, true}, Step{3, false}, Step{0, false},
                            Step{5, false}, Step{2, true}, Step{2, true}, Step{4, false}}) {
        FrameBuffer *frame = nullptr;
        const int16_t status = GetDecodedFrame(handle, &frame, step.n);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->length, 16u) << "frame " << step.n;
        if (step.delivered) {
            EXPECT_EQ(status, 0) << "frame " << step.n;
            const uint8_t *bytes = frame->buffer + frame->offset;
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(bytes[i], uint8_t(0x80 + (step.n - 1) * 16 + i)) << "frame " << step.n;
        } else {
            EXPECT_NE(status, 0) << "frame " << step.n;
            EXPECT_TRUE(all_zero(frame)) << "frame " << step.n << " not zero-filled";
        }
    }
    EXPECT_EQ(done_kernelprivate(&handle), 0);
}

TEST(KernelZeroFrames, ManyLargeFramesAFileOnlyClaims) {
    App app;
    ScratchDir scratch;
    const std::string file = scratch.file("tiny.raw");
    write_file(file, std::string(64, '\x7F'));
    constexpr uint32_t kFrameLength = 8u << 20;
    constexpr uint16_t kFrames = 2000;  // 16 GB of frames claimed by a 64-byte file
    std::vector<uint8_t> block = native_descriptor(file, kFrames, kFrameLength, 64);
    KernelPrivate *handle = nullptr;
    ASSERT_EQ(init_kernelprivate(&handle, app.get(), nullptr,
                                 reinterpret_cast<PixelDataDescriptor *>(block.data())),
              0);
    for (int32_t n = 1; n <= kFrames; ++n) {
        FrameBuffer *frame = nullptr;
        ASSERT_NE(GetDecodedFrame(handle, &frame, n), 0) << "frame " << n;
        ASSERT_EQ(frame->length, kFrameLength);
        const uint8_t *bytes = frame->buffer + frame->offset;
        ASSERT_EQ(bytes[0], 0);
        ASSERT_EQ(bytes[kFrameLength - 1], 0);
    }
    EXPECT_EQ(done_kernelprivate(&handle), 0);
}

}  // namespace
