// The codec kernel's frames: GetDecodedFrame against pydicom's pixel_array for
// every uncompressed sample file (big-endian ones included), and the frames
// that cannot be delivered.
#include "velmor_testing/dicom_bytes.h"
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// A codec handle that runs the codec's own set-up and release.
class Handle {
public:
    Handle(AppData *app, IOObject *io, PixelDataDescriptor *d) {
        status_ = init_kernelprivate(&handle_, app, io, d);
        if (status_ == 0 && handle_->codec && handle_->codec->initPrivate)
            handle_->codec->initPrivate(handle_, &handle_->descriptor->image);
    }
    ~Handle() {
        if (!handle_) return;
        if (handle_->codec && handle_->codec->freePrivate) handle_->codec->freePrivate(handle_);
        done_kernelprivate(&handle_);
    }
    int16_t status() const { return status_; }
    KernelPrivate *get() const { return handle_; }

private:
    KernelPrivate *handle_ = nullptr;
    int16_t status_ = 1;
};

TEST(KernelFrames, EqualPydicomPixelArrayInHostOrder) {
    App app;
    ScratchDir scratch;
    std::ofstream manifest(scratch.file("manifest.txt"));
    int count = 0, big_endian = 0;
    for (const std::string &input : sample_files()) {
        Object object;
        if (!object.import(app.get(), input)) continue;
        PixelDataDescriptor *d = top_pixel_descriptor(object.object());
        if (!d || d->ts_code < 0 || d->ts_code > 2 || d->frame_length == 0) continue;
        Handle handle(app.get(), object.io(), d);
        ASSERT_EQ(handle.status(), 0) << input;
        ASSERT_NE(handle.get()->codec, nullptr) << input << ": no native decoder chosen";
        EXPECT_EQ(handle.get()->codec->is_coder, 0);
        const std::string raw_path = scratch.file(std::to_string(++count) + ".raw");
        std::ofstream raw(raw_path, std::ios::binary);
        for (int n = 1; n <= d->image.frames; ++n) {
            FrameBuffer *frame = nullptr;
            const int16_t status = GetDecodedFrame(handle.get(), &frame, n);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->length, d->frame_length);
            if (status != 0) break;  // a short file: pydicom has no reference either
            raw.write(reinterpret_cast<const char *>(frame->buffer + frame->offset), frame->length);
        }
        if (d->ts_code == TS_EXPLICIT_VR_BIG_ENDIAN) ++big_endian;
        manifest << input << '\t' << raw_path << '\n';
    }
    manifest.close();
    ASSERT_GT(count, 30);
    EXPECT_GT(big_endian, 0) << "no big-endian sample file was checked";
    std::string report;
    EXPECT_EQ(run_python({tool_script("compare_frames.py"), scratch.file("manifest.txt")}, &report), 0)
        << report;
}

// A file whose pixel data is shorter than its frames promise: the frames it
// does hold come out, the others are zero-filled with a non-zero status.
TEST(KernelFrames, ShortPixelDataGivesZeroFramesAndStatus) {
    App app;
    ScratchDir scratch;
    // Pixel source: two whole frames and half of a third of 4 x 4 16-bit samples.
    std::string pixels;
    for (int i = 0; i < 16 * 2 + 8; ++i) {
        pixels += char(i + 1);
        pixels += char(0x10);
    }

    // An explicit VR big endian file that claims four frames: the writer
    // refuses to make one, so its bytes are laid out here.
    velmor_testing::DicomBytes file =
        velmor_testing::meta_header(UID_EXPLICIT_VR_BIG_ENDIAN, true, "1.2.840.10008.5.1.4.1.1.7", "2.25.1234");
    velmor_testing::DicomBytes data(false);
    data.explicit_padded(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    data.explicit_padded(0x0008, 0x0018, "UI", "2.25.1234");
    data.explicit_us(0x0028, 0x0002, {1});
    data.explicit_padded(0x0028, 0x0004, "CS", "MONOCHROME2");
    data.explicit_padded(0x0028, 0x0008, "IS", "4");
    data.explicit_us(0x0028, 0x0010, {4});
    data.explicit_us(0x0028, 0x0011, {4});
    data.explicit_us(0x0028, 0x0100, {16});
    data.explicit_us(0x0028, 0x0101, {16});
    data.explicit_us(0x0028, 0x0102, {15});
    data.explicit_us(0x0028, 0x0103, {0});
    std::vector<uint8_t> big_endian;
    for (size_t i = 0; i < pixels.size(); i += 2) big_endian.insert(big_endian.end(), {uint8_t(pixels[i + 1]), uint8_t(pixels[i])});
    data.explicit_element(0x7FE0, 0x0010, "OW", big_endian);
    file.append(data);
    const std::string written = scratch.file("short.dcm");
    write_file(written, file.str());

    Object reread;
    ASSERT_TRUE(reread.import(app.get(), written));
    PixelDataDescriptor *rd = top_pixel_descriptor(reread.object());
    ASSERT_NE(rd, nullptr);
    ASSERT_EQ(rd->image.frames, 4);
    Handle handle(app.get(), reread.io(), rd);
    ASSERT_EQ(handle.status(), 0);
    for (int n = 1; n <= 5; ++n) {
        FrameBuffer *frame = nullptr;
        const int16_t status = GetDecodedFrame(handle.get(), &frame, n);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->length, 32u) << "frame " << n;
        const uint8_t *bytes = frame->buffer + frame->offset;
        if (n <= 2) {
            EXPECT_EQ(status, 0) << "frame " << n;
            // Host order again after the big-endian file: low byte first.
            EXPECT_EQ(bytes[0], uint8_t((n - 1) * 16 + 1));
            EXPECT_EQ(bytes[1], 0x10);
        } else {
            EXPECT_NE(status, 0) << "frame " << n;
            EXPECT_EQ(std::count(bytes, bytes + 32, 0), 32) << "frame " << n << " not zero-filled";
        }
    }
}

TEST(KernelFrames, HandleKeepsNothingOfTheCallersRecords) {
    App app;
    const std::string sample = std::string(kPydicomTestFiles) + "/MR_small_bigendian.dcm";
    if (!file_exists(sample)) GTEST_SKIP() << sample << " missing";
    KernelPrivate *handle = nullptr;
    FrameBuffer *first = nullptr;
    std::vector<uint8_t> expected;
    {
        Object object;
        ASSERT_TRUE(object.import(app.get(), sample));
        PixelDataDescriptor *d = top_pixel_descriptor(object.object());
        ASSERT_NE(d, nullptr);
        IOObject io_copy = *object.io();
        ASSERT_EQ(init_kernelprivate(&handle, app.get(), &io_copy, d), 0);
        EXPECT_NE(handle->descriptor, d) << "the handle must hold its own copy";
        ASSERT_EQ(GetDecodedFrame(handle, &first, 1), 0);
        expected.assign(first->buffer + first->offset, first->buffer + first->offset + first->length);
        std::memset(&io_copy, 0xAB, sizeof io_copy);
    }  // the object and its descriptor are gone
    FrameBuffer *again = nullptr;
    ASSERT_EQ(GetDecodedFrame(handle, &again, 1), 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), again->buffer + again->offset));
    EXPECT_EQ(done_kernelprivate(&handle), 0);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace
