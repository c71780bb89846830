// GIF pictures read back by independent decoders: netpbm's giftopnm and PIL
// decode every picture to its exact indices, and for noisy pictures (many
// clear codes) the LZW code stream equals the one netpbm's pamtogif writes
// with the same grey ramp as its colour map.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "gifwr.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using namespace velmor_testing;

// Writes generated grey pictures as GIF files and has other programs check them. The same fixed
// set serves all three tests: two decode the files and compare the pixels, the third compares the
// compressed codes with those of another encoder. All of it rests on a colour table in which index
// k is grey k, so that decoded greys and indices are the same numbers.
struct Picture {
    const char *name;
    uint32_t width, height;
    std::vector<uint8_t> pixels;
};

// The seed starts afresh on each call, so every test sees the same pictures. The sparse picture
// goes on from where the noise left the seed, so changing the order of these calls changes its
// pixels.
std::vector<Picture> pictures() {
    std::vector<Picture> list;
    // Fills row by row, passing column i % w and row i / w to the function.
    auto make = [&](const char *name, uint32_t w, uint32_t h, auto value) {
        Picture p{name, w, h, std::vector<uint8_t>(size_t(w) * h)};
        for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = value(i % w, i / w);
        list.push_back(std::move(p));
    };
    unsigned seed = 12345;
    auto noise = [&seed](size_t, size_t) {
        // Unsigned arithmetic wraps round by definition, so the sequence is the same wherever
        // unsigned has 32 bits.
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    make("one", 1, 1, [](size_t, size_t) { return uint8_t(77); });
    make("flat", 333, 17, [](size_t, size_t) { return uint8_t(200); });
    // The sum wraps at 256: column 255 in row 1 gives 0.
    make("ramp", 256, 64, [](size_t x, size_t y) { return uint8_t(x + y); });
    make("odd", 7, 1001, [](size_t x, size_t y) { return uint8_t(x * 31 + y * 7); });
    make("noise", 1024, 768, noise);
    make("sparse", 640, 480, [&seed](size_t, size_t) {
        seed = seed * 1103515245u + 12345u;
        // Five greys only, 0 to 240 in steps of 60, so strings repeat more often than in the
        // noise.
        return uint8_t((seed >> 16) % 5 * 60);
    });
    return list;
}

std::string pgm(const Picture &p) {
    return "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n" +
           std::string(p.pixels.begin(), p.pixels.end());
}

// Returns void because ASSERT needs it. A failed ASSERT leaves only this helper, and the calling
// test carries on.
void write_gif_file(const std::string &path, const Picture &p) {
    std::vector<uint8_t> ramp(256);
    std::iota(ramp.begin(), ramp.end(), 0);
    FILE *stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // The 0 after the pixels keeps the writer from freeing them, which matters because the vector
    // owns them.
    ASSERT_EQ(WriteGIF(stream, const_cast<uint8_t *>(p.pixels.data()), 0, int(p.width),
                       int(p.height), ramp.data(), ramp.data(), ramp.data(), 256, 1, nullptr),
              0);
    std::fclose(stream);
}

// The minimum code size and the image data of a GIF, sub-blocks joined.
struct CodeStream {
    // Stays -1 when no image block is found, so the comparison with 8 fails.
    int code_size = -1;
    std::string data;
};

// Walks the blocks up to the first image. Joining the sub-blocks leaves their lengths out of the
// comparison, so two encoders may divide the same codes differently.
CodeStream code_stream(const std::string &gif) {
    CodeStream stream;
    size_t i = 13;
    if (gif.size() < 13) return stream;
    // The top bit announces a global table of 2^(n+1) entries of three bytes. With n = 7 that is 3
    // << 8 = 768 bytes, and i moves from 13 to 781.
    if (uint8_t(gif[10]) & 0x80) i += 3u << ((uint8_t(gif[10]) & 7) + 1);
    while (i < gif.size() && uint8_t(gif[i]) == 0x21) {  // extensions
        // Passes the introducer and the label. The sub-blocks follow, each led by its length, up
        // to a zero byte.
        i += 2;
        while (i < gif.size() && gif[i] != 0) i += uint8_t(gif[i]) + 1u;
        ++i;
    }
    // Needs 11 bytes: the image descriptor of 10 and the code size after it.
    if (i + 11 > gif.size() || uint8_t(gif[i]) != 0x2C) return stream;
    i += 10;
    stream.code_size = uint8_t(gif[i++]);
    while (i < gif.size() && gif[i] != 0) {
        // append stops at the end of the file, so a truncated last block yields just the bytes
        // that are there.
        stream.data.append(gif, i + 1, uint8_t(gif[i]));
        i += uint8_t(gif[i]) + 1u;
    }
    return stream;
}

TEST(GifInterop, GiftopnmDecodesEveryPictureExactly) {
    VELMOR_SKIP_WITHOUT_PROGRAM("giftopnm");
    ScratchDir dir("sivrek_gif");
    ASSERT_TRUE(dir.ok());
    for (const Picture &p : pictures()) {
        write_gif_file(dir.file("p.gif"), p);
        const RunResult run = run_program("giftopnm", {dir.file("p.gif")});
        EXPECT_EQ(run.status, 0) << p.name << run.err;
        // Compared inside EXPECT_TRUE, so a failure prints the name and not up to 786432 pixel
        // bytes.
        EXPECT_TRUE(run.out == pgm(p)) << p.name;
    }
}

TEST(GifInterop, PilDecodesEveryPictureExactly) {
    ScratchDir dir("sivrek_gif");
    ASSERT_TRUE(dir.ok());
    // For a palette picture tobytes() gives indices, which equal the greys only if the table is
    // the ramp, so the script checks that first. A failed assert ends it with a non-zero status.
    const char *script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "if im.mode == 'P':\n"  // a grey table may also come back as 'L'
        "    pal = im.getpalette()[:768]\n"
        "    assert pal == [v for k in range(256) for v in (k, k, k)], 'palette'\n"
        "else:\n"
        "    assert im.mode == 'L', im.mode\n"
        "sys.stdout.write('%d %d\\n' % im.size)\n"
        "open(sys.argv[2], 'wb').write(im.tobytes())\n";
    for (const Picture &p : pictures()) {
        write_gif_file(dir.file("p.gif"), p);
        const RunResult run =
            run_program(python(), {"-c", script, dir.file("p.gif"), dir.file("p.raw")});
        // Must stop on failure: p.raw could still hold the previous picture.
        ASSERT_EQ(run.status, 0) << p.name << run.err;
        EXPECT_EQ(run.out, std::to_string(p.width) + " " + std::to_string(p.height) + "\n");
        EXPECT_TRUE(read_file(dir.file("p.raw")) == std::string(p.pixels.begin(), p.pixels.end()))
            << p.name;
    }
}

TEST(GifInterop, CodeStreamEqualsPamtogifWithTheGreyRamp) {
    VELMOR_SKIP_WITHOUT_PROGRAM("pamtogif");
    ScratchDir dir("sivrek_gif");
    ASSERT_TRUE(dir.ok());
    std::string ramp = "P5\n256 1\n255\n";
    // Each grey occurs once and in order, so that the map matches the writer's own table index for
    // index.
    for (int k = 0; k < 256; ++k) ramp += char(k);
    ASSERT_TRUE(write_file(dir.file("ramp.pgm"), ramp));
    for (const Picture &p : pictures()) {
        ASSERT_TRUE(write_file(dir.file("p.pgm"), pgm(p)));
        write_gif_file(dir.file("p.gif"), p);
        const RunResult run =
            run_program("pamtogif", {"-mapfile=" + dir.file("ramp.pgm"), dir.file("p.pgm")});
        ASSERT_EQ(run.status, 0) << p.name << run.err;
        const CodeStream ours = code_stream(read_file(dir.file("p.gif")));
        const CodeStream theirs = code_stream(run.out);
        EXPECT_EQ(ours.code_size, 8) << p.name;
        EXPECT_EQ(theirs.code_size, 8) << p.name;
        // Compares the lengths separately, so that a difference shows up as two numbers.
        EXPECT_EQ(ours.data.size(), theirs.data.size()) << p.name;
        EXPECT_TRUE(ours.data == theirs.data) << p.name;
    }
}

}  // namespace
