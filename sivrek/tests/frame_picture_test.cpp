// The picture of a frame in memory: sizes, stepping, the window choice, the
// mapping's edge cases and the frames that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame_picture.h"
#include "options.h"

namespace {

using namespace sivrek;

ImageAttributes grey16(uint16_t rows, uint16_t columns, uint16_t bits_stored = 12) {
    ImageAttributes a;
    a.rows = rows;
    a.columns = columns;
    a.bits_allocated = 16;
    a.bits_stored = bits_stored;
    a.high_bit = uint16_t(bits_stored - 1);
    a.photometric = "MONOCHROME2";
    return a;
}

// Applies the switches in list order to default options, so a later switch can override an earlier
// one, which several tests depend on.
PictureOptions options_of(std::initializer_list<std::pair<int, const char *>> switches) {
    PictureOptions o;
    for (const auto &[letter, argument] : switches) apply_option(o, letter, argument);
    return o;
}

// Copies the values in the byte order of the host, two bytes each. Frames of 8-bit samples are
// written as plain bytes instead.
std::vector<uint8_t> words(const std::vector<uint16_t> &values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A refusal fails the test but does not stop it. The text behind the reason is read only on
// failure, that is, when there is one.
Picture picture_of(const ImageAttributes &a, const PictureOptions &o, const std::vector<uint8_t> &frame) {
    Picture picture;
    const auto reason = make_picture(a, o, frame.data(), frame.size(), picture);
    EXPECT_FALSE(reason) << *reason;
    return picture;
}

TEST(Stepping, EverySecondSampleAndRepeats) {
    // The step is 512 / 256 = 2 samples per pixel. The reverse case steps by 0.5, giving 0, 0, 1,
    // 1 and so on.
    const std::vector<uint32_t> half = stepping_positions(512, 256);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(half[i], 2 * i);
    const std::vector<uint32_t> twice = stepping_positions(256, 512);
    for (uint32_t i = 0; i < 512; ++i) EXPECT_EQ(twice[i], i / 2);
}

TEST(Stepping, EnlargedPicturesStayInsideTheFrame) {
    // The float fractions of these steps add up to a whole sample too many
    // before the last column or row: the position is held at the last one.
    for (const auto &[samples, picture] : {std::pair<uint32_t, uint32_t>{3, 30001}, {1, 17020}}) {
        const std::vector<uint32_t> positions = stepping_positions(samples, picture);
        // Must stop here on a wrong size, since back() needs at least one element.
        ASSERT_EQ(positions.size(), picture);
        // The last sample must also be reached, not just never passed. With a single sample this
        // means position 0 throughout.
        EXPECT_EQ(positions.back(), samples - 1) << samples << " -> " << picture;
        for (uint32_t p : positions) ASSERT_LT(p, samples);
    }
}

TEST(PictureSize, FromTheOptions) {
    // The order turns round between input and result: rows and columns come first, then width and
    // height. So 100, 40 is a picture 40 wide and 100 high.
    struct Case {
        uint16_t rows, columns;
        // Only a view of an array that lives as long as the table, because the cases are
        // initialised in place. A copied Case must not outlive the table.
        std::initializer_list<std::pair<int, const char *>> switches;
        uint32_t width, height;
    };
    // A size or interval for one direction sets the other in proportion, and fractions round up.
    // 512 / 3 = 170.67 gives 171, and 33 of 100 rows makes 40 x 33 / 100 = 13.2, so 14 columns. An
    // interval of 9 on 4 columns is held at 4: one column, and 10 / 4 = 2.5, so 3 rows.
    const Case cases[] = {
        {512, 512, {}, 512, 512},
        {512, 512, {{'x', "256"}}, 256, 256},
        {256, 256, {{'x', "512"}, {'y', "512"}}, 512, 512},
        {512, 512, {{'X', "3"}}, 171, 171},
        {100, 40, {{'y', "33"}}, 14, 33},
        {100, 40, {{'X', "2"}, {'Y', "7"}}, 20, 15},
        {10, 4, {{'X', "9"}}, 1, 3},     // the interval is at most the columns
        {4, 10, {{'Y', "9"}}, 3, 1},     // and at most the rows
        {100, 40, {{'X', "2"}, {'x', "100"}}, 100, 250},  // the size wins
        {100, 40, {{'x', "100"}, {'X', "2"}}, 20, 50},    // the interval wins
        {100, 40, {{'x', "0"}}, 40, 100},                 // 0 is no size
    };
    for (const Case &c : cases) {
        ImageAttributes a = grey16(c.rows, c.columns);
        PictureSize size;
        const auto reason = picture_size(a, options_of(c.switches), size);
        ASSERT_FALSE(reason) << *reason;
        EXPECT_EQ(size.width, c.width) << c.rows << "x" << c.columns;
        EXPECT_EQ(size.height, c.height) << c.rows << "x" << c.columns;
    }
}

TEST(PictureSize, RefusedBeyond65535PixelsInADirection) {
    PictureSize size;
    // One direction over the limit is enough for a refusal, whether it was given or follows from
    // the other. The second text is the largest signed 64-bit number.
    for (const auto &switches : {std::initializer_list<std::pair<int, const char *>>{{'x', "65536"}},
                                 {{'y', "9223372036854775807"}},
                                 {{'x', "65535"}, {'y', "70000"}},
                                 {{'x', "40000"}}}) {  // 2 x 1 columns: 80000 rows
        ImageAttributes a = grey16(2, 1);
        EXPECT_TRUE(picture_size(a, options_of(switches), size));
    }
    ImageAttributes wide = grey16(1, 2);
    // 65535 itself is still accepted. The height follows as 65535 / 2 = 32767.5, rounded up to
    // 32768.
    EXPECT_FALSE(picture_size(wide, options_of({{'x', "65535"}}), size));
    EXPECT_EQ(size.height, 32768u);
}

TEST(Frames, OnlyGreySamplesOf8Or16BitsAreTaken) {
    struct Case {
        const char *what;
        void (*change)(ImageAttributes &);
        bool taken;
    };
    // Each case changes an accepted frame with 12 bits stored in 16 and high bit 11. A high bit of
    // 10 leaves room for only 11 bits, and a high bit of 16 lies outside the 16-bit word.
    const Case cases[] = {
        {"12 bits stored in 16", [](ImageAttributes &) {}, true},
        {"no photometric text", [](ImageAttributes &a) { a.photometric.clear(); }, true},
        {"MONOCHROME1", [](ImageAttributes &a) { a.photometric = "MONOCHROME1"; }, true},
        {"8 bits", [](ImageAttributes &a) { a.bits_allocated = 8; a.bits_stored = 8; a.high_bit = 7; }, true},
        {"1 bit", [](ImageAttributes &a) { a.bits_allocated = 1; a.bits_stored = 1; a.high_bit = 0; }, false},
        {"12 bits packed", [](ImageAttributes &a) { a.bits_allocated = 12; a.high_bit = 11; }, false},
        {"RGB", [](ImageAttributes &a) { a.samples_per_pixel = 3; a.photometric = "RGB"; }, false},
        {"palette", [](ImageAttributes &a) { a.photometric = "PALETTE COLOR"; }, false},
        {"no rows", [](ImageAttributes &a) { a.rows = 0; }, false},
        {"no columns", [](ImageAttributes &a) { a.columns = 0; }, false},
        {"no bits stored", [](ImageAttributes &a) { a.bits_stored = 0; }, false},
        {"17 bits stored", [](ImageAttributes &a) { a.bits_stored = 17; a.high_bit = 16; }, false},
        {"high bit 16", [](ImageAttributes &a) { a.high_bit = 16; }, false},
        {"high bit below bits stored", [](ImageAttributes &a) { a.high_bit = 10; }, false},
        {"pixel representation 2", [](ImageAttributes &a) { a.pixel_representation = 2; }, false},
    };
    for (const Case &c : cases) {
        ImageAttributes a = grey16(4, 4);
        c.change(a);
        EXPECT_EQ(!unsupported_frame(a), c.taken) << c.what;
        if (!c.taken) {
            Picture picture;
            // 64 bytes are twice what 4 x 4 samples of 16 bits take, so the cases with one sample
            // per pixel cannot be refused merely for a short frame.
            const std::vector<uint8_t> frame(64, 0);
            EXPECT_TRUE(make_picture(a, PictureOptions{}, frame.data(), frame.size(), picture)) << c.what;
        }
    }
}

TEST(Frames, AShortFrameIsRefused) {
    const ImageAttributes a = grey16(4, 4);
    // 4 x 4 samples of two bytes need 32 bytes, so this is one too few.
    const std::vector<uint8_t> frame(31, 0);
    Picture picture;
    EXPECT_TRUE(make_picture(a, PictureOptions{}, frame.data(), frame.size(), picture));
}

TEST(Window, MsbModeAndItsCap) {
    const ImageAttributes a = grey16(1, 3);
    const std::vector<uint8_t> frame = words({0, 8, 2047});
    EXPECT_EQ(picture_of(a, options_of({{'M', "11"}}), frame).window.minimum, 8);
    EXPECT_EQ(picture_of(a, options_of({{'M', "11"}}), frame).window.maximum, 2047);
    // 15 bits alone would reach 32767, but the result must be the same window as for 11. Sample 8
    // sits on the lower end and so maps to 0, like the 0 below it.
    const Picture capped = picture_of(a, options_of({{'M', "15"}}), frame);
    EXPECT_EQ(capped.window.minimum, 8);
    EXPECT_EQ(capped.window.maximum, 2047);
    EXPECT_EQ(capped.pixels, (std::vector<uint8_t>{0, 0, 255}));
    const Picture low = picture_of(a, options_of({{'M', "8"}}), frame);
    EXPECT_EQ(low.window.minimum, 0);
    EXPECT_EQ(low.window.maximum, 255);
}

TEST(Window, ScannedRangeMapsDarkestTo0AndBrightestTo255) {
    const ImageAttributes a = grey16(1, 4);
    const Picture p = picture_of(a, PictureOptions{}, words({4095, 0, 2048, 1}));
    EXPECT_EQ(p.window.minimum, 0);
    EXPECT_EQ(p.window.maximum, 4095);
    // 2048 x (255 / 4095) = 127.53..., 1 x 0.0622... = 0.06
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{255, 0, 127, 0}));
}

TEST(Window, EqualEndsMapAboveTo255AndTheRestTo0) {
    const ImageAttributes a = grey16(1, 3);
    // Equal ends leave no width to divide by, so only a comparison is left: 100 is not above 100
    // and gives 0. The flat frame below reaches the same case through its scanned range of 7 to 7.
    const Picture p = picture_of(a, options_of({{'m', "100:100"}}), words({99, 100, 101}));
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{0, 0, 255}));
    const Picture flat = picture_of(a, PictureOptions{}, words({7, 7, 7}));
    EXPECT_EQ(flat.pixels, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(Window, InvertedMinMaxInvertsThePicture) {
    const ImageAttributes a = grey16(1, 3);
    // The minimum may exceed the maximum, and the slope then turns negative: (500 - 1000) x 255 /
    // (0 - 1000) = 127.5, cut to 127.
    const Picture p = picture_of(a, options_of({{'m', "1000:0"}}), words({0, 500, 1000}));
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{255, 127, 0}));
}

TEST(Window, OneGivenEndReplacesTheScannedOneWhenItFits) {
    const ImageAttributes a = grey16(1, 3);
    const std::vector<uint8_t> frame = words({100, 200, 300});
    struct Case {
        const char *argument;
        int64_t minimum, maximum;
    };
    // The scanned range is 100 to 300. 400 as a minimum lies above the scanned maximum and 50 as a
    // maximum below the scanned minimum, so both are dropped and the scanned end stays.
    for (const Case &c : {Case{"150:", 150, 300}, Case{"400:", 100, 300}, Case{":250", 100, 250},
                          Case{":50", 100, 300}, Case{":", 100, 300}, Case{"", 100, 300}}) {
        const Picture p = picture_of(a, options_of({{'m', c.argument}}), frame);
        EXPECT_EQ(p.window.minimum, c.minimum) << c.argument;
        EXPECT_EQ(p.window.maximum, c.maximum) << c.argument;
    }
}

TEST(Window, CentreAndWidthOfTheOptionsThenOfTheObject) {
    ImageAttributes a = grey16(1, 2);
    a.has_window_center = a.has_window_width = true;
    a.window_center = 40.0f;
    a.window_width = 400.0f;
    // Without options the object's own window applies: 40 - 400 / 2 = -160. The samples 0 and 1
    // play no part in it.
    EXPECT_EQ(picture_of(a, PictureOptions{}, words({0, 1})).window.minimum, -160);
    // The option replaces the object's 40 and 400. The ends are whole numbers, 75 and 126, exactly
    // the width of 51 apart.
    EXPECT_EQ(picture_of(a, options_of({{'w', "100.7:51"}}), words({0, 1})).window.minimum, 75);
    EXPECT_EQ(picture_of(a, options_of({{'w', "100.7:51"}}), words({0, 1})).window.maximum, 126);
    // Huge texts are brought into range before they are cut.
    const Picture huge = picture_of(a, options_of({{'w', "0:1e30"}}), words({0, 1}));
    EXPECT_LT(huge.window.minimum, huge.window.maximum);
    // Converting a float beyond the 64-bit range to an integer is undefined in C++, hence the
    // limit. At 2^61 a centre plus a whole width is at most 2^62, which still fits.
    EXPECT_EQ(cut_to_integer(1e30f), int64_t(1) << 61);
    EXPECT_EQ(cut_to_integer(-1e30f), -(int64_t(1) << 61));
    // Cutting goes towards zero, so negative values move up: -2, not -3.
    EXPECT_EQ(cut_to_integer(-2.9f), -2);
}

TEST(Window, AlsoForFewBitsStoredInTwoBytes) {
    // Eight stored bits would fit a byte as they are, yet in two-byte samples the scanned range 10
    // to 30 is still spread over 0 to 255.
    const ImageAttributes a = grey16(1, 3, 8);
    const Picture p = picture_of(a, PictureOptions{}, words({10, 20, 30}));
    EXPECT_TRUE(p.has_window);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{0, 127, 255}));
}

TEST(Samples, StoredBitsSignAndOverlay) {
    ImageAttributes a = grey16(1, 3);
    a.pixel_representation = 1;
    // -2048, 0 and 2047 in 12 bits, without sign extension and with overlay bits.
    const Picture p = picture_of(a, PictureOptions{}, words({0x0800, 0xF000, 0x17FF}));
    // Only the low 12 bits count, with bit 11 as the sign: 0x0800 is -2048, 0xF000 loses all its
    // set bits and 0x17FF becomes 0x07FF.
    EXPECT_EQ(p.window.minimum, -2048);
    EXPECT_EQ(p.window.maximum, 2047);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{0, 127, 255}));
}

TEST(Samples, MonochromeOneIsInvertedAndSigned8BitMovesUp) {
    ImageAttributes a = grey16(1, 3);
    a.photometric = "MONOCHROME1";
    // Inversion comes after the cut: 2 maps to 127.5, cut to 127, and 255 - 127 = 128. An inverted
    // window would give 127 instead.
    EXPECT_EQ(picture_of(a, PictureOptions{}, words({0, 2, 4})).pixels,
              (std::vector<uint8_t>{255, 128, 0}));
    ImageAttributes b = grey16(1, 3, 8);
    b.bits_allocated = 8;
    b.pixel_representation = 1;
    // Signed bytes are raised by 128, so 0xFF, which is -1, becomes 127. The window 0:1 has no
    // effect here, as it would send -1 to 0.
    EXPECT_EQ(picture_of(b, options_of({{'w', "0:1"}}), {0x80, 0xFF, 0x7F}).pixels,
              (std::vector<uint8_t>{0, 127, 255}));
    b.photometric = "MONOCHROME1";
    // Raised first, then inverted: 0x00 becomes 128, and 255 - 128 = 127.
    EXPECT_EQ(picture_of(b, PictureOptions{}, {0x80, 0x00, 0x7F}).pixels,
              (std::vector<uint8_t>{255, 127, 0}));
}

TEST(Options, TheLastOfEachGroupDecides) {
    // Window switches displace each other: the later one also clears the flags of the earlier
    // mode, whichever order they come in.
    PictureOptions o = options_of({{'M', "3"}, {'w', "40:400"}});
    EXPECT_TRUE(o.window_center_given && o.window_width_given);
    EXPECT_FALSE(o.msb_mode);
    o = options_of({{'w', "40:400"}, {'M', "3"}});
    EXPECT_TRUE(o.msb_mode);
    EXPECT_FALSE(o.window_center_given || o.window_width_given);
    o = options_of({{'m', ":"}});
    EXPECT_TRUE(o.min_max_mode);
    EXPECT_FALSE(o.minimum_given || o.maximum_given);
    // A negative bit number leaves the mode off.
    o = options_of({{'M', "-1"}});
    EXPECT_FALSE(o.msb_mode);
    o = options_of({{'X', "2"}, {'x', "100"}});
    EXPECT_TRUE(o.size_x_given);
    EXPECT_FALSE(o.subsample_x);
    // An unknown format name changes nothing: the default gif stays here, and the earlier png
    // stays below.
    o = options_of({{'f', "tiff"}});
    EXPECT_STREQ(o.extension(), "gif");
    o = options_of({{'f', "png"}, {'f', "jpeg"}});
    EXPECT_STREQ(o.extension(), "png");
    // A malformed number keeps the value; the flags are set all the same.
    o = options_of({{'w', "10:20"}, {'w', "abc"}});
    EXPECT_EQ(o.window_center, 10.0f);
    EXPECT_TRUE(o.window_center_given);
    o = options_of({{'#', "2"}, {'#', "x"}});
    EXPECT_EQ(o.frame_number, 2);
}

}  // namespace
