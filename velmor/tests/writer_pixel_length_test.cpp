// Native pixel data as read are written whole: shorter than their frames
// they are refused, longer they are kept, bytes beyond the frames included
// (changing byte order with the rest), with a warning on the log. Pixel data
// of defined length under a compressed syntax (the image of such a syntax
// must be encapsulated) are refused, both when written in any syntax and when
// their frames are read, even with a decoder of that syntax registered.
// Written files are read back by pydicom, and pydicom's padded samples are
// written as dcmconv writes them.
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
    bool warned;            // the write warns of bytes beyond the frames
};

// 200 x 200 16-bit samples need 80,000 bytes; 68,712 is the length of a gzip
// member of such an image of 12-bit noise.
const LengthCase kCases[] = {
    {"gzip syntax, coded bytes of defined length", UID_GZIP, 200, 200, 16, "1", 68712, false, false, false},
    {"gzip syntax, plain samples of defined length", UID_GZIP, 200, 200, 16, "1", 80000, false, false, false},
    {"native, shorter than the frame", UID_EXPLICIT_VR_LITTLE_ENDIAN, 200, 200, 16, "1", 68712, false, false, false},
    {"native, longer than the frames", UID_EXPLICIT_VR_LITTLE_ENDIAN, 200, 200, 16, "1", 80002, true, true, true},
    {"native, a frame fewer than counted", UID_EXPLICIT_VR_LITTLE_ENDIAN, 10, 10, 32, "3", 800, false, true, false},
    {"native, 32-bit, bytes of 15 frames for 1", UID_EXPLICIT_VR_LITTLE_ENDIAN, 10, 10, 32, "1", 6000, true, true, true},
    {"native, 8-bit, bytes to spare", UID_EXPLICIT_VR_LITTLE_ENDIAN, 3, 3, 8, "2", 20, true, true, true},
    {"native, the frames exactly", UID_EXPLICIT_VR_LITTLE_ENDIAN, 200, 200, 16, "1", 80000, true, true, false},
    {"native, odd count and its pad byte", UID_EXPLICIT_VR_LITTLE_ENDIAN, 3, 3, 8, "1", 10, true, true, false},
    // 2 frames of 9 bits packed: 18 bits in 3 bytes, and the pad byte.
    {"native, frames of single bits run on", UID_EXPLICIT_VR_LITTLE_ENDIAN, 3, 3, 1, "2", 4, true, true, false},
};

// The bytes that change order together in native pixel data: 16-bit words
// above 8 bits allocated, but 32-bit samples whole.
size_t swap_width(uint16_t bits) { return bits == 32 ? 4 : bits > 8 ? 2 : 1; }

template <typename Bytes>
Bytes reversed_groups(Bytes bytes, size_t width) {
    for (size_t i = 0; width > 1 && i + width <= bytes.size(); i += width)
        std::reverse(bytes.begin() + long(i), bytes.begin() + long(i + width));
    return bytes;
}

const char *const kBeyondFrames = "bytes beyond them are written as read";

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

TEST(WriterPixelLength, NativePixelDataAreWrittenWholeButNeverShort) {
    App app;
    register_willing_gzip_decoder(app.get());
    ScratchDir scratch;
    // Warnings (level 2) and errors go to the log file.
    const std::string log = scratch.file("velmor.log");
    ASSERT_NE(log_start(app.get(), log.c_str(), "t", 0x02, 0, 0, nullptr), nullptr);
    struct EndLog {
        AppData *app;
        ~EndLog() { log_end(&app->log_handle, app); }
    } end_log{app.get()};
    size_t log_seen = 0;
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
            const std::string logged = read_file(log).substr(log_seen);
            log_seen += logged.size();
            EXPECT_EQ(logged.find(kBeyondFrames) != std::string::npos, c.warned && written)
                << "code " << code << ": " << logged;
            if (!written || !file_exists(output) || c.bits == 1) continue;
            std::string report;
            std::vector<uint8_t> want = pixels;
            if (code == TS_EXPLICIT_VR_BIG_ENDIAN) want = reversed_groups(want, swap_width(c.bits));
            write_file(scratch.file("want.raw"), std::string(want.begin(), want.end()));
            EXPECT_EQ(run_python({scratch.file("check.py"), output, scratch.file("want.raw")}, &report), 0)
                << "code " << code << ": " << report;
        }
    }
}

// pydicom's samples that run past their frames (MR_small_padded.dcm: 8,320
// bytes for 8,192; badVR.dcm: 6,000 for one frame of 400, its Number of
// Frames "1A" read as 1), written in each native syntax, hold the pixel bytes
// dcmconv writes in that syntax; 32-bit samples written big endian are the
// little-endian bytes with each sample reversed whole.
TEST(WriterPixelLength, SamplesPastTheFramesAreWrittenAsDcmconvWritesThem) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    struct Sample {
        const char *name;
        uint16_t bits;
        size_t length;
    };
    const Sample samples[] = {{"MR_small_padded.dcm", 16, 8320}, {"badVR.dcm", 32, 6000}};
    const char *const options[] = {"+ti", "+te", "+tb"};
    App app;
    ScratchDir scratch;
    for (const Sample &sample : samples) {
        SCOPED_TRACE(sample.name);
        const std::string input = std::string(kPydicomTestFiles) + "/" + sample.name;
        if (!file_exists(input)) GTEST_SKIP() << input << " is absent";
        Object object;
        ASSERT_TRUE(object.import(app.get(), input));
        std::string little;
        for (int code = 0; code <= 2; ++code) {
            const std::string ours = scratch.file(std::to_string(code) + "_" + sample.name);
            const std::string theirs = scratch.file(std::to_string(code) + "_dcmconv_" + sample.name);
            object.io()->dataset_ts_write = code;
            ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), ours.c_str()), 0) << "code " << code;
            ASSERT_EQ(run_program("dcmconv", {options[code], input, theirs}).status, 0);
            std::string want = pixel_data_bytes(theirs);
            if (code == TS_EXPLICIT_VR_LITTLE_ENDIAN) little = want;
            if (code == TS_EXPLICIT_VR_BIG_ENDIAN && sample.bits == 32) want = reversed_groups(little, 4);
            EXPECT_EQ(want.size(), sample.length) << "code " << code;
            EXPECT_TRUE(pixel_data_bytes(ours) == want) << "code " << code;
        }
    }
}

}  // namespace
