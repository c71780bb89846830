// Keys of the dynamic, gated, SPECT and gated SPECT sections on objects built
// in memory: timing values, framing words, the acquired share of R-R cycles,
// rotation keys, the nesting level and the frame scans.
#include <gtest/gtest.h>

#include "header_object.h"

namespace tarvik {
namespace {

using testing::HeaderObject;
using testing::ItemStep;

// Evaluates header keys one at a time, without running the converter. Each test fills a
// HeaderObject and has value() evaluate one key of a table for energy window i and loop number j,
// which stands for a time window, frame group, phase, head or R-R interval depending on the table.
// The study kind, counts and frame index are set by hand, apart from the DICOM elements, so a key
// that uses both needs both: a maximum takes its numbers from index.counts and their signedness
// from Pixel Representation. value() replaces the captured message on each call, so a message
// check belongs right after its call.
const char COLUMNS_MESSAGE[] = "Error: DICOM IOD does not contains the Columns tag.\n";
const char REPRESENTATION_MESSAGE[] =
    "Error: DICOM IOD does not contains the Pixel Representation tag.\n";

// Item 1 of the Gated Information Sequence, and inside it item 1 of the Data Information Sequence,
// where the timing of the first time window is kept.
const std::vector<ItemStep> TIMING_1 = {{0x0054, 0x0062, 1}, {0x0054, 0x0063, 1}};

// Timing elements of time window 1; null texts are left out.
void timing(HeaderObject &object, const char *frame_time, const char *acquired,
            const char *rejected) {
    // Null and "" are different cases: null adds no element, while "" adds one of length zero.
    if (frame_time) object.add(TIMING_1, 0x0018, 0x1063, frame_time);
    if (acquired) object.add(TIMING_1, 0x0018, 0x1083, acquired);
    if (rejected) object.add(TIMING_1, 0x0018, 0x1084, rejected);
    // Something in the item, so that it exists when the case gives nothing.
    object.add(TIMING_1, 0x0018, 0x1062, "1000 ");
}

TEST(HeaderSectionKeys, FrameTimeAsDecimalNumber) {
    const std::pair<const char *, const char *> cases[] = {
        {"40.8", "0.040800"}, {"40 ", "0.040000"}, {" 800", "0.800000"}, {"1e2 ", "0.100000"},
        {"-20", "-0.020000"}, {"abc", ""},         {"", ""},             {nullptr, ""},
    };
    for (const auto &[text, expected] : cases) {
        HeaderObject object;
        timing(object, text, nullptr, nullptr);
        EXPECT_EQ(object.value(GATED_WINDOW_KEYS, "!image duration (sec)"), expected)
            << (text ? text : "(none)");
        // The gated SPECT table spells this key without the "!", and value() looks for the exact
        // text, so the two names must not be merged.
        EXPECT_EQ(object.value(GATED_SPECT_WINDOW_KEYS, "image duration (sec)"), expected);
    }
    // No Gated Information Sequence, or too few items: empty, no message.
    HeaderObject none;
    std::string err;
    EXPECT_EQ(none.value(GATED_WINDOW_KEYS, "!image duration (sec)", 1, 2, &err), "");
    EXPECT_EQ(err, "");
}

TEST(HeaderSectionKeys, WindowLimitsFromTheRRValues) {
    HeaderObject object;
    object.add(TIMING_1, 0x0018, 0x1061, "ECG ");    // trigger source: not a limit
    object.add(TIMING_1, 0x0018, 0x1062, "1000 ");   // nominal interval: not a limit
    object.add(TIMING_1, 0x0018, 0x1081, "800 ");
    object.add(TIMING_1, 0x0018, 0x1082, "1200");
    EXPECT_EQ(object.value(GATED_WINDOW_KEYS, "time window lower limit (sec)"), "0.800000");
    EXPECT_EQ(object.value(GATED_WINDOW_KEYS, "time window upper limit (sec)"), "1.200000");
    HeaderObject missing;
    missing.add(TIMING_1, 0x0018, 0x1062, "1000 ");
    EXPECT_EQ(missing.value(GATED_WINDOW_KEYS, "time window lower limit (sec)"), "");
    EXPECT_EQ(missing.value(GATED_WINDOW_KEYS, "time window upper limit (sec)"), "");
}

TEST(HeaderSectionKeys, AcquiredShareOfCycles) {
    // The share is 100 * acquired / (acquired + rejected): 1 and 2 give 100 / 3 = 33.333333. It
    // stays empty when either count is missing, negative or not a number, and also when nothing
    // was acquired. The last case adds up to 4294967294, more than a signed 32-bit sum can hold,
    // and must still give 50.
    struct {
        const char *acquired, *rejected, *share, *cycles;
    } cases[] = {
        {"90", "10", "90.000000", "90"},
        {"50", "0", "100.000000", "50"},
        {"1", "2", "33.333333", "1"},
        {"0", "10", "", "0"},
        {"-5", "10", "", "-5"},
        {"10", "-5", "", "10"},
        {"90", nullptr, "", "90"},
        {nullptr, "10", "", ""},
        {"many", "10", "", "many"},
        // 32-bit counts: no 16-bit wrap.
        {"40000", "40000", "50.000000", "40000"},
        {"2147483647", "2147483647", "50.000000", "2147483647"},
    };
    for (const auto &c : cases) {
        HeaderObject object;
        timing(object, nullptr, c.acquired, c.rejected);
        EXPECT_EQ(object.value(GATED_WINDOW_KEYS, "% R-R cycles acquired this window"), c.share)
            << (c.acquired ? c.acquired : "-") << " " << (c.rejected ? c.rejected : "-");
        // The cycle count is the acquired element's own text without a number check, so "many" and
        // "-5" appear here although they leave the share empty.
        EXPECT_EQ(object.value(GATED_WINDOW_KEYS, "number of cardiac cycles (acquired)"),
                  c.cycles);
    }
}

TEST(HeaderSectionKeys, FramingMethod) {
    const std::pair<const char *, const char *> cases[] = {
        {"FORW", "Forward"}, {"BACK", "Backward"}, {"PCNT", "Mixed"}, {"PCNTX ", "Mixed"},
        {"forw", ""},        {"FORWARD", ""},      {"PCN", ""},       {nullptr, ""},
    };
    // Case matters, and the words are not matched alike: "PCNTX " still counts as PCNT, while
    // "FORWARD" is not taken for FORW. Anything unrecognised gives an empty value.
    for (const auto &[text, expected] : cases) {
        HeaderObject object;
        // Creates item 1 beforehand, so the null case tests a missing element and not a missing
        // sequence.
        object.add({{0x0054, 0x0062, 1}}, 0x0018, 0x1060, "10 ");
        if (text) object.add({{0x0054, 0x0062, 1}}, 0x0018, 0x1064, text);
        EXPECT_EQ(object.value(GATED_WINDOW_KEYS, "framing method"), expected)
            << (text ? text : "(none)");
    }
}

TEST(HeaderSectionKeys, PhaseTimes) {
    HeaderObject object;
    // Item n of the Phase Information Sequence describes phase n. Phase 1 has a duration and a
    // pause, phase 2 has an empty duration, and phase 3 has no item, which gives the three kinds
    // of result checked below.
    object.add({{0x0054, 0x0032, 1}}, 0x0018, 0x1242, "0 ");
    object.add({{0x0054, 0x0032, 1}}, 0x0054, 0x0038, "250 ");
    object.add({{0x0054, 0x0032, 2}}, 0x0018, 0x1242, "");
    // A duration of 0 is 0 seconds here (unlike the static section).
    EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "image duration (sec)", 1, 1), "0.000000");
    EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "pause between images (sec)", 1, 1), "0.250000");
    // Phase 1 has only the pause between its images, and those 250 ms must not be used for the
    // pause between groups.
    EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "pause between frame groups (sec)", 1, 1), "");
    EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "image duration (sec)", 1, 2), "");
    EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "image duration (sec)", 1, 3), "");
    // The dynamic matrix sizes print no message.
    std::string err;
    // The object has no Columns element, so both tables reach the same gap; the dynamic one passes
    // over it silently and the gated one reports it.
    EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "!matrix size[1]", 1, 1, &err), "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(object.value(GATED_GENERAL_KEYS, "!matrix size[1]", 1, 1, &err), "");
    EXPECT_EQ(err, COLUMNS_MESSAGE);
}

// Frames 1..4 of phases 1, 2, 1, 1 (frame 4 of detector 2) with maxima
// given per test.
void dynamic_frames(HeaderObject &object, std::vector<int32_t> maxima, uint16_t representation) {
    object.kind.study_type = STUDY_DYNAMIC;
    object.counts.windows = 1;
    // Energy window 1 has three frame groups, although no frame below belongs to phase 3; that
    // leaves an empty group to test.
    object.counts.frame_groups = {3};
    object.index.frames = 4;
    object.index.energy_window = {true, {1, 1, 1, 1}};
    // Frame 4 matches group 1 by window and phase but belongs to detector 2, so its maximum of 99
    // would show up in a result if the detector were not checked.
    object.index.detector = {true, {1, 1, 1, 2}};
    object.index.phase = {true, {1, 2, 1, 1}};
    object.index.has_counts = true;
    for (int32_t m : maxima) object.index.counts.push_back({m, 0});
    // 0 marks the samples as unsigned and 1 as signed, which decides how the maxima above are
    // compared.
    object.u16(0x0028, 0x0103, {representation});
}

TEST(HeaderSectionKeys, GroupCountsAndMaxima) {
    struct {
        std::vector<int32_t> maxima;
        uint16_t representation;
        uint32_t group;
        const char *images, *maximum;
    } cases[] = {
        {{10, 20, 30, 99}, 0, 1, "2", "30"},
        {{10, 20, 30, 99}, 0, 2, "1", "20"},
        // No frame in group 3: 0 images, maximum 0.
        {{10, 20, 30, 99}, 0, 3, "0", "0"},
        {{65535, 20, 30, 99}, 0, 1, "2", "65535"},
        // Signed maxima below 0 never replace the starting 0.
        {{-5, -1, -3, 99}, 1, 1, "2", "0"},
        {{0xFFFF, 0xFFFE, 7, 99}, 1, 1, "2", "7"},
    };
    // Group 1 takes frames 1 and 3, so maxima 10 and 30 give 30, and group 2 takes only frame 2.
    // In the last case the samples are signed: 0xFFFF then counts as -1 and loses to 7, whereas
    // the unsigned 65535 of the fourth case is kept as it is.
    for (const auto &c : cases) {
        HeaderObject object;
        dynamic_frames(object, c.maxima, c.representation);
        EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "!number of images this frame group", 1, c.group),
                  c.images);
        EXPECT_EQ(object.value(DYNAMIC_GROUP_KEYS, "!maximum pixel count in group", 1, c.group),
                  c.maximum);
    }
    HeaderObject no_representation;
    dynamic_frames(no_representation, {1, 2, 3, 4}, 0);
    // The vector is now shorter than the frame count, which stays 4. Frames beyond its end match
    // no group and must not be read from it, so only frame 1 is left in group 1.
    no_representation.index.phase.values.resize(2);  // frames 3 and 4 have no phase
    EXPECT_EQ(no_representation.value(DYNAMIC_GROUP_KEYS, "!number of images this frame group", 1, 1),
              "1");
}

TEST(HeaderSectionKeys, SpectHeads) {
    // Acquired: frames 1..4 of detectors 1, 2, 1, 2 in window 1, frame 5 in window 2.
    HeaderObject object;
    object.kind = {STUDY_SPECT, 1, TOMO_ACQUIRED};
    object.counts.windows = 2;
    // Two heads for each of the two energy windows; the heads key reads the entry of window i.
    object.counts.detector_heads = {2, 2};
    object.index.frames = 5;
    object.index.energy_window = {true, {1, 1, 1, 1, 2}};
    object.index.detector = {true, {1, 2, 1, 2, 1}};
    object.index.has_counts = true;
    for (int32_t m : {5, 6, 7, 8, 9}) object.index.counts.push_back({m, 0});
    object.u16(0x0028, 0x0103, {0});
    object.text(0x0020, 0x1002, "64");
    EXPECT_EQ(object.value(SPECT_GENERAL_KEYS, "number of detector heads", 1), "2");
    // This count goes by energy window alone: head 2 of window 1 also reports the four frames 1 to
    // 4, not its own two.
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "number of images/energy window", 1, 2), "4");
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "number of images/energy window", 2, 1), "1");
    // Projections are counted per window and head. Head 1 of window 1 has frames 1 and 3, while
    // window 2 has no frame of head 2 and gives "0", not an empty value.
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!number of projections", 1, 1), "2");
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!number of projections", 2, 2), "0");
    // The maximum uses the same selection as the projections: the larger of 5 and 7 for head 1,
    // and of 6 and 8 for head 2.
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!maximum pixel count", 1, 1), "7");
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!maximum pixel count", 1, 2), "8");
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!process status", 1, 1), "Acquired");

    // Reconstructed: every frame, and Images in Acquisition as text.
    object.kind = {STUDY_SPECT, 0, TOMO_RECONSTRUCTED};
    // The window and head no longer select frames here, so frame 5 of window 2 is counted too and
    // supplies the maximum of 9. The number of projections cannot come from the slices and is
    // copied from the "64" set above.
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "number of images/energy window", 1, 1), "5");
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!number of projections", 1, 1), "64");
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!maximum pixel count", 1, 1), "9");
    EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!process status", 1, 1), "Reconstructed");

    // No Pixel Representation: the message, once per head block.
    HeaderObject bare;
    bare.kind = {STUDY_SPECT, 0, TOMO_ACQUIRED};
    std::string err;
    EXPECT_EQ(bare.value(SPECT_HEAD_KEYS, "!maximum pixel count", 1, 1, &err), "");
    EXPECT_EQ(err, REPRESENTATION_MESSAGE);
    // value() is given its table directly, so the gated SPECT key can be evaluated although the
    // study kind says SPECT.
    EXPECT_EQ(bare.value(GATED_SPECT_WINDOW_KEYS, "maximum pixel count", 1, 1, &err), "");
    EXPECT_EQ(err, REPRESENTATION_MESSAGE);
}

TEST(HeaderSectionKeys, RotationKeys) {
    struct {
        const char *direction, *expected;
    } cases[] = {{"CC", "CCW"}, {"CW", "CW"}, {"CCW", "CCW"}, {"XX", "XX"}};
    // DICOM writes counter-clockwise as CC and the header as CCW; any other text, even the unknown
    // "XX", passes unchanged.
    for (const auto &c : cases) {
        HeaderObject object;
        object.add({{0x0054, 0x0052, 1}}, 0x0018, 0x1140, c.direction);
        object.add({{0x0054, 0x0052, 1}}, 0x0018, 0x1143, "360 ");
        object.add({{0x0054, 0x0052, 1}}, 0x0018, 0x1242, "20000 ");
        object.add({{0x0054, 0x0052, 1}}, 0x0054, 0x0200, "90");
        // A second rotation with its own direction. Head 2 must still report item 1, as j is a
        // head number here and does not choose the rotation item; in the "CC" case, reading item 2
        // would give CW.
        object.add({{0x0054, 0x0052, 2}}, 0x0018, 0x1140, "CW");
        for (uint32_t head : {1u, 2u}) {
            EXPECT_EQ(object.value(SPECT_ACQUIRED_KEYS, "!direction of rotation", 1, head),
                      c.expected);
            EXPECT_EQ(object.value(SPECT_ACQUIRED_KEYS, "start angle", 1, head), "90");
            EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!extent of rotation", 1, head), "360");
            EXPECT_EQ(object.value(SPECT_HEAD_KEYS, "!time per projection (sec)", 1, head),
                      "20.000000");
        }
    }
    // Without a rotation item these keys give empty values and no message, unlike the pixel keys,
    // which report a missing element.
    HeaderObject none;
    std::string err;
    for (const char *key : {"!direction of rotation", "start angle"})
        EXPECT_EQ(none.value(SPECT_ACQUIRED_KEYS, key, 1, 1, &err), "");
    EXPECT_EQ(none.value(SPECT_HEAD_KEYS, "!time per projection (sec)", 1, 1, &err), "");
    EXPECT_EQ(err, "");
}

// Slice Thickness (mm) over the pixel size of "scaling factor (mm/pixel)[1]"
// (Pixel Spacing value 2); the quotients are worked out by hand.
TEST(HeaderSectionKeys, SliceThicknessInPixels) {
    // The backslash, doubled in the literals, separates the two values. Only the second one
    // divides: 4.5 / 3.0 = 1.500000, where the first would give 1.800000. A thickness of 0 is a
    // valid 0.000000, but a divisor must be above 0, and an infinite thickness is refused although
    // it parses as a number.
    struct {
        const char *thickness, *spacing, *expected;
    } cases[] = {
        {"4.5", "2.5\\3.0", "1.500000"},
        {"4.5 ", "2.75\\2.75", "1.636364"},
        {"12.375", "2.75\\2.75", "4.500000"},
        {"0", "2.5\\3.0", "0.000000"},
        {"3", "4\\1e1", "0.300000"},
        {nullptr, "2.5\\3.0", ""},
        {"4.5", nullptr, ""},
        {"4.5", "2.5", ""},           // no value 2
        {"4.5", "2.5\\0", ""},      // pixel size not positive
        {"4.5", "2.5\\-1.5", ""},
        {"4.5", "2.5\\3mm", ""},    // not a number
        {"thick", "2.5\\3.0", ""},
        {"", "2.5\\3.0", ""},
        {"inf", "2.5\\3.0", ""},
    };
    for (const auto &c : cases) {
        HeaderObject object;
        if (c.thickness) object.text(0x0018, 0x0050, c.thickness);
        if (c.spacing) object.text(0x0028, 0x0030, c.spacing);
        std::string err;
        EXPECT_EQ(object.value(SPECT_RECONSTRUCTED_KEYS, "slice thickness (pixels)", 1, 1, &err),
                  c.expected)
            << (c.thickness ? c.thickness : "(none)") << " / "
            << (c.spacing ? c.spacing : "(none)");
        EXPECT_EQ(err, "");
    }
}

TEST(HeaderSectionKeys, NestingOuterLevel) {
    // The answer depends on the time slots of the first two frames selected: different slots give
    // SPECT, equal ones Gated. Slots 1, 1, 2 therefore give Gated, as the third frame is not
    // looked at. In the third case R-R interval 1 selects frames 2 and 3, whose slots are both 2.
    // A slot that was never filled counts as 0, so a single frame in slot 2 gives SPECT, and no
    // frame at all compares 0 with 0 and gives Gated.
    struct {
        int16_t tomo;
        std::vector<uint16_t> rr, slots;
        const char *expected;
    } cases[] = {
        // Acquired: frames of window 1, detector 1, rotation 1, R-R 1.
        {TOMO_ACQUIRED, {1, 1, 1}, {1, 2, 3}, "SPECT"},
        {TOMO_ACQUIRED, {1, 1, 1}, {1, 1, 2}, "Gated"},
        {TOMO_ACQUIRED, {2, 1, 1}, {1, 2, 2}, "Gated"},
        // One frame taken: compared with 0.
        {TOMO_ACQUIRED, {1, 2, 2}, {2, 1, 1}, "SPECT"},
        {TOMO_ACQUIRED, {1, 2, 2}, {0, 1, 1}, "Gated"},
        // None taken.
        {TOMO_ACQUIRED, {2, 2, 2}, {1, 2, 3}, "Gated"},
        // Reconstructed: frames of R-R 1.
        {TOMO_RECONSTRUCTED, {1, 1, 1}, {1, 1, 2}, "Gated"},
        {TOMO_RECONSTRUCTED, {1, 1, 1}, {1, 2, 1}, "SPECT"},
    };
    for (const auto &c : cases) {
        HeaderObject object;
        object.kind = {STUDY_GATED_SPECT, 0, c.tomo};
        object.index.frames = 3;
        // These three vectors hold 1 throughout, so only the R-R intervals and time slots of a
        // case decide which frames are compared.
        object.index.energy_window = {true, {1, 1, 1}};
        object.index.detector = {true, {1, 1, 1}};
        object.index.rotation = {true, {1, 1, 1}};
        object.index.rr_interval = {true, c.rr};
        object.index.time_slot = {true, c.slots};
        EXPECT_EQ(object.value(GATED_SPECT_GENERAL_KEYS, "!Gated SPECT nesting outer level"),
                  c.expected);
    }
    // A missing vector takes no frame.
    HeaderObject missing;
    missing.kind = {STUDY_GATED_SPECT, 0, TOMO_ACQUIRED};
    missing.index.frames = 3;
    EXPECT_EQ(missing.value(GATED_SPECT_GENERAL_KEYS, "!Gated SPECT nesting outer level"), "Gated");
}

TEST(HeaderSectionKeys, GatedSpectWindows) {
    // Acquired: 8 gates of 2 projections for detector 1, R-R 1; detector 2 too.
    HeaderObject object;
    object.kind = {STUDY_GATED_SPECT, 0, TOMO_ACQUIRED};
    object.index.frames = 6;
    object.index.energy_window = {true, {1, 1, 1, 1, 1, 1}};
    object.index.detector = {true, {1, 1, 1, 2, 2, 1}};
    object.index.rr_interval = {true, {1, 1, 1, 1, 1, 2}};
    object.index.angular_view = {true, {1, 2, 1, 1, 2, 1}};
    object.index.time_slot = {true, {1, 1, 2, 1, 1, 1}};
    object.index.has_counts = true;
    // Frames 4 and 5 of detector 2 have by far the largest maxima, which makes it visible whether
    // a result has included that detector.
    for (int32_t m : {1, 2, 3, 40, 50, 6}) object.index.counts.push_back({m, 0});
    object.u16(0x0028, 0x0103, {0});
    EXPECT_EQ(object.value(GATED_SPECT_WINDOW_KEYS, "!number of images in time window", 1, 1),
              "2");
    // Frames 1, 2 and 3 are those of detector 1 in R-R interval 1, and the maximum covers the
    // three of them, although the image count above is only 2.
    EXPECT_EQ(object.value(GATED_SPECT_WINDOW_KEYS, "maximum pixel count", 1, 1), "3");
    EXPECT_EQ(object.value(GATED_SPECT_WINDOW_KEYS, "!number of images in time window", 1, 2),
              "1");
    // Reconstructed: frames of R-R j and time slot 1; maximum over R-R j.
    object.kind.tomo_kind = TOMO_RECONSTRUCTED;
    // The detector no longer matters: frames 1, 2, 4 and 5 are in R-R interval 1 and time slot 1,
    // while frame 3 is left out for its slot 2.
    EXPECT_EQ(object.value(GATED_SPECT_WINDOW_KEYS, "!number of images in time window", 1, 1),
              "4");
    // With detector 2 included, frame 5 now supplies the maximum for R-R interval 1, where the
    // acquired study gave 3. Interval 2 has only frame 6.
    EXPECT_EQ(object.value(GATED_SPECT_WINDOW_KEYS, "maximum pixel count", 1, 1), "50");
    EXPECT_EQ(object.value(GATED_SPECT_WINDOW_KEYS, "maximum pixel count", 1, 2), "6");
}

}  // namespace
}  // namespace tarvik
