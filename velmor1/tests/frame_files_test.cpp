// Coded frame files, PGM frame files and PGM streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor1.h"

using velmor_testing::read_file;
using velmor_testing::ScratchDir;
using velmor_testing::write_file;

namespace {

// Checks how frames pass between memory and files in three forms: bare coded bytes, PGM files
// holding one frame, and PGM streams copied between open FILE handles. An ImageDescription gives
// the shape and sample depth, while a FrameBuffer merely points into a vector owned by the test,
// so that vector must outlive it and must not be resized. File contents are compared byte by byte
// besides the round trips, because an error shared by saving and loading would cancel out in a
// round trip. Failures are told apart by negative result codes.
ImageDescription image_of(uint16_t rows, uint16_t columns, uint16_t bits_allocated) {
    ImageDescription image{};
    image.rows = rows;
    image.columns = columns;
    image.bits_allocated = bits_allocated;
    // All allocated bits count as stored here; a test that wants 12 bits in a 16-bit sample lowers
    // bits_stored afterwards.
    image.bits_stored = bits_allocated;
    image.high_bit = uint16_t(bits_allocated - 1);
    image.frames = 1;
    return image;
}

// The length runs from the offset to the end of the vector: 7 bytes with offset 1 give 6. The
// offset must not exceed the vector's size, or the unsigned subtraction wraps.
FrameBuffer frame_of(std::vector<uint8_t> &bytes, uint32_t offset = 0) {
    FrameBuffer frame{};
    frame.frame_number = 1;
    frame.buffer = bytes.data();
    frame.offset = offset;
    frame.length = uint32_t(bytes.size()) - offset;
    return frame;
}

std::vector<uint8_t> samples16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());  // host order, as frames are
    return bytes;
}

TEST(PgmFrame, EightBitFileLayout) {
    ScratchDir dir;
    std::vector<uint8_t> bytes = {0xEE, 1, 2, 3, 4, 5, 6};  // one byte before the frame
    const ImageDescription image = image_of(2, 3, 8);
    // Offset 1 skips the 0xEE, leaving exactly the 2 * 3 bytes of the image. If the offset were
    // ignored, 0xEE would show up as the first sample.
    const FrameBuffer frame = frame_of(bytes, 1);
    ASSERT_EQ(saveFrameInPGM(&image, &frame, dir.file("f.pgm").c_str(), nullptr, 0), 0);
    const std::string expected = std::string("P5\n2 3\n255\n") + "\x01\x02\x03\x04\x05\x06";
    EXPECT_EQ(read_file(dir.file("f.pgm")), expected);
}

TEST(PgmFrame, SixteenBitSamplesLeastSignificantByteFirst) {
    ScratchDir dir;
    std::vector<uint8_t> bytes = samples16({0x0102, 0x0FFF});
    ImageDescription image = image_of(1, 2, 16);
    // The header's maximum follows the allocated bits and not the stored ones, so the file says
    // 65535 and not 4095.
    image.bits_stored = 12;
    const FrameBuffer frame = frame_of(bytes);
    ASSERT_EQ(saveFrameInPGM(&image, &frame, dir.file("f.pgm").c_str(), nullptr, 0), 0);
    EXPECT_EQ(read_file(dir.file("f.pgm")), std::string("P5\n1 2\n65535\n\x02\x01\xFF\x0F", 17));
}

TEST(PgmFrame, RoundTripsEightAndSixteenBitFrames) {
    ScratchDir dir;
    for (const uint16_t bits : {8, 16}) {
        const ImageDescription image = image_of(3, 5, bits);
        std::vector<uint8_t> original(3 * 5 * (bits / 8));
        // The factor 37 is odd, so the values do not repeat within 256 bytes and a swapped or
        // shifted byte shows. None of the values used here is 0, so a byte that loading left out
        // would differ as well.
        for (size_t i = 0; i < original.size(); ++i) original[i] = uint8_t(i * 37 + 11);
        const FrameBuffer source = frame_of(original);
        const std::string path = dir.file("round.pgm");
        ASSERT_EQ(saveFrameInPGM(&image, &source, path.c_str(), nullptr, 0), 0);
        EXPECT_EQ(read_file(path).substr(0, 5), "P5\n3 ");  // rows first

        std::vector<uint8_t> loaded(original.size(), 0);
        FrameBuffer target = frame_of(loaded);
        ASSERT_EQ(loadFrameFromPGMFile(&image, &target, path.c_str()), 0) << bits;
        EXPECT_EQ(loaded, original) << bits;
    }
}

TEST(PgmFrame, RefusesFramesWithoutAPgmForm) {
    ScratchDir dir;
    std::vector<uint8_t> bytes(64, 7);
    struct Case {
        ImageDescription image;
        uint32_t length;
    };
    // Depths 12, 1 and 32 are refused whatever the length. The last two cases are one byte short:
    // 2 * 3 * 1 needs 6 and gets 5, and 4 * 4 * 2 needs 32 and gets 31.
    for (const Case &c : {Case{image_of(2, 2, 12), 8}, Case{image_of(2, 2, 1), 8},
                          Case{image_of(2, 2, 32), 16}, Case{image_of(2, 3, 8), 5},
                          Case{image_of(4, 4, 16), 31}}) {
        FrameBuffer frame = frame_of(bytes);
        // The buffer really holds 64 bytes, so it is the stated length alone that makes a frame
        // too short.
        frame.length = c.length;
        const std::string path = dir.file("refused.pgm");
        EXPECT_LT(saveFrameInPGM(&c.image, &frame, path.c_str(), nullptr, 0), 0)
            << c.image.bits_allocated << " bits, length " << c.length;
        // The checks have to come before the file is created, so that a refusal leaves no empty or
        // partial file behind.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    const ImageDescription image = image_of(1, 1, 8);
    FrameBuffer frame = frame_of(bytes);
    // The frame is valid here, and its 64 bytes are more than the single byte needed, so the -2
    // comes from the path alone.
    EXPECT_EQ(saveFrameInPGM(&image, &frame, "/nonexistent/dir/f.pgm", nullptr, 0), -2);
}

// The rows, columns and depth describe the image the caller expects, not what the file's header
// says; several cases make the two disagree.
struct ReadCase {
    const char *name;
    std::string file;
    uint16_t rows, columns, bits_allocated;
    int32_t result;
    std::vector<uint8_t> frame;  // expected bytes on success
};

class PgmRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PgmRead, ChecksHeaderAndReadsSamples) {
    const ReadCase &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("in.pgm"), c.file);
    const ImageDescription image = image_of(c.rows, c.columns, c.bits_allocated);
    // Rounds the depth up to whole bytes: 8 bits give 7 / 8 + 1 = 1 and 12 bits give 11 / 8 + 1 =
    // 2. A depth of 0 would wrap, and no case uses it.
    const size_t bytes_per_sample = (c.bits_allocated - 1u) / 8u + 1u;
    // No expected frame contains 0xAA, so a sample that was not written would be noticed.
    std::vector<uint8_t> bytes(size_t(c.rows) * c.columns * bytes_per_sample, 0xAA);
    FrameBuffer frame = frame_of(bytes);
    EXPECT_EQ(loadFrameFromPGMFile(&image, &frame, dir.file("in.pgm").c_str()), c.result);
    // After a failure the contents of the buffer are left open, since some samples may have been
    // read already.
    if (c.result == 0) {
        EXPECT_EQ(bytes, c.frame);
    }
}

std::vector<uint8_t> host16(std::initializer_list<uint16_t> values) { return samples16(values); }

// A wrong magic, a header that ends early or an empty maximum gives -3. Dimensions that are
// unreadable or differ from the image give -4, and so do too few samples. A maximum above 255
// means two bytes per sample, least significant first, so 02 01 is 0x0102; a one-byte frame
// refuses such samples with -5.
INSTANTIATE_TEST_SUITE_P(
    Cases, PgmRead,
    ::testing::Values(
        ReadCase{"Plain", std::string("P5\n2 1\n255\n\x05\x06"), 2, 1, 8, 0, {5, 6}},
        ReadCase{"Comment", std::string("P5\n# made by x\n2 1\n255\n\x05\x06"), 2, 1, 8, 0, {5, 6}},
        ReadCase{"SwappedDimensions", std::string("P5\n5 3\n255\n") + std::string(15, 'x'), 3, 5,
                 8, -4, {}},
        ReadCase{"TooFewSamples", std::string("P5\n2 2\n255\n\x01\x02\x03"), 2, 2, 8, -4, {}},
        ReadCase{"NotP5", std::string("P2\n1 1\n255\n1\n"), 1, 1, 8, -3, {}},
        ReadCase{"EndsInHeader", std::string("P5\n1 1\n"), 1, 1, 8, -3, {}},
        ReadCase{"NoDimensions", std::string("P5\nxx\n255\n\x01"), 1, 1, 8, -4, {}},
        ReadCase{"NoMaximum", std::string("P5\n1 1\n\n\x01"), 1, 1, 8, -3, {}},
        ReadCase{"DeepIntoEightBits", std::string("P5\n1 1\n4095\n\x01\x02"), 1, 1, 8, -5, {}},
        ReadCase{"DeepInto12Bits", std::string("P5\n1 2\n4095\n\x02\x01\xFF\x0F"), 1, 2, 12, 0,
                 host16({0x0102, 0x0FFF})},
        // One-byte samples into a 16-bit frame: each byte is one sample.
        ReadCase{"WidenedInto16Bits", std::string("P5\n1 3\n255\n\x01\x80\xFF"), 1, 3, 16, 0,
                 host16({0x01, 0x80, 0xFF})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PgmRead, MissingFileAndShortFrame) {
    const ImageDescription image = image_of(2, 2, 8);
    std::vector<uint8_t> bytes(4);
    FrameBuffer frame = frame_of(bytes);
    EXPECT_EQ(loadFrameFromPGMFile(&image, &frame, "/nonexistent/in.pgm"), -2);
    ScratchDir dir;
    write_file(dir.file("in.pgm"), std::string("P5\n2 2\n255\n\x01\x02\x03\x04"));
    frame.length = 3;  // a frame that cannot hold the samples is never overrun
    EXPECT_LT(loadFrameFromPGMFile(&image, &frame, dir.file("in.pgm").c_str()), 0);
}

TEST(PgmStreams, CopyRowsWithOptionalSwap) {
    ScratchDir dir;
    const std::string raw = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);  // 2 rows of 2
    write_file(dir.file("in.raw"), raw);
    // Working space for one row: two samples of two bytes each.
    std::vector<uint8_t> row(4);
    // Swapping exchanges the two bytes of each sample, so 01 02 becomes 02 01. Loading with the
    // same setting exchanges them again, which is why both passes end at the raw input.
    for (const int32_t swap : {0, 1}) {
        std::FILE *in = std::fopen(dir.file("in.raw").c_str(), "rb");
        std::FILE *out = std::fopen(dir.file("out.pgm").c_str(), "wb");
        ASSERT_EQ(savePGM(in, out, 2, swap, 2, 2, row.data()), 0);
        // Closing flushes the buffered output; without it the comparison below could read an
        // incomplete file.
        std::fclose(in);
        std::fclose(out);
        const std::string samples =
            swap ? std::string("\x02\x01\x04\x03\x06\x05\x08\x07", 8) : raw;
        EXPECT_EQ(read_file(dir.file("out.pgm")), "P5\n2 2\n65535\n" + samples);

        in = std::fopen(dir.file("out.pgm").c_str(), "rb");
        out = std::fopen(dir.file("back.raw").c_str(), "wb");
        ASSERT_EQ(loadPGM(in, out, 2, swap, 2, 2, row.data()), 0);
        std::fclose(in);
        std::fclose(out);
        EXPECT_EQ(read_file(dir.file("back.raw")), raw);
    }

    std::FILE *in = std::fopen(dir.file("in.raw").c_str(), "rb");
    std::FILE *out = std::fopen(dir.file("out.pgm").c_str(), "wb");
    EXPECT_EQ(savePGM(nullptr, out, 1, 0, 1, 1, row.data()), -1);
    EXPECT_EQ(savePGM(in, out, 1, 0, 1, 1, nullptr), -2);
    EXPECT_EQ(savePGM(in, out, 2, 0, 3, 2, row.data()), -4);  // 12 bytes wanted, 8 there
    std::fclose(in);
    std::fclose(out);

    // The maximum 65535 calls for two bytes per sample while the caller asks for one, so loading
    // has to refuse with -5 and not split a sample into two.
    write_file(dir.file("deep.pgm"), std::string("P5\n1 1\n65535\n\x01\x02", 15));
    in = std::fopen(dir.file("deep.pgm").c_str(), "rb");
    out = std::fopen(dir.file("back.raw").c_str(), "wb");
    EXPECT_EQ(loadPGM(in, out, 1, 0, 1, 1, row.data()), -5);
    std::fclose(in);
    std::fclose(out);
}

TEST(CodedFrames, SaveAndLoadBack) {
    ScratchDir dir;
    std::vector<uint8_t> coded = {9, 8, 7, 6, 5};
    FrameBuffer frame = frame_of(coded);
    ASSERT_EQ(saveCodedFrameInFile(&frame, dir.file("frame.bin").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("frame.bin")), std::string("\x09\x08\x07\x06\x05", 5));
    EXPECT_EQ(get_file_length(dir.file("frame.bin").c_str()), 5);

    CodedFragment fragment{};
    // A leftover offset must be reset by loading, or a reader would start 77 bytes into a buffer
    // that holds five.
    fragment.offset = 77;
    ASSERT_EQ(loadCodedFragmentFromFile(nullptr, dir.file("frame.bin").c_str(), &fragment), 0);
    ASSERT_NE(fragment.buffer, nullptr);
    EXPECT_EQ(fragment.length, 5u);
    EXPECT_EQ(fragment.capacity, 5u);
    EXPECT_EQ(fragment.offset, 0u);
    EXPECT_EQ(std::memcmp(fragment.buffer, coded.data(), 5), 0);
    // Loading allocates the buffer and hands it to the caller, who releases it with free.
    std::free(fragment.buffer);

    EXPECT_EQ(saveCodedFrameInFile(&frame, "/nonexistent/dir/frame.bin"), -2);
}

TEST(CodedFrames, EmptyAndMissingFiles) {
    ScratchDir dir;
    write_file(dir.file("empty.bin"), "");
    CodedFragment fragment{};
    uint8_t stale = 0;
    // The fragment points at a local variable, so loading must drop the old pointer without
    // freeing it. After the failure the buffer is null and the capacity 0, and nothing stale is
    // left to use.
    fragment.buffer = &stale;
    fragment.capacity = 10;
    EXPECT_EQ(loadCodedFragmentFromFile(nullptr, dir.file("empty.bin").c_str(), &fragment), -3);
    EXPECT_EQ(fragment.buffer, nullptr);
    EXPECT_EQ(fragment.capacity, 0u);
    EXPECT_EQ(loadCodedFragmentFromFile(nullptr, dir.file("missing.bin").c_str(), &fragment), -1);
    // A missing file is -1 and an empty one is 0, so callers can tell them apart from the length
    // alone.
    EXPECT_EQ(get_file_length(dir.file("missing.bin").c_str()), -1);
    EXPECT_EQ(get_file_length(dir.file("empty.bin").c_str()), 0);
}

TEST(CodedFrames, PathsThatAreNoRegularFiles) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    // Opening a pipe for reading normally blocks until a writer appears. The file type has to be
    // checked before such an open, or this test would hang and not fail.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    for (const std::string name : {"sub", "pipe"}) {
        CodedFragment fragment{};
        EXPECT_EQ(get_file_length(dir.file(name).c_str()), -1) << name;
        EXPECT_EQ(loadCodedFragmentFromFile(nullptr, dir.file(name).c_str(), &fragment), -1) << name;
        EXPECT_EQ(fragment.buffer, nullptr) << name;
    }
}

}  // namespace
