// Native pixel data of VR OW change byte order as 16-bit words over the whole
// value, pad byte included, whatever Bits Allocated says (12-bit packed
// samples, 24, 64), as dcmconv +tb and +te swap them; 32-bit samples swap
// whole, as pydicom reads them. Checked in files written both ways and in the
// frames handed out from a big-endian file (host order: the little-endian
// bytes), and for values of an odd length, whose last word holds the pad
// byte: decoded frames of odd length, and native bytes of an odd count.
#include "velmor_testing/case_name.h"
#include "velmor_testing/dicom_bytes.h"
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// Where the big-endian file of a case comes from: dcmconv +tb of the
// little-endian one, or pydicom with its samples reversed whole.
enum class BigFrom { Dcmconv, PydicomSamples };

struct OrderCase {
    const char *name;
    uint16_t bits, rows, columns, frames;
    BigFrom big_from;
};

const OrderCase kCases[] = {
    {"12 bits packed, 4 x 6", 12, 4, 6, 1, BigFrom::Dcmconv},
    {"12 bits packed, 3 x 3", 12, 3, 3, 1, BigFrom::Dcmconv},
    {"12 bits packed, frames of 3 bytes", 12, 2, 1, 3, BigFrom::Dcmconv},
    {"24 bits, odd count and its pad byte", 24, 3, 3, 1, BigFrom::Dcmconv},
    {"24 bits, frames of odd length", 24, 1, 1, 3, BigFrom::Dcmconv},
    {"24 bits, 2 frames", 24, 2, 2, 2, BigFrom::Dcmconv},
    {"64 bits", 64, 2, 3, 2, BigFrom::Dcmconv},
    {"16 bits", 16, 4, 6, 2, BigFrom::Dcmconv},
    {"32 bits, samples swapped whole", 32, 3, 3, 2, BigFrom::PydicomSamples},
};

class PixelWordOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PixelWordOrder, WrittenAndHandedOutAsDcmconvSwapsThem) {
    const OrderCase c = GetParam();
    if (c.big_from == BigFrom::Dcmconv) VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    ScratchDir scratch("pixel_word_order");
    ASSERT_TRUE(scratch.ok());
    const std::string little = scratch.file("le.dcm"), big = scratch.file("be.dcm");
    const std::vector<std::string> shape = {std::to_string(c.bits), std::to_string(c.rows),
                                            std::to_string(c.columns), std::to_string(c.frames)};
    std::vector<std::string> make = {tool_script("make_ow_image.py"), little};
    make.insert(make.end(), shape.begin(), shape.end());
    std::string report;
    ASSERT_EQ(run_python(make, &report), 0) << report;
    if (c.big_from == BigFrom::Dcmconv) {
        const RunResult converted = run_program("dcmconv", {"+tb", little, big});
        ASSERT_EQ(converted.status, 0) << converted.err;
    } else {
        make[1] = big;
        make.push_back("big");
        ASSERT_EQ(run_python(make, &report), 0) << report;
    }
    const std::string want_little = pixel_data_bytes(little), want_big = pixel_data_bytes(big);
    ASSERT_FALSE(want_little.empty());
    ASSERT_EQ(want_little.size(), want_big.size());
    ASSERT_NE(want_little, want_big) << "the case changes no byte";

    App app;
    struct Way {
        const std::string &input;
        int32_t code;
        const std::string &want;
    };
    const Way ways[] = {{little, TS_EXPLICIT_VR_BIG_ENDIAN, want_big},
                        {big, TS_EXPLICIT_VR_LITTLE_ENDIAN, want_little},
                        {big, TS_IMPLICIT_VR_LITTLE_ENDIAN, want_little},
                        {big, TS_EXPLICIT_VR_BIG_ENDIAN, want_big}};
    int index = 0;
    for (const Way &way : ways) {
        Object object;
        ASSERT_TRUE(object.import(app.get(), way.input)) << way.input;
        object.io()->dataset_ts_write = way.code;
        const std::string output = scratch.file("out" + std::to_string(++index) + ".dcm");
        ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0) << output;
        EXPECT_EQ(pixel_data_bytes(output), way.want) << way.input << " written with code " << way.code;
    }

    // The frames of the big-endian file, in host order.
    Object object;
    ASSERT_TRUE(object.import(app.get(), big));
    PixelDataDescriptor *d = top_pixel_descriptor(object.object());
    ASSERT_NE(d, nullptr);
    KernelPrivate *handle = nullptr;
    ASSERT_EQ(init_kernelprivate(&handle, app.get(), object.io(), d), 0);
    const size_t frame_length = d->frame_length;
    ASSERT_EQ(frame_length, (size_t(c.rows) * c.columns * c.bits + 7) / 8);
    for (int n = 1; n <= c.frames; ++n) {
        FrameBuffer *frame = nullptr;
        ASSERT_EQ(GetDecodedFrame(handle, &frame, n), 0) << "frame " << n;
        const std::string got(reinterpret_cast<const char *>(frame->buffer + frame->offset), frame->length);
        EXPECT_EQ(got, want_little.substr((n - 1) * frame_length, frame_length)) << "frame " << n;
    }
    done_kernelprivate(&handle);
}

INSTANTIATE_TEST_SUITE_P(Widths, PixelWordOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OrderCase> &info) {
                             return velmor_testing::case_name(info.index, info.param.name);
                         });

// Three frames of one 24-bit sample each, 9 bytes in all, coded as one
// fragment a frame under a test syntax whose decoder hands the fragment's
// first bytes out as the frame.
constexpr const char *kRawUid = "2.25.28102026";
const std::string kFrames = "\x11\x12\x13\x21\x22\x23\x31\x32\x33";

int16_t fragment_decoder(KernelPrivate *handle, FrameBuffer *frame) {
    FrameBuffer *coded = nullptr;
    if (GetCodedFrame(handle, &coded, uint16_t(frame->frame_number)) != 0 || coded->length < frame->length)
        return 1;
    std::memcpy(frame->buffer, coded->buffer + coded->offset, frame->length);
    frame->offset = 0;
    return 0;
}

std::string image_of_24_bits(const std::string &ts_uid, uint16_t rows, uint16_t columns, const char *frames) {
    velmor_testing::DicomBytes file = velmor_testing::meta_header(ts_uid, true, "1.2.840.10008.5.1.4.1.1.7", "2.25.2811");
    file.explicit_padded(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    file.explicit_padded(0x0008, 0x0018, "UI", "2.25.2811");
    file.explicit_us(0x0028, 0x0002, {1});
    file.explicit_padded(0x0028, 0x0004, "CS", "MONOCHROME2");
    file.explicit_padded(0x0028, 0x0008, "IS", frames);
    file.explicit_us(0x0028, 0x0010, {rows});
    file.explicit_us(0x0028, 0x0011, {columns});
    file.explicit_us(0x0028, 0x0100, {24});
    file.explicit_us(0x0028, 0x0101, {24});
    file.explicit_us(0x0028, 0x0102, {23});
    file.explicit_us(0x0028, 0x0103, {0});
    return file.str();
}

// Decoded frames of an odd length share a word with the next frame, the
// last one with the pad byte: the big-endian file is dcmconv +tb of the
// little-endian one.
TEST(PixelWordOrderOfOddValues, DecodedFramesOfOddLength) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    App app;
    CodecDescriptor codec{};
    std::strcpy(codec.library, "test");
    std::strcpy(codec.kind, "decoder");
    std::strcpy(codec.uid, kRawUid);
    codec.process.decode = fragment_decoder;
    ASSERT_EQ(RegisterCodec(app.get(), &codec), 0);
    ScratchDir scratch("pixel_word_order");
    velmor_testing::DicomBytes file(true);
    file.text(image_of_24_bits(kRawUid, 1, 1, "3"));
    std::vector<std::string> fragments;
    for (int n = 0; n < 3; ++n) fragments.push_back(kFrames.substr(size_t(n) * 3, 3) + "\x7F");
    file.encapsulated_pixels(fragments);
    const std::string input = scratch.file("coded.dcm");
    ASSERT_TRUE(write_file(input, file.str()));

    Object object;
    ASSERT_TRUE(object.import(app.get(), input));
    const std::string little = scratch.file("le.dcm"), big = scratch.file("be.dcm");
    object.io()->dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), little.c_str()), 0);
    object.io()->dataset_ts_write = TS_EXPLICIT_VR_BIG_ENDIAN;
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), big.c_str()), 0);
    ASSERT_EQ(pixel_data_bytes(little), kFrames + std::string(1, '\0'));
    const std::string converted = scratch.file("le_tb.dcm");
    ASSERT_EQ(run_program("dcmconv", {"+tb", little, converted}).status, 0);
    EXPECT_EQ(pixel_data_bytes(big), pixel_data_bytes(converted));
}

// Native bytes of an odd count (a value of odd length): written in the other
// byte order, the last byte and the pad byte make one word, which dcmconv
// +te turns back into the bytes and their pad.
TEST(PixelWordOrderOfOddValues, NativeBytesOfOddCount) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    App app;
    ScratchDir scratch("pixel_word_order");
    velmor_testing::DicomBytes file(true);
    file.text(image_of_24_bits(UID_EXPLICIT_VR_LITTLE_ENDIAN, 3, 1, "1"));
    file.explicit_element(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(kFrames.begin(), kFrames.end()));
    const std::string input = scratch.file("odd.dcm");
    ASSERT_TRUE(write_file(input, file.str()));

    Object object;
    ASSERT_TRUE(object.import(app.get(), input));
    const std::string big = scratch.file("be.dcm"), back = scratch.file("be_te.dcm");
    object.io()->dataset_ts_write = TS_EXPLICIT_VR_BIG_ENDIAN;
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), big.c_str()), 0);
    ASSERT_EQ(run_program("dcmconv", {"+te", big, back}).status, 0);
    EXPECT_EQ(pixel_data_bytes(back), kFrames + std::string(1, '\0'));
}

}  // namespace
