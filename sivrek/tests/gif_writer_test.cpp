// The GIF writer byte by byte: header blocks, colour tables, the comment
// extension and the LZW code stream of small pictures worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "gifwr.h"

namespace {

class VectorSink : public gifwr::ByteSink {
public:
    bool write(const uint8_t *bytes, size_t length) override {
        if (fail) return false;
        data.insert(data.end(), bytes, bytes + length);
        return true;
    }
    std::vector<uint8_t> data;
    bool fail = false;
};

struct Colours {
    std::vector<uint8_t> red, green, blue;
};

Colours grey_ramp() {
    Colours c;
    c.red.resize(256);
    std::iota(c.red.begin(), c.red.end(), 0);
    c.green = c.blue = c.red;
    return c;
}

std::vector<uint8_t> encode(const std::vector<uint8_t> &pixels, uint32_t width, uint32_t height,
                            const Colours &colours, int style = 1, const char *comment = nullptr) {
    VectorSink sink;
    gifwr::GifPicture picture;
    picture.pixels = pixels.data();
    picture.width = width;
    picture.height = height;
    picture.red = colours.red.data();
    picture.green = colours.green.data();
    picture.blue = colours.blue.data();
    picture.colours = int(colours.red.size());
    picture.colour_style = style;
    picture.comment = comment;
    EXPECT_EQ(gifwr::write_gif(sink, picture), 0);
    return sink.data;
}

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    return std::vector<uint8_t>(list.begin(), list.end());
}

std::vector<uint8_t> slice(const std::vector<uint8_t> &data, size_t from, size_t count) {
    return std::vector<uint8_t>(data.begin() + long(from), data.begin() + long(from + count));
}

// The header, the logical screen descriptor of a 1 x 1 picture and the table.
TEST(GifWriter, OnePixelOfGrey77WithTheGreyRamp) {
    const std::vector<uint8_t> gif = encode({77}, 1, 1, grey_ramp());
    ASSERT_EQ(gif.size(), 799u);
    EXPECT_EQ(slice(gif, 0, 13), bytes({'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0xF7, 0, 0}));
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(slice(gif, 13 + 3 * size_t(k), 3), bytes({k, k, k})) << k;
    // Clear 256, the pixel 77 and end 257, 9 bits each, in one packet of 4 bytes.
    EXPECT_EQ(slice(gif, 781, 18), bytes({0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8, 4, 0, 0x9b, 4, 4,
                                          0, 0x3b}));
}

// Colour count, table size and initial code size; equal colours share an entry.
TEST(GifWriter, ColourTablesFromTheDistinctColours) {
    struct Case {
        Colours colours;
        int flag_bits;       // the low 3 bits of the screen flags: table size 2^(n+1)
        int code_size;
        std::vector<uint8_t> table;
    };
    const std::vector<Case> cases = {
        {{{0, 255}, {0, 255}, {0, 255}}, 0, 2, {0, 0, 0, 255, 255, 255}},
        {{{10, 20, 30}, {10, 20, 30}, {10, 20, 30}}, 1, 2, {10, 10, 10, 20, 20, 20, 30, 30, 30, 0, 0, 0}},
        {{{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}, 1, 2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        // Five inputs, three distinct colours: four entries.
        {{{9, 9, 5, 9, 7}, {9, 9, 5, 9, 7}, {9, 9, 5, 9, 7}}, 1, 2, {9, 9, 9, 5, 5, 5, 7, 7, 7, 0, 0, 0}},
        // Colour style 1 writes (11 r + 16 g + 5 b) >> 5 three times.
        {{{255, 0}, {0, 255}, {0, 0}}, 0, 2, {87, 87, 87, 127, 127, 127}},
        {{std::vector<uint8_t>(5, 1), std::vector<uint8_t>(5, 1), {1, 2, 3, 4, 5}}, 2, 3,
         {}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case &c = cases[n];
        const std::vector<uint8_t> gif = encode({0}, 1, 1, c.colours);
        EXPECT_EQ(gif[10], 0xF0 | c.flag_bits) << n;
        const size_t table_size = 3u << (c.flag_bits + 1);
        if (!c.table.empty()) {
            EXPECT_EQ(slice(gif, 13, table_size), c.table) << n;
        }
        EXPECT_EQ(gif[13 + table_size + 10], c.code_size) << n;
    }
}

TEST(GifWriter, EqualColoursWriteTheSameIndex) {
    // Inputs 0 and 2 are the same colour: pixels 0,2 write index 0 twice, 1 index 1.
    const Colours colours{{50, 60, 50}, {50, 60, 50}, {50, 60, 50}};
    const std::vector<uint8_t> a = encode({0, 1, 2, 0}, 4, 1, colours);
    const std::vector<uint8_t> b = encode({0, 1, 0, 0}, 4, 1, colours);
    EXPECT_EQ(a, b);
    // Two colours: clear 4, 0, 1, 0 in 3 bits; the third string takes code 7,
    // so the last 0 and the end 5 go out in 4 bits.
    EXPECT_EQ(slice(a, a.size() - 6, 6), bytes({3, 0x44, 0x00, 0x05, 0, 0x3b}));
}

TEST(GifWriter, CommentMakesGif89aWithSubBlocks) {
    const std::string comment(300, 'c');
    const std::vector<uint8_t> gif = encode({1}, 1, 1, {{0, 255}, {0, 255}, {0, 255}}, 1,
                                            comment.c_str());
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    const size_t extension = 13 + 6;
    EXPECT_EQ(slice(gif, extension, 3), bytes({0x21, 0xFE, 255}));
    EXPECT_EQ(gif[extension + 3 + 255], 45);
    EXPECT_EQ(gif[extension + 3 + 255 + 1 + 45], 0);
    EXPECT_EQ(gif[extension + 3 + 255 + 1 + 45 + 1], 0x2C);
    // An empty comment is no comment.
    const std::vector<uint8_t> plain = encode({1}, 1, 1, {{0, 255}, {0, 255}, {0, 255}}, 1, "");
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 6), "GIF87a");
}

// Reads the 9..12-bit codes of the image data back, as a GIF decoder would
// size them, to check the clear after code 4095.
std::vector<int> codes_of(const std::vector<uint8_t> &gif, int code_size) {
    const size_t table = 3u << ((gif[10] & 7) + 1);
    size_t i = 13 + table + 11;
    std::vector<uint8_t> data;
    for (; gif.at(i) != 0; i += gif[i] + 1u) {
        EXPECT_LE(gif[i], 254);
        data.insert(data.end(), gif.begin() + long(i) + 1, gif.begin() + long(i) + 1 + gif[i]);
    }
    std::vector<int> codes;
    const int clear = 1 << code_size;
    int width = code_size + 1, next = clear + 2;
    size_t bit = 0;
    while (bit + size_t(width) <= data.size() * 8) {
        int code = 0;
        for (int k = 0; k < width; ++k, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        codes.push_back(code);
        if (code == clear + 1) break;
        if (code == clear) {
            width = code_size + 1;
            next = clear + 2;
            continue;
        }
        if (codes.size() > 1 && codes[codes.size() - 2] != clear) ++next;
        if (next == (1 << width) && width < 12) ++width;
    }
    return codes;
}

TEST(GifWriter, ClearCodeAfterTheTableFills) {
    // Noise never repeats a string for long: the table fills and is cleared.
    std::vector<uint8_t> pixels(200 * 100);
    unsigned seed = 1;
    for (uint8_t &p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t(seed >> 16);
    }
    const std::vector<int> codes = codes_of(encode(pixels, 200, 100, grey_ramp()), 8);
    ASSERT_GT(codes.size(), 5000u);
    EXPECT_EQ(codes.front(), 256);
    EXPECT_EQ(codes.back(), 257);
    // After a clear, 3838 codes each add a string (258 to 4095); the code
    // after them finds the table full and is followed by the next clear.
    std::vector<size_t> clears;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == 256) clears.push_back(i);
    ASSERT_GE(clears.size(), 3u);
    EXPECT_EQ(clears[1] - clears[0], 3840u);
    EXPECT_EQ(clears[2] - clears[1], 3840u);
}

TEST(GifWriter, RefusesWhatAGifCannotHold) {
    std::vector<uint8_t> pixel(1, 0);
    std::vector<uint8_t> many(257, 0);
    struct Case {
        uint32_t width, height;
        int colours;
    };
    for (const Case &c : {Case{0, 1, 2}, Case{1, 0, 2}, Case{65536, 1, 2}, Case{1, 65536, 2},
                          Case{1, 1, 257}, Case{1, 1, 0}}) {
        VectorSink sink;
        gifwr::GifPicture picture;
        picture.pixels = pixel.data();
        picture.width = c.width;
        picture.height = c.height;
        picture.red = picture.green = picture.blue = many.data();
        picture.colours = c.colours;
        EXPECT_EQ(gifwr::write_gif(sink, picture), 1) << c.width << "x" << c.height;
        EXPECT_TRUE(sink.data.empty());
        EXPECT_STRNE(gifwr::error_text(), "");
    }
}

TEST(GifWriter, StreamInterface) {
    const Colours ramp = grey_ramp();
    uint8_t pixel = 77;
    EXPECT_EQ(WriteGIF(nullptr, &pixel, 0, 1, 1, ramp.red.data(), ramp.green.data(),
                       ramp.blue.data(), 256, 1, nullptr),
              1);
    EXPECT_STREQ(gifwr::error_text(), "WriteGIF: file not open for writing");

    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    auto *owned = static_cast<uint8_t *>(std::malloc(1));
    *owned = 77;
    EXPECT_EQ(WriteGIF(stream, owned, 1, 1, 1, ramp.red.data(), ramp.green.data(),
                       ramp.blue.data(), 256, 1, nullptr),
              0);  // frees `owned`: the sanitizer build would see a leak otherwise
    std::fclose(stream);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), encode({77}, 1, 1, ramp));
    std::free(buffer);

    // A stream that cannot be written: the writer goes on and reports it.
    FILE *read_only = std::fopen("/dev/null", "r");
    ASSERT_NE(read_only, nullptr);
    EXPECT_EQ(WriteGIF(read_only, &pixel, 0, 1, 1, ramp.red.data(), ramp.green.data(),
                       ramp.blue.data(), 256, 1, nullptr),
              -1);
    EXPECT_STREQ(gifwr::error_text(), "unable to write GIF file");
    std::fclose(read_only);

    VectorSink failing;
    failing.fail = true;
    gifwr::GifPicture picture;
    picture.pixels = &pixel;
    picture.width = picture.height = 1;
    picture.red = ramp.red.data();
    picture.green = ramp.green.data();
    picture.blue = ramp.blue.data();
    picture.colours = 256;
    EXPECT_EQ(gifwr::write_gif(failing, picture), -1);
}

}  // namespace
