// Encapsulated pixel data: fragments copied byte for byte, a registered coder
// run by the writer (a tiny test coder and the built-in PNG coder), and
// compressed data decoded back to native pixel data. Checked with pydicom
// (and PIL for the PNG pictures).
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// This UID links the codec entry, the (0002,0010) element and the manifest line, so a coded file
// has to carry the same value in all three places.
constexpr const char *kTestUid = "2.25.314159265358979323846264338327950288";

// The callbacks count their own calls here. The coder test zeroes both before each write, so it
// can expect exactly one init and one free per file however many frames were coded.
int g_init_calls = 0, g_free_calls = 0;
// Frames are numbered from 1, so 0 matches no pass of the loop in test_code. The value outlives a
// test, so whoever sets it must put it back to 0.
int g_fail_at_frame = 0;  // 0: never fail

int16_t test_init(KernelPrivate *handle, ImageDescription *) {
    ++g_init_calls;
    // Only the address matters: it is a non-null pointer by which the later callbacks can tell
    // that init ran. Being static, it stays valid after this function returns and needs no
    // freeing.
    static int marker;
    return SetCoderPrivate(handle, &marker);
}

int16_t test_free(KernelPrivate *handle) {
    ++g_free_calls;
    // A lost private pointer turns into a non-zero status here, while the call itself is counted
    // either way.
    return GetCoderPrivate(handle) ? 0 : 1;
}

// Frame n becomes the byte n followed by every host-order byte XORed with 0xFF.
int16_t test_code(KernelPrivate *handle) {
    // Each failure has its own code (9 no private data, 7 the requested failure, 8 no decoded
    // frame, 10 fragment not accepted), which tells the failing step apart in a debugger.
    if (!GetCoderPrivate(handle)) return 9;
    for (int n = 1; n <= handle->descriptor->image.frames; ++n) {
        if (n == g_fail_at_frame) return 7;
        FrameBuffer *frame = nullptr;
        if (GetDecodedFrame(handle, &frame, n) != 0) return 8;
        // The three extra bytes are two unused leading ones and one for the frame number. A
        // 12-byte frame gives a 15-byte buffer: the number at index 2 and the samples at 3 to 14.
        auto *buffer = static_cast<uint8_t *>(std::malloc(frame->length + 3));
        buffer[2] = uint8_t(n);
        // The samples start at frame->offset, not necessarily at the start of the frame's buffer.
        // XOR with 0xFF undoes itself, so no sample information is lost and each byte can be
        // checked exactly.
        for (uint32_t i = 0; i < frame->length; ++i) buffer[3 + i] = frame->buffer[frame->offset + i] ^ 0xFF;
        CodedFragment fragment{};
        fragment.frame_number = uint16_t(n);
        fragment.offset = 2;  // the data need not start at the buffer's start
        // The length counts the frame number and the samples but not the two skipped bytes, so a
        // 12-byte frame gives 13, while the capacity covers the whole allocation of 15.
        fragment.length = frame->length + 1;
        fragment.capacity = frame->length + 3;
        fragment.buffer = buffer;
        if (PutCodedFragment(handle, &fragment) != 0) return 10;
    }
    return 0;
}

void register_test_coder(AppData *app) {
    // Zero-initialising leaves the callbacks not set below null, so this entry offers coding and
    // no decoding.
    CodecDescriptor codec{};
    std::strcpy(codec.library, "test");
    std::strcpy(codec.kind, "coder");
    std::strcpy(codec.uid, kTestUid);
    codec.is_coder = 1;
    codec.initPrivate = test_init;
    codec.freePrivate = test_free;
    codec.process.code = test_code;
    ASSERT_EQ(RegisterCodec(app, &codec), 0);
}

// The length is that of the text alone, 41 for kTestUid, without terminator or pad byte. A failed
// ASSERT in a helper like this returns from the helper only; the calling test runs on with the
// failure recorded.
void set_transfer_syntax(AppData *app, DicomObject *object, const std::string &uid) {
    DicomElement e{};
    e.group = 0x0002;
    e.element = 0x0010;
    e.value = const_cast<char *>(uid.data());
    e.length = uint32_t(uid.size());
    ASSERT_EQ(DO_addElement(app, object, &e), 0);
}

std::string sample(const char *name) { return std::string(kPydicomTestFiles) + "/" + name; }

// Returns the status of the Python run, 0 meaning that the script accepted the manifest, and
// leaves its output in report for the failure message.
int check(const std::string &script, const std::string &manifest, std::string *report) {
    return run_python({tool_script(script), manifest}, report);
}

TEST(WriterEncapsulated, FragmentsAreKeptByteForByte) {
    App app;
    ScratchDir scratch;
    std::ofstream manifest(scratch.file("manifest.txt"));
    int count = 0;
    for (const std::string &input : sample_files()) {
        Object object;
        // Samples that cannot be imported or are not encapsulated are passed over without failing,
        // which is why the number actually written is checked after the loop.
        if (!object.import(app.get(), input) || object.io()->dataset_ts_read != TS_ENCAPSULATED) continue;
        ElementNode *pixel = velmor::find_child(object.object()->root, 0x7FE0, 0x0010);
        if (!velmor::pixel_descriptor(pixel)) continue;
        const std::string output = scratch.file(std::to_string(++count) + ".dcm");
        // Import has already set the write syntax to the one read, so this test changes neither
        // the code nor the UID and the fragments need no recoding.
        ASSERT_EQ(object.io()->dataset_ts_write, TS_ENCAPSULATED);
        ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0) << input;
        manifest << "same\t" << input << '\t' << output << '\n';
        // Once more from the fragment list alone, with an offset table rebuilt.
        velmor::pixel_descriptor(pixel)->length = VELMOR_UNDEFINED_LENGTH;
        const std::string rebuilt = scratch.file(std::to_string(count) + "_rebuilt.dcm");
        // The same object is written a second time after its descriptor was changed, so this also
        // shows that the first write left it usable.
        ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), rebuilt.c_str()), 0) << input;
        manifest << "same\t" << input << '\t' << rebuilt << '\n';
    }
    // Closing flushes the buffered lines; the script started below would otherwise read a manifest
    // that may be cut short.
    manifest.close();
    // Without this bound the test would pass with nothing checked if the sample directory were
    // empty or imports stopped working.
    ASSERT_GT(count, 20);
    std::string report;
    EXPECT_EQ(check("check_encapsulated.py", scratch.file("manifest.txt"), &report), 0) << report;
}

TEST(WriterEncapsulated, RegisteredCoderWritesValidEncapsulatedPixelData) {
    App app;
    register_test_coder(app.get());
    ScratchDir scratch;
    std::ofstream manifest(scratch.file("manifest.txt"));
    // Big-endian 32-bit multi-frame, little-endian 16-bit, 8-bit RGB.
    for (const char *name : {"rtdose_expb.dcm", "MR_small.dcm", "SC_rgb_small_odd.dcm"}) {
        if (!file_exists(sample(name))) continue;
        Object object;
        ASSERT_TRUE(object.import(app.get(), sample(name))) << name;
        // Both settings are needed: the UID names the coder, and the write code asks for
        // encapsulated output. The code alone, with a native UID left in place, is refused, as
        // CodeThreeWithoutCompressedSyntaxIsRefused shows.
        set_transfer_syntax(app.get(), object.object(), kTestUid);
        object.io()->dataset_ts_write = TS_ENCAPSULATED;
        g_init_calls = g_free_calls = 0;
        const std::string output = scratch.file(std::string(name) + ".coded.dcm");
        ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0) << name;
        EXPECT_EQ(g_init_calls, 1);
        EXPECT_EQ(g_free_calls, 1);
        manifest << "xorcode\t" << sample(name) << '\t' << output << '\t' << kTestUid << '\n';
    }
    manifest.close();
    std::string report;
    EXPECT_EQ(check("check_encapsulated.py", scratch.file("manifest.txt"), &report), 0) << report;
}

TEST(WriterEncapsulated, FailingCoderLeavesTheTargetAlone) {
    App app;
    register_test_coder(app.get());
    ScratchDir scratch;
    Object object;
    ASSERT_TRUE(object.import(app.get(), sample("rtdose_expb.dcm")));
    set_transfer_syntax(app.get(), object.object(), kTestUid);
    object.io()->dataset_ts_write = TS_ENCAPSULATED;
    const std::string target = scratch.file("kept.dcm");
    write_file(target, "previous contents");
    // Failing at frame 3 means that two fragments have already been handed over, so the writer has
    // to abandon work in progress and not merely decline to start.
    g_fail_at_frame = 3;
    EXPECT_NE(DO_copyObjectToFile(app.get(), object.io(), target.c_str()), 0);
    // Reset straight after the write, since the variable is shared by every test that uses this
    // coder.
    g_fail_at_frame = 0;
    EXPECT_EQ(read_file(target), "previous contents");
    // The scratch directory held only kept.dcm before the write, so a count of one proves that
    // nothing was added.
    std::vector<std::string> left;
    list_files(scratch.path(), &left);
    EXPECT_EQ(left.size(), 1u) << "a temporary file was left behind";
}

// Every frame coded as PNG and read back by PIL, then decoded by our PNG
// decoder into native pixel data equal to the input's.
TEST(WriterEncapsulated, PngRoundTrip) {
    App app;
    ScratchDir scratch;
    std::vector<std::string> inputs = {sample("MR_small.dcm"), sample("CT_small.dcm"),
                                       sample("SC_rgb_small_odd.dcm"), sample("MR_small_bigendian.dcm")};
    const std::string nm = sample_dir() + "/dicom/nm/NM-MONO2-16-13x-heart.dcm";
    if (file_exists(nm)) inputs.push_back(nm);
    // Non-default settings for some files, and values PNG does not accept
    // (they fall back to the defaults).
    PNGPrivate *settings = nullptr;
    // The settings belong to the codec library registered in this app, so changing them through
    // this pointer affects the writes that follow. The pointer stays null if no library is called
    // "png".
    for (int i = 0; i < app.get()->codec_library_count; ++i)
        if (std::string(app.get()->codec_libraries[i]->name) == "png")
            settings = static_cast<PNGPrivate *>(app.get()->codec_libraries[i]->library_private);
    ASSERT_NE(settings, nullptr);
    // The defaults have to be checked before the loop below overwrites them.
    EXPECT_EQ(settings->mode, 0);
    EXPECT_EQ(settings->filter_flags, 128);
    EXPECT_EQ(settings->reserved, 0);
    EXPECT_EQ(settings->compression_level, 4);
    EXPECT_EQ(settings->interlace, 0);

    std::ofstream png_manifest(scratch.file("png.txt"));
    std::ofstream native_manifest(scratch.file("native.txt"));
    int index = 0;
    for (const std::string &input : inputs) {
        if (!file_exists(input)) continue;
        ++index;
        // The first file gets interlace 1, level 9, filters 248; the second interlace 0 and level
        // 12, above zlib's highest level of 9; the third interlace 1 and filters 7. Since index
        // counts only files that exist, an absent sample shifts these combinations to the next
        // ones.
        settings->interlace = int16_t(index % 2);
        settings->compression_level = int16_t(index == 2 ? 12 : 9);
        settings->filter_flags = int16_t(index == 3 ? 7 : 248);
        Object object;
        ASSERT_TRUE(object.import(app.get(), input)) << input;
        set_transfer_syntax(app.get(), object.object(), UID_VELMOR_PNG);
        object.io()->dataset_ts_write = TS_ENCAPSULATED;
        const std::string coded = scratch.file(std::to_string(index) + ".png.dcm");
        ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), coded.c_str()), 0) << input;
        png_manifest << "png\t" << input << '\t' << coded << '\t' << UID_VELMOR_PNG << '\n';

        // A fresh object makes the second write start from the coded file; the first object still
        // refers to the native input and would prove nothing about decoding.
        Object reread;
        ASSERT_TRUE(reread.import(app.get(), coded)) << coded;
        // Asking for a native syntax while the pixels are PNG coded is what makes the writer
        // decode them.
        reread.io()->dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
        const std::string decoded = scratch.file(std::to_string(index) + ".native.dcm");
        ASSERT_EQ(DO_copyObjectToFile(app.get(), reread.io(), decoded.c_str()), 0) << coded;
        native_manifest << input << '\t' << decoded << "\t1\t1\n";
    }
    png_manifest.close();
    native_manifest.close();
    std::string report;
    EXPECT_EQ(check("check_encapsulated.py", scratch.file("png.txt"), &report), 0) << report;
    EXPECT_EQ(check("compare_roundtrip.py", scratch.file("native.txt"), &report), 0) << report;
}

TEST(WriterEncapsulated, CodeThreeWithoutCompressedSyntaxIsRefused) {
    App app;
    ScratchDir scratch;
    Object object;
    ASSERT_TRUE(object.import(app.get(), sample("MR_small.dcm")));
    object.io()->dataset_ts_write = TS_ENCAPSULATED;  // (0002,0010) still names a native syntax
    const std::string target = scratch.file("none.dcm");
    EXPECT_NE(DO_copyObjectToFile(app.get(), object.io(), target.c_str()), 0);
    // The refusal must come without creating the target, not even an empty file.
    EXPECT_FALSE(file_exists(target));
}

// The writer cannot deflate: an object without pixel data whose (0002,0010)
// names the deflated syntax is refused, not written plain under that label.
TEST(WriterEncapsulated, DeflatedSyntaxIsRefused) {
    App app;
    ScratchDir scratch;
    Object object;
    // This object is built from nothing, so it has no source file and no pixel data; the syntax
    // name is the only reason left for a refusal.
    ASSERT_EQ(DO_openObject(object.io()), 0);
    DicomElement name = text_element(0x0010, 0x0010, "Doe^John");
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &name), 0);
    DicomElement syntax = text_element(0x0002, 0x0010, "1.2.840.10008.1.2.1.99");
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &syntax), 0);
    object.io()->dataset_ts_write = TS_ENCAPSULATED;
    const std::string target = scratch.file("deflated.dcm");
    EXPECT_NE(DO_copyObjectToFile(app.get(), object.io(), target.c_str()), 0);
    EXPECT_FALSE(file_exists(target));
}

}  // namespace

namespace {

// Raw big-endian Interfile frames described under the interfile codec's UID
// become native pixel data with the right sample values.
TEST(WriterInterfile, RawBigEndianFramesBecomeNativePixelData) {
    App app;
    ScratchDir scratch;
    // Three frames of 2 x 3 16-bit samples, high byte first, after a 10-byte gap.
    std::string raw(10, '\xEE');
    // Each frame has its own thousand: n = 0 gives 1000, n = 6 gives 2006 and n = 17 gives 3017.
    // Swapped bytes, a wrong frame order or a wrong offset therefore all change the values read
    // back.
    for (int n = 0; n < 18; ++n) {
        const uint16_t value = uint16_t(1000 * (n / 6 + 1) + n);
        raw += char(value >> 8);
        raw += char(value & 0xFF);
    }
    const std::string image = scratch.file("study.img");
    write_file(image, raw);

    Object object;
    object.io()->meta_header = 1;
    ASSERT_EQ(DO_openObject(object.io()), 0);
    // Lengths are passed by hand in bytes, so text must be given its exact count (26 for the class
    // UID) and each 16-bit value 2.
    auto add = [&](uint16_t group, uint16_t element, const void *value, uint32_t length) {
        DicomElement e{};
        e.group = group;
        e.element = element;
        e.value = const_cast<void *>(value);
        e.length = length;
        ASSERT_EQ(DO_addElement(app.get(), object.object(), &e), 0);
    };
    const uint16_t rows = 2, columns = 3, bits = 16, high = 15, zero = 0, one = 1;
    add(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.20", 26);
    add(0x0008, 0x0018, "2.25.77", 7);
    add(0x0028, 0x0002, &one, 2);
    add(0x0028, 0x0004, "MONOCHROME2 ", 12);
    add(0x0028, 0x0008, "3 ", 2);
    add(0x0028, 0x0010, &rows, 2);
    add(0x0028, 0x0011, &columns, 2);
    add(0x0028, 0x0100, &bits, 2);
    add(0x0028, 0x0101, &bits, 2);
    add(0x0028, 0x0102, &high, 2);
    add(0x0028, 0x0103, &zero, 2);
    // The descriptor ends in a piece list of variable length, so it is laid out in a byte block
    // sized for three pieces. The zero fill covers the fields not set below.
    std::vector<uint8_t> block(PIXEL_DESCRIPTOR_SIZE(3), 0);
    auto *d = reinterpret_cast<PixelDataDescriptor *>(block.data());
    d->size = PIXEL_DESCRIPTOR_SIZE(3);
    d->image.rows = rows;
    d->image.columns = columns;
    d->image.bits_allocated = d->image.bits_stored = 16;
    d->image.high_bit = 15;
    d->image.frames = 3;
    // One frame is 2 x 3 samples of 2 bytes, which makes 12 bytes; three frames make the 36 given
    // as length, and offset 10 steps over the gap.
    d->frame_length = 12;
    d->file_name = const_cast<char *>(image.c_str());
    d->offset = 10;
    d->length = 36;
    // The samples are plain, yet they are marked as encapsulated so that the UID set next decides
    // how they are read, including their high-byte-first order.
    d->ts_code = TS_ENCAPSULATED;
    std::strcpy(d->ts_uid, UID_VELMOR_INTERFILE_RAW);
    d->pieces = 3;
    // Offsets count from the start of the file, gap included: frames 1, 2 and 3 start at 10, 22
    // and 34, and the last ends at 46, the size of the file.
    for (uint16_t n = 0; n < 3; ++n) d->piece[n] = {uint16_t(n + 1), 0, uint32_t(10 + 12 * n), 12};
    add(0x7FE0, 0x0010, d, d->size);

    // Codes 0 to 2 are the native syntaxes, all written from the one object. pydicom resolves the
    // byte order itself, so the same expected values serve for each.
    for (int code = 0; code <= 2; ++code) {
        object.io()->dataset_ts_write = code;
        const std::string path = scratch.file("study" + std::to_string(code) + ".dcm");
        ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), path.c_str()), 0) << code;
        const std::string script =
            "import pydicom,sys\n"
            "a=pydicom.dcmread(sys.argv[1]).pixel_array\n"
            "want=[1000*(n//6+1)+n for n in range(18)]\n"
            "assert a.shape==(3,2,3), a.shape\n"
            "assert [int(v) for v in a.ravel()]==want, a.ravel()\n";
        write_file(scratch.file("check.py"), script);
        std::string report;
        EXPECT_EQ(run_python({scratch.file("check.py"), path}, &report), 0)
            << report;
    }
}

}  // namespace
