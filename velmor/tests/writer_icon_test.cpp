// Native pixel data nested in an item of a compressed data set (an icon image):
// read as native bytes, handed out by the native decoder, and written back
// native beside the image's own fragments. pydicom makes the input and reads
// the output.
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// Adds a 4 x 4 8-bit icon (bytes 0..15) to a compressed pydicom test file.
const char *const kMakeIconFile =
    "import sys, pydicom\n"
    "from pydicom.dataset import Dataset\n"
    "from pydicom.sequence import Sequence\n"
    "ds = pydicom.dcmread(sys.argv[1])\n"
    "icon = Dataset()\n"
    "icon.SamplesPerPixel = 1\n"
    "icon.PhotometricInterpretation = 'MONOCHROME2'\n"
    "icon.Rows = 4\n"
    "icon.Columns = 4\n"
    "icon.BitsAllocated = 8\n"
    "icon.BitsStored = 8\n"
    "icon.HighBit = 7\n"
    "icon.PixelRepresentation = 0\n"
    "icon.PixelData = bytes(range(16))\n"
    "ds.IconImageSequence = Sequence([icon])\n"
    "ds.save_as(sys.argv[2])\n";

// Prints the icon's pixel bytes and whether the image's fragments equal the input's.
const char *const kCheckIconFile =
    "import sys, pydicom\n"
    "from pydicom.encaps import decode_data_sequence\n"
    "src = pydicom.dcmread(sys.argv[1])\n"
    "out = pydicom.dcmread(sys.argv[2])\n"
    "print(out.file_meta.TransferSyntaxUID == src.file_meta.TransferSyntaxUID)\n"
    "print(out.IconImageSequence[0].PixelData.hex())\n"
    "print(decode_data_sequence(out.PixelData)[1:] == decode_data_sequence(src.PixelData)[1:])\n";

TEST(WriterIcon, NativeIconInACompressedDataSetStaysNative) {
    const std::string jpeg2000 = std::string(kPydicomTestFiles) + "/JPEG2000.dcm";
    if (!file_exists(jpeg2000)) GTEST_SKIP() << jpeg2000 << " missing";
    App app;
    ScratchDir scratch;
    write_file(scratch.file("make.py"), kMakeIconFile);
    write_file(scratch.file("check.py"), kCheckIconFile);
    const std::string input = scratch.file("icon.dcm");
    std::string report;
    ASSERT_EQ(run_python({scratch.file("make.py"), jpeg2000, input}, &report), 0)
        << report;

    Object object;
    ASSERT_TRUE(object.import(app.get(), input));
    ASSERT_EQ(object.io()->dataset_ts_read, TS_ENCAPSULATED);
    ElementNode *cursor = nullptr;
    DicomObject *o = object.object();
    ASSERT_EQ(DE_search(app.get(), o, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    ASSERT_EQ(DE_search(app.get(), o, &cursor, 0x0088, 0x0200, 1), 0);
    ASSERT_EQ(DE_search(app.get(), o, &cursor, 0x7FE0, 0x0010, 0), 0);
    PixelDataDescriptor *icon = velmor::pixel_descriptor(cursor);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->ts_code, TS_EXPLICIT_VR_LITTLE_ENDIAN);
    EXPECT_STREQ(icon->ts_uid, UID_EXPLICIT_VR_LITTLE_ENDIAN);
    EXPECT_EQ(icon->frame_length, 16u);
    EXPECT_EQ(icon->length, 16u);

    // The native decoder hands the icon out as it lies.
    KernelPrivate *handle = nullptr;
    ASSERT_EQ(init_kernelprivate(&handle, app.get(), object.io(), icon), 0);
    ASSERT_NE(handle->codec, nullptr);
    FrameBuffer *frame = nullptr;
    ASSERT_EQ(GetDecodedFrame(handle, &frame, 1), 0);
    ASSERT_EQ(frame->length, 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frame->buffer[frame->offset + i], i);
    done_kernelprivate(&handle);

    // Written back in the file's own compressed syntax (the default).
    const std::string output = scratch.file("out.dcm");
    ASSERT_EQ(object.io()->dataset_ts_write, TS_ENCAPSULATED);
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0);
    ASSERT_EQ(run_python({scratch.file("check.py"), input, output}, &report), 0)
        << report;
    EXPECT_EQ(report, "True\n000102030405060708090a0b0c0d0e0f\nTrue\n");
}

}  // namespace
