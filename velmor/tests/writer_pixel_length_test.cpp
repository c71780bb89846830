// Native pixel data are written only as long as their frames: pixel data of
// another length are refused, and so is pixel data of defined length under a
// compressed syntax (the image of such a syntax must be encapsulated), both
// when it is written in any syntax and when its frames are read, even with a
// decoder of that syntax registered. Written files are read back by pydicom.
#include <random>

#include "velmor_testing/dicom_bytes.h"
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// A decoder of the gzip syntax that would hand out any frame it is asked for.
int g_decoder_calls = 0;
int16_t willing_decoder(KernelPrivate *, FrameBuffer *frame) {
    ++g_decoder_calls;
    std::memset(frame->buffer, 0x55, frame->length);
    return 0;
}

void register_willing_gzip_decoder(AppData *app) {
    CodecDescriptor codec{};
    std::strcpy(codec.library, "test");
    std::strcpy(codec.kind, "decoder");
    std::strcpy(codec.uid, UID_GZIP);
    codec.process.decode = willing_decoder;
    ASSERT_EQ(RegisterCodec(app, &codec), 0);
}

// Bytes of 12-bit noise in 16-bit samples, or another filler of that count.
std::vector<uint8_t> noise(size_t count) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; i += 2) {
        const uint16_t sample = uint16_t(random() & 0x0FFF);
        bytes[i] = uint8_t(sample);
        if (i + 1 < count) bytes[i + 1] = uint8_t(sample >> 8);
    }
    return bytes;
}

struct LengthCase {
    const char *name;
    const char *ts_uid;
    uint16_t rows, columns, bits;
    const char *frames;
    uint32_t pixel_bytes;   // the value's length in the file (even)
    bool written;           // as native pixel data, in each native syntax
    bool frame_readable;    // frame 1 through GetDecodedFrame
};

// 200 x 200 16-bit samples need 80,000 bytes; 68,712 is the length of a gzip
// member of such an image of 12-bit noise.
const LengthCase kCases[] = {
    {"gzip syntax, coded bytes of defined length", UID_GZIP, 200, 200, 16, "1", 68712, false, false},
    {"gzip syntax, plain samples of defined length", UID_GZIP, 200, 200, 16, "1", 80000, false, false},
    {"native, shorter than the frame", UID_EXPLICIT_VR_LITTLE_ENDIAN, 200, 200, 16, "1", 68712, false, false},
    {"native, longer than the frames", UID_EXPLICIT_VR_LITTLE_ENDIAN, 200, 200, 16, "1", 80002, false, true},
    {"native, a frame fewer than counted", UID_EXPLICIT_VR_LITTLE_ENDIAN, 10, 10, 32, "3", 800, false, true},
    {"native, the frames exactly", UID_EXPLICIT_VR_LITTLE_ENDIAN, 200, 200, 16, "1", 80000, true, true},
    {"native, odd count and its pad byte", UID_EXPLICIT_VR_LITTLE_ENDIAN, 3, 3, 8, "1", 10, true, true},
    // 2 frames of 9 bits packed: 18 bits in 3 bytes, and the pad byte.
    {"native, frames of single bits run on", UID_EXPLICIT_VR_LITTLE_ENDIAN, 3, 3, 1, "2", 4, true, true},
};

std::string image_file(const LengthCase &c, const std::vector<uint8_t> &pixels) {
    using velmor_testing::DicomBytes;
    DicomBytes file = velmor_testing::meta_header(c.ts_uid, true, "1.2.840.10008.5.1.4.1.1.7", "2.25.4242");
    file.explicit_padded(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    file.explicit_padded(0x0008, 0x0018, "UI", "2.25.4242");
    file.explicit_us(0x0028, 0x0002, {1});
    file.explicit_padded(0x0028, 0x0004, "CS", "MONOCHROME2");
    file.explicit_padded(0x0028, 0x0008, "IS", c.frames);
    file.explicit_us(0x0028, 0x0010, {c.rows});
    file.explicit_us(0x0028, 0x0011, {c.columns});
    file.explicit_us(0x0028, 0x0100, {c.bits});
    file.explicit_us(0x0028, 0x0101, {uint16_t(c.bits == 16 ? 12 : c.bits)});
    file.explicit_us(0x0028, 0x0102, {uint16_t(c.bits == 16 ? 11 : c.bits - 1)});
    file.explicit_us(0x0028, 0x0103, {0});
    file.explicit_element(0x7FE0, 0x0010, c.bits > 8 ? "OW" : "OB", pixels);
    return file.str();
}

TEST(WriterPixelLength, NativePixelDataAreWrittenOnlyAsLongAsTheirFrames) {
    App app;
    register_willing_gzip_decoder(app.get());
    ScratchDir scratch;
    write_file(scratch.file("check.py"),
               "import pydicom,sys\n"
               "ds=pydicom.dcmread(sys.argv[1])\n"
               "want=open(sys.argv[2],'rb').read()\n"
               "assert ds.PixelData==want, (len(ds.PixelData),len(want))\n");
    int index = 0;
    for (const LengthCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> pixels = noise(c.pixel_bytes);
        const std::string input = scratch.file(std::to_string(++index) + ".dcm");
        write_file(input, image_file(c, pixels));
        write_file(scratch.file("pixels.raw"), std::string(pixels.begin(), pixels.end()));
        Object object;
        ASSERT_TRUE(object.import(app.get(), input));

        // Frame 1, the way the programs read it.
        KernelPrivate *handle = nullptr;
        ASSERT_EQ(init_kernelprivate(&handle, app.get(), object.io(), top_pixel_descriptor(object.object())), 0);
        FrameBuffer *frame = nullptr;
        g_decoder_calls = 0;
        EXPECT_EQ(GetDecodedFrame(handle, &frame, 1) == 0, c.frame_readable);
        EXPECT_EQ(g_decoder_calls, 0) << "a decoder was asked for a frame of bytes that are no fragments";
        done_kernelprivate(&handle);

        // Written in each native syntax, and once more in the syntax read.
        for (int code = 0; code <= 3; ++code) {
            const bool compressed = object.io()->dataset_ts_read == TS_ENCAPSULATED;
            if (code == TS_ENCAPSULATED && !compressed) continue;
            object.io()->dataset_ts_write = code;
            const std::string output = scratch.file(std::to_string(index) + "_" + std::to_string(code) + ".dcm");
            const int16_t status = DO_copyObjectToFile(app.get(), object.io(), output.c_str());
            const bool written = c.written && code != TS_ENCAPSULATED;
            EXPECT_EQ(status == 0, written) << "code " << code;
            EXPECT_EQ(file_exists(output), written) << "code " << code;
            if (!written || !file_exists(output) || c.bits == 1) continue;
            std::string report;
            std::vector<uint8_t> want = pixels;
            if (code == TS_EXPLICIT_VR_BIG_ENDIAN && c.bits == 16)
                for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
            write_file(scratch.file("want.raw"), std::string(want.begin(), want.end()));
            EXPECT_EQ(run_python({scratch.file("check.py"), output, scratch.file("want.raw")}, &report), 0)
                << "code " << code << ": " << report;
        }
    }
}

}  // namespace
