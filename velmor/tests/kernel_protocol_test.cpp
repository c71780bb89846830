// The codec plug-in protocol as a plug-in sees it: a coder and a decoder
// registered without initPrivate / freePrivate operations are used without
// either call; the coder's process runs once and hands one fragment per frame,
// in frame order (the kernel takes each buffer over); the decoder gets the coded bytes
// of frame n with GetCodedFrame and fills exactly the frame's length from the
// start of its buffer. pydicom reads the fragments back.
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// One value serves three ends: the UID both codecs register under, the transfer syntax element of
// the object, and the first line expected from pydicom. The write and the read back find the
// codecs through it.
constexpr const char *kProtocolUid = "2.25.271828182845904523536028747135266249";

// Keep the frame length, 2 * 3 = 6 bytes, even. DICOM fragments have even length, so an odd frame
// would need a pad byte and the comparisons of coded and decoded lengths would no longer match.
constexpr uint16_t kRows = 2, kColumns = 3, kFrames = 3;
constexpr uint32_t kFrameLength = kRows * kColumns;  // 8 bits allocated, one sample

// Only the address counts: the coder compares the pointer it is given with this one. The value is
// never read.
int g_library_record = 0;

// What the coder saw, kept in a global because a process is a plain function pointer with no
// argument for test data. The test resets it just before the write.
struct CoderLog {
    int runs = 0;
    std::vector<uint16_t> frames;
    bool saw_library_record = false;
    bool private_was_null = false;
};
CoderLog g_coder;
// Set to zero before the read loop and compared before the frame past the end is requested, so it
// covers frames 1 to 3 alone.
int g_decoder_runs = 0;

// Pixel byte i of frame n (from 1) of the object built below.
uint8_t pixel(int n, uint32_t i) { return uint8_t(n * 16 + int(i)); }

// Codes a frame by reversing its bytes.
int16_t reverse_coder(KernelPrivate *handle) {
    // Counted before anything can fail, so a run that gives up early still shows.
    ++g_coder.runs;
    g_coder.saw_library_record = GetCoderLibraryPrivate(handle) == &g_library_record;
    // Null is expected because there is no initPrivate and this coder sets no record itself.
    g_coder.private_was_null = GetCoderPrivate(handle) == nullptr;
    for (int n = 1; n <= handle->descriptor->image.frames; ++n) {
        FrameBuffer *frame = nullptr;
        // The source frames come through the same call that readers use, here on the handle of the
        // coder.
        if (GetDecodedFrame(handle, &frame, n) != 0) return 1;
        // Allocated anew for each frame, since the buffer belongs to the kernel after
        // PutCodedFragment and cannot be reused for the next one.
        auto *buffer = static_cast<uint8_t *>(std::malloc(frame->length));
        if (!buffer) return 1;
        // Frame 1 holds 10 11 12 13 14 15 in hex and is coded as 15 14 13 12 11 10. Reversal
        // undoes itself, so the decoder runs the same loop.
        for (uint32_t i = 0; i < frame->length; ++i)
            buffer[i] = frame->buffer[frame->offset + frame->length - 1 - i];
        // Zeroed first, which leaves the offset at 0: the coded bytes start at the beginning of
        // the buffer.
        CodedFragment fragment{};
        fragment.frame_number = uint16_t(n);
        fragment.length = fragment.capacity = frame->length;
        fragment.buffer = buffer;
        // Logged before the hand-over, so a refused fragment is listed as well.
        g_coder.frames.push_back(fragment.frame_number);
        if (PutCodedFragment(handle, &fragment) != 0) return 1;
    }
    return 0;
}

// Undoes reverse_coder for the one frame whose number the kernel has put in the frame record.
int16_t reverse_decoder(KernelPrivate *handle, FrameBuffer *frame) {
    ++g_decoder_runs;
    FrameBuffer *coded = nullptr;
    if (GetCodedFrame(handle, &coded, uint16_t(frame->frame_number)) != 0) return 1;
    // Checked before the loop, because the loop takes its count from the frame but indexes the
    // coded bytes from their end.
    if (coded->length != frame->length) return 1;
    // The loop writes from the start of the buffer, so the offset must say so; the test checks for
    // 0 after each frame.
    frame->offset = 0;
    for (uint32_t i = 0; i < frame->length; ++i)
        frame->buffer[i] = coded->buffer[coded->offset + coded->length - 1 - i];
    return 0;
}

// Registers a coder and a decoder under one UID, then the library whose name ties them to
// g_library_record. It returns void because the ASSERT macros need that.
void register_protocol_library(AppData *app) {
    CodecDescriptor codec{};
    std::strcpy(codec.library, "protocol");
    std::strcpy(codec.kind, "coder");
    std::strcpy(codec.uid, kProtocolUid);
    codec.is_coder = 1;
    codec.process.code = reverse_coder;  // initPrivate and freePrivate stay null
    ASSERT_EQ(RegisterCodec(app, &codec), 0);
    // The same record is changed and registered again, which works because the registry keeps
    // copies. is_coder tells which of the two processes applies.
    std::strcpy(codec.kind, "decoder");
    codec.is_coder = 0;
    codec.process.decode = reverse_decoder;
    ASSERT_EQ(RegisterCodec(app, &codec), 0);
    CodecLibraryDescriptor library{};
    std::strcpy(library.name, "protocol");
    library.library_private = &g_library_record;  // freed by nobody: no free operation
    ASSERT_EQ(RegisterCodecLibrary(app, &library), 0);
}

void add_value(AppData *app, DicomObject *object, uint16_t group, uint16_t element,
               const void *value, uint32_t length) {
    DicomElement e{};
    e.group = group;
    e.element = element;
    e.value = const_cast<void *>(value);
    e.length = length;
    ASSERT_EQ(DO_addElement(app, object, &e), 0);
}

// The length leaves out the terminating null and nothing is padded here: "3 " brings its own
// space, while "2.25.4242" goes in with 9 bytes.
void add_text(AppData *app, DicomObject *object, uint16_t group, uint16_t element,
              const std::string &text) {
    add_value(app, object, group, element, text.data(), uint32_t(text.size()));
}

void add_u16(AppData *app, DicomObject *object, uint16_t group, uint16_t element, uint16_t value) {
    add_value(app, object, group, element, &value, 2);
}

TEST(KernelProtocol, CodecsWithoutPrivateOperationsCodeAndDecodeEveryFrame) {
    App app;
    register_protocol_library(app.get());
    ScratchDir scratch;

    // Eighteen distinct bytes, hex 10 to 15, 20 to 25 and 30 to 35, so a swapped frame or a
    // shifted byte cannot go unnoticed.
    std::string pixels;
    for (int n = 1; n <= kFrames; ++n)
        for (uint32_t i = 0; i < kFrameLength; ++i) pixels += char(pixel(n, i));
    const std::string source = scratch.file("pixels.raw");
    write_file(source, pixels);

    Object object;
    ASSERT_EQ(DO_openObject(object.io()), 0);
    DicomObject *o = object.object();
    add_text(app.get(), o, 0x0002, 0x0010, kProtocolUid);
    add_text(app.get(), o, 0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7");
    add_text(app.get(), o, 0x0008, 0x0018, "2.25.4242");
    add_u16(app.get(), o, 0x0028, 0x0002, 1);
    add_text(app.get(), o, 0x0028, 0x0004, "MONOCHROME2 ");
    add_text(app.get(), o, 0x0028, 0x0008, "3 ");
    add_u16(app.get(), o, 0x0028, 0x0010, kRows);
    add_u16(app.get(), o, 0x0028, 0x0011, kColumns);
    add_u16(app.get(), o, 0x0028, 0x0100, 8);
    add_u16(app.get(), o, 0x0028, 0x0101, 8);
    add_u16(app.get(), o, 0x0028, 0x0102, 7);
    add_u16(app.get(), o, 0x0028, 0x0103, 0);
    // The pixel data element holds a descriptor that points to a raw file, not the pixels
    // themselves. Size 0 means no pieces follow the fixed part.
    std::vector<uint8_t> block(PIXEL_DESCRIPTOR_SIZE(0), 0);
    auto *d = reinterpret_cast<PixelDataDescriptor *>(block.data());
    d->size = PIXEL_DESCRIPTOR_SIZE(0);
    d->image.rows = kRows;
    d->image.columns = kColumns;
    d->image.bits_allocated = 8;
    d->image.bits_stored = 8;
    d->image.high_bit = 7;
    d->image.frames = kFrames;
    d->frame_length = kFrameLength;
    // Borrowed from the string `source`, which must therefore outlive the write.
    d->file_name = const_cast<char *>(source.c_str());
    d->length = uint32_t(pixels.size());
    // How the raw source file is stored. The syntax to be written is set separately, by the
    // 0002,0010 element above and dataset_ts_write below.
    d->ts_code = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    add_value(app.get(), o, 0x7FE0, 0x0010, d, d->size);

    object.io()->dataset_ts_write = TS_ENCAPSULATED;
    const std::string written = scratch.file("coded.dcm");
    g_coder = CoderLog{};
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), written.c_str()), 0);
    EXPECT_EQ(g_coder.runs, 1);
    EXPECT_TRUE(g_coder.saw_library_record);
    EXPECT_TRUE(g_coder.private_was_null);
    EXPECT_EQ(g_coder.frames, (std::vector<uint16_t>{1, 2, 3}));

    // pydicom sees three fragments, each one frame reversed.
    const std::string script = scratch.file("fragments.py");
    // The encapsulated value opens with the offset table item: 4 tag bytes, 4 length bytes, then
    // the table. The script skips all of it, even a table of length 0, so that only frame
    // fragments are listed.
    write_file(script,
               "import sys, pydicom\n"
               "from pydicom.encaps import generate_pixel_data_fragment\n"
               "from pydicom.filebase import DicomBytesIO\n"
               "ds = pydicom.dcmread(sys.argv[1])\n"
               "print(ds.file_meta.TransferSyntaxUID)\n"
               "fp = DicomBytesIO(ds.PixelData)\n"
               "fp.is_little_endian = True\n"
               "fp.read(4)\n"
               "fp.read(int.from_bytes(fp.read(4), 'little'))  # the basic offset table\n"
               "for f in generate_pixel_data_fragment(fp):\n"
               "    print(f.hex())\n");
    std::string listing;
    ASSERT_EQ(run_python({script, written}, &listing), 0) << listing;
    std::string expected = std::string(kProtocolUid) + "\n";
    // Builds the listing with the bytes of each frame from last to first; frame 1 gives
    // 151413121110. The test in `i-- > 0` comes before the decrement, so the unsigned index ends
    // at 0 without wrapping inside the body.
    for (int n = 1; n <= kFrames; ++n) {
        char hex[3];
        for (uint32_t i = kFrameLength; i-- > 0;) {
            std::snprintf(hex, sizeof hex, "%02x", pixel(n, i));
            expected += hex;
        }
        expected += "\n";
    }
    EXPECT_EQ(listing, expected);

    // Read back: one piece per fragment, and the decoder gives the frames again.
    Object reread;
    ASSERT_TRUE(reread.import(app.get(), written));
    PixelDataDescriptor *rd = top_pixel_descriptor(reread.object());
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(rd->ts_code, TS_ENCAPSULATED);
    EXPECT_EQ(rd->pieces, kFrames);
    // The descriptor grows by 12 bytes a piece: 136 + 36 = 172 for three fragments.
    EXPECT_EQ(rd->size, 136u + 12u * kFrames);
    KernelPrivate *handle = nullptr;
    // Opened directly, without an initPrivate call, since the next checks show that the codec has
    // none.
    ASSERT_EQ(init_kernelprivate(&handle, app.get(), reread.io(), rd), 0);
    ASSERT_NE(handle->codec, nullptr);
    EXPECT_EQ(handle->codec->initPrivate, nullptr);
    EXPECT_EQ(handle->codec->freePrivate, nullptr);
    g_decoder_runs = 0;
    for (int n = 1; n <= kFrames; ++n) {
        FrameBuffer *frame = nullptr;
        ASSERT_EQ(GetDecodedFrame(handle, &frame, n), 0) << "frame " << n;
        EXPECT_EQ(frame->frame_number, n);
        EXPECT_EQ(frame->offset, 0u);
        ASSERT_EQ(frame->length, kFrameLength);
        for (uint32_t i = 0; i < kFrameLength; ++i)
            EXPECT_EQ(frame->buffer[i], pixel(n, i)) << "frame " << n << " byte " << i;
    }
    EXPECT_EQ(g_decoder_runs, kFrames);
    // Frame 4 of 3 fails by status, yet still yields a buffer of full frame length holding six
    // zeros.
    FrameBuffer *beyond = nullptr;
    EXPECT_NE(GetDecodedFrame(handle, &beyond, kFrames + 1), 0);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(std::count(beyond->buffer, beyond->buffer + beyond->length, 0), int(kFrameLength));
    EXPECT_EQ(done_kernelprivate(&handle), 0);
}

}  // namespace
