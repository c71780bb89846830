// The codec registry: copies of the registered records, lookups that ignore
// case with the latest registration winning, the AppData's public library
// array, library frees at done_AppData, and the handle's private records.
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// Two decoders with the same body, told apart by address. No test in this file runs them.
int16_t decoder_a(KernelPrivate *, FrameBuffer *) { return 0; }
int16_t decoder_b(KernelPrivate *, FrameBuffer *) { return 0; }
int16_t some_coder(KernelPrivate *) { return 0; }

int g_freed = 0;
// Matches the malloc(16) in the library test; the counter shows how often the registry calls it.
int16_t free_counted(void *record) {
    ++g_freed;
    std::free(record);
    return 0;
}

// is_coder stays 0 from the zeroed record, which marks a decoder. A null process is passed on as
// it is, which the refusal test uses.
CodecDescriptor decoder_for(const char *library, const char *uid, DecoderProcess process) {
    CodecDescriptor codec{};
    std::strcpy(codec.library, library);
    std::strcpy(codec.kind, "decoder");
    std::strcpy(codec.uid, uid);
    codec.process.decode = process;
    return codec;
}

// A one-frame native descriptor naming the given syntax.
std::vector<uint8_t> descriptor_block(const char *uid, int32_t code) {
    // The vector owns the bytes and callers cast its data to a descriptor, so it has to live while
    // that pointer is in use.
    std::vector<uint8_t> block(PIXEL_DESCRIPTOR_SIZE(0), 0);
    auto *d = reinterpret_cast<PixelDataDescriptor *>(block.data());
    d->size = PIXEL_DESCRIPTOR_SIZE(0);
    d->image.frames = 1;
    // 2 x 2 samples of 8 bits give the 4 bytes of frame_length below.
    d->image.rows = d->image.columns = 2;
    d->image.bits_allocated = 8;
    d->frame_length = 4;
    d->ts_code = code;
    std::strcpy(d->ts_uid, uid);
    return block;
}

TEST(KernelRegistry, LookupIgnoresCaseAndTheLatestRegistrationWins) {
    AppData app{};
    ASSERT_EQ(init_AppData(&app, "t", "1", nullptr), 0);
    CodecDescriptor first = decoder_for("one", "1.2.3.ABC", decoder_a);
    ASSERT_EQ(RegisterCodec(&app, &first), 0);
    std::memset(&first, 0x55, sizeof first);  // the registry holds its own copy
    // Differs from the first UID in case alone, so both records compete for the same lookup.
    CodecDescriptor second = decoder_for("two", "1.2.3.abc", decoder_b);
    ASSERT_EQ(RegisterCodec(&app, &second), 0);
    CodecDescriptor coder{};
    std::strcpy(coder.library, "three");
    std::strcpy(coder.kind, "coder");
    std::strcpy(coder.uid, "1.2.3.abc");
    coder.is_coder = 1;
    coder.process.code = some_coder;
    // Registered last under the same UID: a lookup that took the newest record without looking at
    // is_coder would return "three".
    ASSERT_EQ(RegisterCodec(&app, &coder), 0);

    std::vector<uint8_t> block = descriptor_block("1.2.3.Abc", TS_ENCAPSULATED);
    KernelPrivate *handle = nullptr;
    // A null IO object is enough here, as no pixel bytes are read.
    ASSERT_EQ(init_kernelprivate(&handle, &app, nullptr, reinterpret_cast<PixelDataDescriptor *>(block.data())), 0);
    ASSERT_NE(handle->codec, nullptr);
    EXPECT_STREQ(handle->codec->library, "two");  // the latest decoder, not the coder
    EXPECT_EQ(handle->codec->process.decode, decoder_b);
    done_kernelprivate(&handle);

    std::vector<uint8_t> unknown = descriptor_block("9.9.9", TS_ENCAPSULATED);
    // An unknown UID does not stop the handle from opening. The codec is null, and the failure
    // appears only when a frame is requested, which still has its 4 bytes of length.
    ASSERT_EQ(init_kernelprivate(&handle, &app, nullptr, reinterpret_cast<PixelDataDescriptor *>(unknown.data())), 0);
    EXPECT_EQ(handle->codec, nullptr);
    FrameBuffer *frame = nullptr;
    EXPECT_NE(GetDecodedFrame(handle, &frame, 1), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->length, 4u);
    done_kernelprivate(&handle);
    done_AppData(&app);
}

TEST(KernelRegistry, LibrariesMirrorTheAppDataAndAreFreedAtTheEnd) {
    AppData app{};
    ASSERT_EQ(init_AppData(&app, "t", "1", nullptr), 0);
    // Adds no entry to the public array, which is why the count below is 3 and "png" comes first.
    ASSERT_EQ(native_LibraryInit(&app, nullptr), 0);
    ASSERT_EQ(png_LibraryInit(&app, nullptr), 0);
    ASSERT_EQ(interfile_LibraryInit(&app, nullptr), 0);
    ASSERT_EQ(png_LibraryInit(&app, nullptr), 0);  // a second call adds no second "png"
    g_freed = 0;
    CodecLibraryDescriptor library{};
    std::strcpy(library.name, "Counted");
    // The AppData takes this record over and releases it through free_private, so the test must
    // not free it.
    library.library_private = std::malloc(16);
    library.free_private = free_counted;
    ASSERT_EQ(RegisterCodecLibrary(&app, &library), 0);
    ASSERT_EQ(app.codec_library_count, 3);
    EXPECT_STREQ(app.codec_libraries[0]->name, "png");
    EXPECT_STREQ(app.codec_libraries[1]->name, "interfile");
    EXPECT_STREQ(app.codec_libraries[2]->name, "Counted");
    // The values png_LibraryInit sets when it is called with a null second argument.
    auto *settings = static_cast<PNGPrivate *>(app.codec_libraries[0]->library_private);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->mode, 0);
    EXPECT_EQ(settings->filter_flags, 128);
    EXPECT_EQ(settings->reserved, 0);
    EXPECT_EQ(settings->compression_level, 4);
    EXPECT_EQ(settings->interlace, 0);

    // A handle of a codec of library "Counted" sees its private record.
    CodecDescriptor codec = decoder_for("counted", "1.2.840.99", decoder_a);
    // The codec says "counted" and the library "Counted", so finding the record below also proves
    // that library names are matched without regard to case.
    ASSERT_EQ(RegisterCodec(&app, &codec), 0);
    std::vector<uint8_t> block = descriptor_block("1.2.840.99", TS_ENCAPSULATED);
    KernelPrivate *handle = nullptr;
    ASSERT_EQ(init_kernelprivate(&handle, &app, nullptr, reinterpret_cast<PixelDataDescriptor *>(block.data())), 0);
    EXPECT_EQ(GetDecoderLibraryPrivate(handle), library.library_private);
    EXPECT_EQ(GetDecoderPrivate(handle), nullptr);
    // A local variable will do: only its address is compared, and the codec has no freePrivate
    // that would try to release it.
    int record = 0;
    EXPECT_EQ(SetDecoderPrivate(handle, &record), 0);
    EXPECT_EQ(GetDecoderPrivate(handle), &record);
    // The record set for the decoder does not show through the coder's call.
    EXPECT_EQ(GetCoderPrivate(handle), nullptr);
    done_kernelprivate(&handle);

    done_AppData(&app);
    // Exactly one call: closing the handle above must not free the library record, and
    // done_AppData must not free it twice.
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(app.codec_library_count, 0);
}

TEST(KernelRegistry, RefusedRecordsAndCalls) {
    AppData app{};
    ASSERT_EQ(init_AppData(&app, "t", "1", nullptr), 0);
    CodecDescriptor no_process = decoder_for("x", "1.2", nullptr);
    EXPECT_NE(RegisterCodec(&app, &no_process), 0);
    EXPECT_NE(RegisterCodec(&app, nullptr), 0);
    AppData never_initialised{};
    // A complete record, so the refusal can only come from the AppData that init_AppData never
    // saw.
    CodecDescriptor fine = decoder_for("x", "1.2", decoder_a);
    EXPECT_NE(RegisterCodec(&never_initialised, &fine), 0);

    // A descriptor whose pieces do not fit its size word opens no handle.
    std::vector<uint8_t> block = descriptor_block("1.2", TS_ENCAPSULATED);
    // The size word still describes a block without pieces, so two pieces would reach 24 bytes
    // past its end.
    reinterpret_cast<PixelDataDescriptor *>(block.data())->pieces = 2;
    // Starts as a non-null pointer that is no handle, so the null found afterwards must have been
    // stored by the failed call.
    KernelPrivate *handle = reinterpret_cast<KernelPrivate *>(&block);
    EXPECT_NE(init_kernelprivate(&handle, &app, nullptr, reinterpret_cast<PixelDataDescriptor *>(block.data())), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(done_kernelprivate(&handle), 0);

    // PutCodedFragment takes the buffer but refuses one that does not fit.
    std::vector<uint8_t> good = descriptor_block("1.2", TS_IMPLICIT_VR_LITTLE_ENDIAN);
    ASSERT_EQ(init_kernelprivate(&handle, &app, nullptr, reinterpret_cast<PixelDataDescriptor *>(good.data())), 0);
    CodedFragment fragment{};
    fragment.frame_number = 1;
    fragment.buffer = static_cast<uint8_t *>(std::malloc(8));
    fragment.capacity = 8;
    // Offset 4 plus length 8 ends at 12, past the capacity of 8.
    fragment.offset = 4;
    fragment.length = 8;
    EXPECT_NE(PutCodedFragment(handle, &fragment), 0);
    // The buffer is taken even when the fragment is refused, so the caller must not free it after
    // a failure.
    EXPECT_EQ(fragment.buffer, nullptr);
    // The old buffer is gone, so a new one is needed. Offset 4 plus length 4 now ends exactly at
    // 8, which leaves the frame number as the only reason for refusal.
    fragment.buffer = static_cast<uint8_t *>(std::malloc(8));
    fragment.frame_number = 2;  // the descriptor has one frame
    fragment.length = 4;
    EXPECT_NE(PutCodedFragment(handle, &fragment), 0);
    done_kernelprivate(&handle);
    done_AppData(&app);
}

TEST(Uids, AreValidUniqueAndShort) {
    AppData app{};
    ASSERT_EQ(init_AppData(&app, "t", "1", nullptr), 0);
    UidStamp stamp{};
    // One stamp serves all 900 calls, so uniqueness cannot come from a fresh stamp.
    ASSERT_EQ(gen_stamp(&app, nullptr, &stamp), 0);
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
        // The three kinds share one set, so a UID may not repeat across kinds either.
        for (int kind : {1, 3, 7}) {
            char uid[65];
            // Leaves no zero byte in the buffer, so the end of the text has to be written by
            // genUID.
            std::memset(uid, 'x', sizeof uid);
            ASSERT_EQ(genUID(&app, nullptr, kind, uid, &stamp), 0);
            const std::string text(uid);
            // DICOM limits a UID to 64 characters; the 65th byte of the buffer is for the
            // terminating null.
            ASSERT_LE(text.size(), 64u);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The prefix has 5 characters, hence the substr below.
            ASSERT_EQ(text.rfind("2.25.", 0), 0u) << text;
            const std::string number = text.substr(5);
            ASSERT_FALSE(number.empty());
            ASSERT_TRUE(number == "0" || number[0] != '0') << text;  // no leading zero
            ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << text;
            EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
        }
    }
    done_AppData(&app);
}

}  // namespace
