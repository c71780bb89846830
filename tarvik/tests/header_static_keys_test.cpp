// Keys of the static section on objects built in memory, with the frame
// index and counts set by the test.
#include <gtest/gtest.h>

#include <map>

#include "header_object.h"

namespace tarvik {
namespace {

using testing::HeaderObject;

// These texts are compared with the whole of err, so the wording and the closing newline are both
// part of what the tests pin.
const char COLUMNS_MESSAGE[] = "Error: DICOM IOD does not contains the Columns tag.\n";
const char ROWS_MESSAGE[] = "Error: DICOM IOD does not contains the Rows tag.\n";
const char REPRESENTATION_MESSAGE[] =
    "Error: DICOM IOD does not contains the Pixel Representation tag.\n";
const char BITS_MESSAGE[] = "Error: DICOM IOD does not contains the Bits Allocated tag.\n";

// Two energy windows: window 1 holds frames 1, 4, 6 of detector 1, window 2
// frames 2, 5; frames 3 and 7 are detector 2's.
void two_windows(HeaderObject &object) {
    // The selected detector is not set here. The tests that expect frames 1, 4 and 6 for window 1
    // rely on a new object selecting detector 1.
    object.kind.study_type = STUDY_STATIC;
    object.counts.windows = 2;
    // Images per window for detector 1. The image numbers build on them too: the first image of
    // window 2 is 3 + 1 = 4.
    object.counts.static_images = {3, 2};
    object.index.frames = 7;
    object.index.energy_window = {true, {1, 2, 1, 1, 2, 1, 2}};
    object.index.detector = {true, {1, 1, 2, 1, 1, 1, 2}};
    object.index.has_counts = true;
    // Maximum and total are multiples of the frame number, so an expected value names the frame
    // that was picked: "400" can only come from frame 4.
    for (int f = 1; f <= 7; ++f) object.index.counts.push_back({f * 100, f * 1000});
}

// In each case i is the energy window and j the image within it. The key functions turn the pair
// into a frame by taking the j-th frame whose window is i and whose detector is the selected one.
// Pair (1, 2) passes over frame 2 (window 2) and frame 3 (detector 2) and lands on frame 4, so the
// maximum is 400.
TEST(HeaderStaticKeys, ImageNumbersAndCounts) {
    HeaderObject object;
    two_windows(object);
    // Pixel Representation has to be present, since without it both count keys give a message
    // instead of a value.
    object.u16(0x0028, 0x0103, {0});
    struct {
        uint32_t i, j;
        const char *number, *maximum, *total;
    } cases[] = {
        {1, 1, "1", "100", "1000"}, {1, 2, "2", "400", "4000"}, {1, 3, "3", "600", "6000"},
        {2, 1, "4", "200", "2000"}, {2, 2, "5", "500", "5000"},
        // No third image in window 2: no matching frame, empty counts.
        {2, 3, "6", "", ""},
    };
    for (const auto &c : cases) {
        std::string err;
        // The number comes from the images per window and not from a matching frame, so (2, 3)
        // still gives 3 + 3 = 6 while its counts stay empty.
        EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "!image number", c.i, c.j), c.number);
        EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "!maximum pixel count", c.i, c.j, &err), c.maximum);
        EXPECT_EQ(err, "");
        EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "total counts", c.i, c.j, &err), c.total);
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(object.value(STATIC_GENERAL_KEYS, "number of images/energy window", 1), "3");
    EXPECT_EQ(object.value(STATIC_GENERAL_KEYS, "number of images/energy window", 2), "2");
    EXPECT_EQ(object.value(STATIC_GENERAL_KEYS, "!STATIC STUDY (general)", 2), "");

    // Detector 2 selected: frames 3 and 7.
    object.index.selected_detector = 2;
    // The same pairs now lead to other frames: window 1 of detector 2 holds only frame 3, and
    // window 2 only frame 7.
    EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "total counts", 1, 1), "3000");
    EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "total counts", 2, 1), "7000");
}

// The stored maximum is 32 bits wide and Pixel Representation decides how it is printed. With 1
// the low 16 bits are read as signed, so 0xFFFF becomes -1. With 0 the same value prints as 65535,
// and the undefined value 2 prints like 0.
TEST(HeaderStaticKeys, MaximumBySign) {
    struct {
        uint16_t representation;
        int32_t stored;
        const char *expected;
    } cases[] = {
        {0, 65535, "65535"}, {1, -1, "-1"}, {1, 0xFFFF, "-1"}, {0, 255, "255"}, {2, 65535, "65535"},
    };
    for (const auto &c : cases) {
        HeaderObject object;
        two_windows(object);
        object.u16(0x0028, 0x0103, {c.representation});
        // Entry 0 belongs to frame 1, which is the frame that pair (1, 1) selects.
        object.index.counts[0].maximum = c.stored;
        EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "!maximum pixel count", 1, 1), c.expected);
    }
}

TEST(HeaderStaticKeys, CountsThatAreNotThere) {
    // No Pixel Representation: the message, empty values.
    HeaderObject object;
    two_windows(object);
    std::string err;
    EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "!maximum pixel count", 1, 1, &err), "");
    EXPECT_EQ(err, REPRESENTATION_MESSAGE);
    EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "total counts", 1, 1, &err), "");
    // One message after two calls: err holds the text of the last call and does not collect them.
    EXPECT_EQ(err, REPRESENTATION_MESSAGE);

    // No per-frame counts (no pixel data): empty, no message.
    HeaderObject no_counts;
    two_windows(no_counts);
    no_counts.u16(0x0028, 0x0103, {0});
    // The flag is cleared together with the list. With the flag set and the list short, the values
    // are "0" and not empty, as the next object shows.
    no_counts.index.has_counts = false;
    no_counts.index.counts.clear();
    EXPECT_EQ(no_counts.value(STATIC_IMAGE_KEYS, "!maximum pixel count", 1, 1, &err), "");
    EXPECT_EQ(no_counts.value(STATIC_IMAGE_KEYS, "total counts", 1, 1, &err), "");
    EXPECT_EQ(err, "");

    // Counts of fewer frames than the index (pixel data shorter than Number
    // of Frames): frames past them count 0, nothing is read beyond.
    HeaderObject short_counts;
    two_windows(short_counts);
    short_counts.u16(0x0028, 0x0103, {0});
    short_counts.index.counts.resize(2);
    // Image 3 of window 1 is frame 6, which lies past the two counts kept. Image 1 of window 2 is
    // frame 2, the last one still counted.
    EXPECT_EQ(short_counts.value(STATIC_IMAGE_KEYS, "total counts", 1, 3), "0");
    EXPECT_EQ(short_counts.value(STATIC_IMAGE_KEYS, "total counts", 2, 1), "2000");

    // Vectors shorter than the frames: the frames past them match nothing.
    HeaderObject short_vectors;
    two_windows(short_vectors);
    short_vectors.u16(0x0028, 0x0103, {0});
    // Entries 1, 2, 1 remain. Frame 3 is in window 1 but belongs to detector 2, and frame 4 has
    // lost its window, so window 1 has no second image and the value is empty, not "0".
    short_vectors.index.energy_window.values.resize(3);
    EXPECT_EQ(short_vectors.value(STATIC_IMAGE_KEYS, "total counts", 1, 1), "1000");
    EXPECT_EQ(short_vectors.value(STATIC_IMAGE_KEYS, "total counts", 1, 2), "");
}

TEST(HeaderStaticKeys, LayoutKeys) {
    struct Case {
        const char *key;
        bool present;
        std::string bytes;
        const char *expected, *err;
    };
    // The length is given because the bytes may hold zeros: us(64) has one, and a string built
    // from the pointer alone would stop there.
    auto us = [](uint16_t n) { return std::string(reinterpret_cast<const char *>(&n), 2); };
    // Bytes per pixel are the bits divided by 8 and rounded down, so 12 gives 1. Pixel Spacing
    // lists the row spacing first, so scaling factor [1], the horizontal one, takes value 2 and
    // [2] takes value 1. A missing spacing gives no message, but a spacing with one value does
    // when value 2 is asked for.
    const Case cases[] = {
        {"!matrix size[1]", true, us(64), "64", ""},
        {"!matrix size[1]", false, "", "", COLUMNS_MESSAGE},
        {"!matrix size[2]", true, us(128), "128", ""},
        {"!matrix size[2]", false, "", "", ROWS_MESSAGE},
        {"!number format", true, us(0), "unsigned integer", ""},
        {"!number format", true, us(1), "signed integer", ""},
        {"!number format", true, us(2), "", ""},
        {"!number format", false, "", "", REPRESENTATION_MESSAGE},
        {"!number of bytes per pixel", true, us(16), "2", ""},
        {"!number of bytes per pixel", true, us(12), "1", ""},
        {"!number of bytes per pixel", true, us(8), "1", ""},
        {"!number of bytes per pixel", false, "", "", BITS_MESSAGE},
        // Too short for a number: counts as missing.
        {"!number of bytes per pixel", true, std::string(1, '\x10'), "", BITS_MESSAGE},
        {"scaling factor (mm/pixel)[1]", true, "2.5\\3.0 ", "3.0", ""},
        {"scaling factor (mm/pixel)[2]", true, "2.5\\3.0 ", "2.5", ""},
        {"scaling factor (mm/pixel)[1]", false, "", "", ""},
        // One value: the value text's stand-in for a missing value 2 is no value.
        {"scaling factor (mm/pixel)[1]", true, "2.5 ", "",
         "Error: (0028, 0030) tag VM less than index = 2\n"},
        {"scaling factor (mm/pixel)[2]", true, "2.5 ", "2.5", ""},
    };
    // The element each key reads. A case with present set needs its key here, because at() throws
    // for an unknown one.
    const std::map<std::string, std::pair<uint16_t, uint16_t>> tags = {
        {"!matrix size[1]", {0x0028, 0x0011}},
        {"!matrix size[2]", {0x0028, 0x0010}},
        {"!number format", {0x0028, 0x0103}},
        {"!number of bytes per pixel", {0x0028, 0x0100}},
        {"scaling factor (mm/pixel)[1]", {0x0028, 0x0030}},
        {"scaling factor (mm/pixel)[2]", {0x0028, 0x0030}},
    };
    for (const Case &c : cases) {
        HeaderObject object;
        two_windows(object);
        if (c.present) object.add({}, tags.at(c.key).first, tags.at(c.key).second, c.bytes);
        std::string err;
        EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, c.key, 1, 1, &err), c.expected) << c.key;
        EXPECT_EQ(err, c.err) << c.key;
    }
}

// The duration is in milliseconds and is printed in seconds. The start time is Content Time plus
// one duration for each earlier image, counted across windows: image 4 at 10 s starts 3 * 10 = 30
// s later. The offset uses whole seconds of the duration, so image 3 at 1500 ms starts 2 * 1 = 2 s
// later.
TEST(HeaderStaticKeys, DurationAndStartTime) {
    struct {
        const char *duration;    // Actual Frame Duration, or null
        const char *content;     // Content Time, or null
        uint32_t i, j;
        const char *seconds, *start;
    } cases[] = {
        {"10000", "100000", 1, 1, "10.000000", "10:00:00"},
        // Image 4, the first of window 2.
        {"10000", "100000", 2, 1, "10.000000", "10:00:30"},
        {"1500", "100000", 1, 3, "1.500000", "10:00:02"},
        // Hours are not wrapped at 24.
        {"20000", "235950", 1, 2, "20.000000", "24:00:10"},
        {"20000", "23:59:50", 1, 2, "20.000000", "24:00:10"},
        // Offsets past 32767 seconds: 40000 s after 10:00:00.
        {"40000000", "100000", 1, 2, "40000.000000", "21:06:40"},
        // A time of hours only counts its minutes and seconds as 0.
        {"10000", "10", 1, 2, "10.000000", "10:00:10"},
        {"10000", "1000", 1, 2, "10.000000", "10:00:10"},
        // Unreadable hours: no start time.
        {"10000", "ab0000", 1, 2, "10.000000", ""},
        {"10000", nullptr, 1, 1, "10.000000", ""},
        {"0", "100000", 1, 1, "", ""},
        {"", "100000", 1, 1, "", ""},
        {"fast", "100000", 1, 1, "", ""},
        {nullptr, "100000", 1, 1, "", ""},
    };
    for (const auto &c : cases) {
        HeaderObject object;
        two_windows(object);
        // Null leaves the element out, while "" adds it with an empty value. Both end in empty
        // results, but by different routes.
        if (c.duration) object.text(0x0018, 0x1242, c.duration);
        if (c.content) object.text(0x0008, 0x0033, c.content);
        std::string err;
        EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "image duration (sec)", c.i, c.j), c.seconds)
            << (c.duration ? c.duration : "(none)");
        EXPECT_EQ(object.value(STATIC_IMAGE_KEYS, "image start time", c.i, c.j, &err), c.start)
            << (c.duration ? c.duration : "(none)") << " " << (c.content ? c.content : "(none)");
        // A start time that cannot be worked out is left empty without a message, unlike the
        // missing layout tags.
        EXPECT_EQ(err, "");
    }
}

// The elements are filled in so that a key that did read one of them would show a value.
TEST(HeaderStaticKeys, OtherDataKeysReadNothing) {
    HeaderObject object;
    object.u16(0x0028, 0x0010, {4});
    object.u16(0x0028, 0x0011, {3});
    object.u16(0x0028, 0x0100, {16});
    object.u16(0x0028, 0x0103, {0});
    // The loop runs over the table itself, so a key added to it is held to the same rule.
    for (const HeaderKey &key : OTHER_DATA_KEYS) {
        std::string err;
        EXPECT_EQ(object.value(OTHER_DATA_KEYS, key.text, 1, 1, &err), "") << key.text;
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(object.value(END_KEY, "!END OF INTERFILE"), "");
}

}  // namespace
}  // namespace tarvik
