// The frame index: Number of Frames, energy windows, index vectors and the
// per-window counts of images, frame groups, time windows and detector heads.
#include <gtest/gtest.h>

#include "fake_object.h"
#include "frame_index.h"

namespace tarvik {
namespace {

using testing::FakeObject;

// Checks collect_frame_index() on objects built in memory. Each test sets the frame count, the
// numbers of windows, phases, intervals or detectors, and the vectors that give one entry per
// frame, then goes through collect() and compares the results. The counts are vectors with one
// entry per energy window, and which of them is filled depends on the study kind. Expected numbers
// are small enough to follow by hand, except in the last test, which is about the amount of work.
const StudyKind STATIC_KIND{STUDY_STATIC, 0, TOMO_NONE};
const StudyKind DYNAMIC_KIND{STUDY_DYNAMIC, 0, TOMO_NONE};
const StudyKind GATED_KIND{STUDY_GATED, 0, TOMO_NONE};
const StudyKind SPECT_ACQUIRED{STUDY_SPECT, 0, TOMO_ACQUIRED};
const StudyKind SPECT_RECON{STUDY_SPECT, 0, TOMO_RECONSTRUCTED};
const StudyKind GATED_SPECT_ACQUIRED{STUDY_GATED_SPECT, 0, TOMO_ACQUIRED};
const StudyKind GATED_SPECT_RECON{STUDY_GATED_SPECT, 0, TOMO_RECONSTRUCTED};

// Both outputs of one call, so that a test can check the counts and the vectors they came from
// together.
struct Collected {
    EnergyWindowCounts counts;
    NmFrameIndex index;
};

// The selected detector is an input although it sits in the index that the call fills, so it is
// set before the call. A nonzero return is recorded as a failure, but the test goes on with
// whatever was collected.
Collected collect(const FakeObject &object, const StudyKind &kind, uint16_t detector = 1) {
    Collected c;
    c.index.selected_detector = detector;
    EXPECT_EQ(collect_frame_index(object, kind, &c.counts, &c.index), 0);
    return c;
}

TEST(FrameIndex, NumberOfFramesAndWindows) {
    struct Case {
        const char *name;
        // nullopt leaves the element out of the object, which is a different case from text that
        // holds no number.
        std::optional<std::string> frames;
        int32_t expected;
    } cases[] = {
        {"absent", std::nullopt, 0},
        {"plain", "12", 12},
        {"padded", " 7 ", 7},
        {"negative counts as 0", "-5", 0},
        {"not a number", "abc", 0},
        {"above 32767", "40000", 40000},
        {"beyond 32 bits is clamped", "99999999999", 2147483647},
    };
    for (const Case &c : cases) {
        FakeObject object;
        if (c.frames) object.set_text(0x0028, 0x0008, *c.frames);
        EXPECT_EQ(collect(object, STATIC_KIND).index.frames, c.expected) << c.name;
    }

    FakeObject object;
    EXPECT_EQ(collect(object, STATIC_KIND).counts.windows, 1u) << "absent: 1";
    object.set_u16(0x0054, 0x0011, {3});
    // The same object is read again after each change; set_u16() and set() replace the former
    // value, so only the latest one counts.
    EXPECT_EQ(collect(object, STATIC_KIND).counts.windows, 3u);
    object.set(0x0054, 0x0011, {2});  // one byte: no value
    EXPECT_EQ(collect(object, STATIC_KIND).counts.windows, 1u) << "length 1";
}

TEST(FrameIndex, StaticImagesOfTheSelectedDetector) {
    FakeObject object;
    object.set_text(0x0028, 0x0008, "4");
    object.set_u16(0x0054, 0x0011, {2});
    object.set_u16(0x0054, 0x0010, {1, 1, 2, 2});
    object.set_u16(0x0054, 0x0020, {1, 2, 1, 2});
    // Detector 1 has frames 1 and 3, which lie in windows 1 and 2, hence one image in each. Frames
    // 2 and 4 belong to detector 2 and are left out.
    auto c = collect(object, STATIC_KIND);
    EXPECT_EQ(c.counts.static_images, (std::vector<uint32_t>{1, 1}));
    EXPECT_TRUE(c.counts.frame_groups.empty());
    // The selection affects the counts only: the vector itself keeps all four entries, those of
    // the other detector included.
    EXPECT_EQ(c.index.energy_window.values.size(), 4u);

    // Entries beyond a vector's own length match no frame.
    object.set_text(0x0028, 0x0008, "6");
    object.set_u16(0x0054, 0x0010, {1, 1, 2, 2, 1, 1});
    // The detector vector still has four entries. Frames 2 and 4 match detector 2 in windows 1 and
    // 2; frames 5 and 6 are in window 1 but have no detector entry, so window 1 stays at 1.
    c = collect(object, STATIC_KIND, 2);
    EXPECT_EQ(c.counts.static_images, (std::vector<uint32_t>{1, 1}));

    // No Number of Frames: every count 0.
    FakeObject empty;
    empty.set_u16(0x0054, 0x0011, {2});
    // The result is still sized by the number of windows, with a 0 for each, and is not left
    // empty.
    EXPECT_EQ(collect(empty, STATIC_KIND).counts.static_images, (std::vector<uint32_t>{0, 0}));
}

TEST(FrameIndex, FrameGroupsAccumulateAcrossWindows) {
    // Each row gives P, then the window, phase and detector of every frame, then the groups
    // expected for windows 1 and 2. In the first row window 1 marks phases 1 and 2 and window 2
    // marks only phase 1, yet window 2 also gets 2, because marks carry over from window to
    // window.
    struct Case {
        const char *name;
        uint16_t phases;
        std::vector<uint16_t> windows_of_frames, phases_of_frames, detectors;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"window 2 sees phases of window 1", 2, {1, 1, 2}, {1, 2, 1}, {1, 1, 1}, {2, 2}},
        {"one phase: all 1", 1, {1, 2}, {7, 9}, {1, 1}, {1, 1}},
        {"other detector ignored", 3, {1, 1, 1}, {1, 2, 3}, {1, 2, 2}, {1, 1}},
        {"highest marked phase, not the number of marks", 4, {1, 1, 2}, {1, 3, 4}, {1, 1, 1},
         {3, 4}},
        {"phase above P not counted", 2, {1, 1}, {1, 3}, {1, 1}, {1, 1}},
        {"zero phases count nothing", 0, {1}, {1}, {1}, {0, 0}},
        {"window outside 1..N", 3, {3, 1}, {3, 1}, {1, 1}, {1, 1}},
    };
    // In the row with four phases, window 1 marks 1 and 3 and so counts 3, not 2; window 2 adds
    // phase 4 and counts 4. With P = 1 the answer is 1 for each window even though the entries 7
    // and 9 lie above P.
    for (const Case &c : cases) {
        FakeObject object;
        object.set_text(0x0028, 0x0008, std::to_string(c.windows_of_frames.size()));
        // Fixed at two windows, so each expected vector has two entries, also where no frame names
        // window 2.
        object.set_u16(0x0054, 0x0011, {2});
        object.set_u16(0x0054, 0x0031, {c.phases});
        std::vector<uint8_t> ew, ph, det;
        // u16_bytes() takes only an initializer list, so the vectors are written out by hand as
        // low byte, then 0. Values in the table must therefore stay below 256.
        for (auto v : c.windows_of_frames) ew.insert(ew.end(), {uint8_t(v), 0});
        for (auto v : c.phases_of_frames) ph.insert(ph.end(), {uint8_t(v), 0});
        for (auto v : c.detectors) det.insert(det.end(), {uint8_t(v), 0});
        object.set(0x0054, 0x0010, ew);
        object.set(0x0054, 0x0030, ph);
        object.set(0x0054, 0x0020, det);
        EXPECT_EQ(collect(object, DYNAMIC_KIND).counts.frame_groups, c.expected) << c.name;
    }
    // No Number of Phases: one group per window.
    FakeObject object;
    object.set_text(0x0028, 0x0008, "2");
    EXPECT_EQ(collect(object, DYNAMIC_KIND).counts.frame_groups, (std::vector<uint32_t>{1}));
}

TEST(FrameIndex, TimeWindowsAndDetectorHeads) {
    // Gated: R-R intervals of the selected detector.
    FakeObject gated;
    gated.set_text(0x0028, 0x0008, "4");
    gated.set_u16(0x0054, 0x0061, {8});
    gated.set_u16(0x0054, 0x0010, {1, 1, 1, 1});
    gated.set_u16(0x0054, 0x0020, {1, 1, 1, 2});
    gated.set_u16(0x0054, 0x0060, {1, 2, 3, 8});
    // Frame 4 has interval 8 but belongs to detector 2, so the highest interval seen for detector
    // 1 is 3.
    EXPECT_EQ(collect(gated, GATED_KIND).counts.time_windows, (std::vector<uint32_t>{3}));

    // Acquired SPECT: every detector of the window counts.
    FakeObject spect;
    spect.set_text(0x0028, 0x0008, "4");
    spect.set_u16(0x0054, 0x0011, {2});
    spect.set_u16(0x0054, 0x0021, {2});
    spect.set_u16(0x0054, 0x0010, {1, 1, 2, 2});
    spect.set_u16(0x0054, 0x0020, {1, 2, 1, 2});
    // Detector 1 is selected, yet both windows report 2 heads, because here the detector vector is
    // what gets counted and not a filter.
    EXPECT_EQ(collect(spect, SPECT_ACQUIRED).counts.detector_heads,
              (std::vector<uint32_t>{2, 2}));
    // With the number of detectors down to 1, the unchanged entries for detector 2 no longer raise
    // the count.
    spect.set_u16(0x0054, 0x0021, {1});
    EXPECT_EQ(collect(spect, SPECT_ACQUIRED).counts.detector_heads,
              (std::vector<uint32_t>{1, 1}));

    // Reconstructed SPECT: one head per window, the slice vector kept.
    FakeObject recon;
    recon.set_text(0x0028, 0x0008, "3");
    recon.set_u16(0x0054, 0x0080, {1, 2, 3});
    auto r = collect(recon, SPECT_RECON);
    EXPECT_EQ(r.counts.detector_heads, (std::vector<uint32_t>{1}));
    EXPECT_EQ(r.index.slice.values, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_FALSE(r.index.energy_window.present);

    // Acquired gated SPECT: no detector filter for the time windows.
    FakeObject gspect;
    gspect.set_text(0x0028, 0x0008, "4");
    gspect.set_u16(0x0054, 0x0021, {2});
    gspect.set_u16(0x0054, 0x0061, {4});
    gspect.set_u16(0x0054, 0x0010, {1, 1, 1, 1});
    gspect.set_u16(0x0054, 0x0020, {1, 1, 2, 2});
    gspect.set_u16(0x0054, 0x0060, {1, 2, 1, 4});
    // The selected detector has only intervals 1 and 2. The 4 expected below comes from frame 4 of
    // detector 2, so filtering by detector would give 2 instead.
    auto g = collect(gspect, GATED_SPECT_ACQUIRED);
    EXPECT_EQ(g.counts.time_windows, (std::vector<uint32_t>{4}));
    EXPECT_EQ(g.counts.detector_heads, (std::vector<uint32_t>{2}));

    // Reconstructed gated SPECT with several R-R intervals: every window gets
    // the intervals of all frames (no energy window vector is read).
    FakeObject grecon;
    grecon.set_text(0x0028, 0x0008, "3");
    grecon.set_u16(0x0054, 0x0011, {2});
    grecon.set_u16(0x0054, 0x0061, {3});
    // Puts all frames in window 2. If this vector were read, window 1 would have no intervals; the
    // expected {2, 2} shows that it is not. The 2 is the highest interval present, below the 3
    // announced.
    grecon.set_u16(0x0054, 0x0010, {2, 2, 2});
    grecon.set_u16(0x0054, 0x0060, {2, 1, 2});
    auto gr = collect(grecon, GATED_SPECT_RECON);
    EXPECT_EQ(gr.counts.time_windows, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(gr.counts.detector_heads, (std::vector<uint32_t>{1, 1}));
    // With a single interval the count is 1 for each window, although the vector still holds
    // entries of 2.
    grecon.set_u16(0x0054, 0x0061, {1});
    EXPECT_EQ(collect(grecon, GATED_SPECT_RECON).counts.time_windows,
              (std::vector<uint32_t>{1, 1}));
}

TEST(FrameIndex, OtherStudiesReadNothing) {
    FakeObject object;
    object.set_text(0x0028, 0x0008, "2");
    object.set_u16(0x0054, 0x0010, {1, 1});
    // The last kind is SPECT that is neither acquired nor reconstructed; it must behave like a
    // study of no known type. The object does hold a window vector, so present staying false means
    // it was not read.
    for (StudyKind kind : {StudyKind{STUDY_OTHER, 0, 0}, StudyKind{STUDY_UNKNOWN, 0, 0},
                           StudyKind{STUDY_SPECT, 0, TOMO_NONE}}) {
        auto c = collect(object, kind);
        EXPECT_FALSE(c.index.energy_window.present);
        EXPECT_TRUE(c.counts.static_images.empty() && c.counts.frame_groups.empty() &&
                    c.counts.time_windows.empty() && c.counts.detector_heads.empty());
    }
}

TEST(FrameIndex, WorkIsBoundedByTheVectors) {
    // A huge Number of Frames with short vectors and counts of 65535 returns
    // at once: only the frames the vectors speak for are looked at.
    FakeObject object;
    object.set_text(0x0028, 0x0008, "2147483647");
    object.set_u16(0x0054, 0x0011, {65535});
    object.set_u16(0x0054, 0x0031, {65535});
    object.set_u16(0x0054, 0x0010, {1, 65535});
    object.set_u16(0x0054, 0x0020, {1, 1});
    object.set_u16(0x0054, 0x0030, {65535, 3});
    // Frame 1 marks phase 65535 in window 1, which is already the highest possible, and the
    // windows after it inherit that. Frame 2 marks phase 3 in window 65535, which must not lower
    // the result. Plain loops would visit two thousand million frames for each of 65535 windows.
    auto c = collect(object, DYNAMIC_KIND);
    // Has to stop the test on a wrong size, since the last entry is indexed below.
    ASSERT_EQ(c.counts.frame_groups.size(), 65535u);
    EXPECT_EQ(c.counts.frame_groups[0], 65535u);
    EXPECT_EQ(c.counts.frame_groups[65534], 65535u);
}

}  // namespace
}  // namespace tarvik
