// The frame order and the per-window counts are computed by bucketing; these
// tests hold them against the plain nested loops over the counts (small
// counts, random index vectors), which must give the same result.
#include <gtest/gtest.h>

#include <random>

#include "frame_index.h"
#include "image_file.h"

namespace tarvik {
namespace {

// A vector entry as the loops test it: a missing vector, or an entry beyond
// its length, matches nothing.
bool entry_is(const IndexVector &v, uint32_t n, uint32_t wanted) { return v.matches(n, wanted); }

// The loops of the image data file, word for word.
std::vector<uint32_t> nested_order(const StudyKind &kind, uint32_t N, const NmFrameIndex &x,
                                   uint32_t F, uint32_t P, uint32_t R, uint32_t D) {
    // Collects frame numbers counted from 1. A study type without a case leaves it empty.
    std::vector<uint32_t> out;
    const uint32_t sel = x.selected_detector;
    switch (kind.study_type) {
    // The window loop is outermost, so frames are sorted by window and keep their own order inside
    // it. With N = 2, windows {2, 1, 2} and all frames on the selected detector, the order is 2,
    // 1, 3.
    case 1:
        for (uint32_t w = 1; w <= N; ++w)
            for (uint32_t n = 1; n <= F; ++n)
                if (entry_is(x.energy_window, n, w) && entry_is(x.detector, n, sel)) out.push_back(n);
        break;
    // A frame has one window and one phase, so it comes out at most once, and not at all if either
    // number is 0 or above its count.
    case 2:
        for (uint32_t w = 1; w <= N; ++w)
            for (uint32_t p = 1; p <= P; ++p)
                for (uint32_t n = 1; n <= F; ++n)
                    if (entry_is(x.energy_window, n, w) && entry_is(x.phase, n, p) &&
                        entry_is(x.detector, n, sel))
                        out.push_back(n);
        break;
    // Same shape as the phase case, with the interval vector and R in place of the phase vector
    // and P.
    case 3:
        for (uint32_t w = 1; w <= N; ++w)
            for (uint32_t r = 1; r <= R; ++r)
                for (uint32_t n = 1; n <= F; ++n)
                    if (entry_is(x.energy_window, n, w) && entry_is(x.rr_interval, n, r) &&
                        entry_is(x.detector, n, sel))
                        out.push_back(n);
        break;
    case 4:
        // Frames go out in file order and no vector is consulted, so missing or short vectors and
        // zero counts of windows or detectors drop nothing.
        if (kind.tomo_kind == 2) {
            for (uint32_t n = 1; n <= F; ++n) out.push_back(n);
        } else {
            // The detector is a loop level here, not a filter: sel plays no part, and frames of
            // detectors 1 to D follow one another within each window.
            for (uint32_t w = 1; w <= N; ++w)
                for (uint32_t d = 1; d <= D; ++d)
                    for (uint32_t n = 1; n <= F; ++n)
                        if (entry_is(x.energy_window, n, w) && entry_is(x.detector, n, d))
                            out.push_back(n);
        }
        break;
    case 5:
        if (kind.tomo_kind == 2) {
            // w is not part of the condition, so the list for all intervals is repeated N times.
            // With N = 2, R = 2 and intervals {2, 1} the result is 2, 1, 2, 1; with N = 0 it is
            // empty.
            for (uint32_t w = 1; w <= N; ++w)
                for (uint32_t r = 1; r <= R; ++r)
                    for (uint32_t n = 1; n <= F; ++n)
                        if (entry_is(x.rr_interval, n, r)) out.push_back(n);
        } else {
            // The nesting fixes the priority: window first, then interval, then detector, and the
            // frame number only breaks ties.
            for (uint32_t w = 1; w <= N; ++w)
                for (uint32_t r = 1; r <= R; ++r)
                    for (uint32_t d = 1; d <= D; ++d)
                        for (uint32_t n = 1; n <= F; ++n)
                            if (entry_is(x.energy_window, n, w) && entry_is(x.rr_interval, n, r) &&
                                entry_is(x.detector, n, d))
                                out.push_back(n);
        }
        break;
    }
    return out;
}

// Draws a vector that is often slightly wrong on purpose, so that missing vectors, bad lengths and
// numbers outside the counted range all meet the code under test.
IndexVector random_vector(std::mt19937 &rng, uint32_t frames, uint32_t limit) {
    IndexVector v;
    std::uniform_int_distribution<int> presence(0, 9);
    // One of ten equally likely draws, so about a tenth of the vectors are missing.
    if (presence(rng) == 0) return v;  // missing
    v.present = true;
    // Sometimes shorter or longer than the frames; entries 0..limit+1.
    std::uniform_int_distribution<uint32_t> length(frames > 2 ? frames - 2 : 0, frames + 2);
    // The ends 0 and limit + 1 lie just outside the valid numbers 1 to limit, and an entry with
    // either must match no loop step.
    std::uniform_int_distribution<uint32_t> value(0, limit + 1);
    // The length lies within two of the frame count. Its lower end is held at 0 for two frames or
    // fewer, where the unsigned subtraction would otherwise wrap; a vector can thus be present and
    // still empty.
    v.values.resize(length(rng));
    for (auto &e : v.values) e = uint16_t(value(rng));
    return v;
}

TEST(FrameOrderReference, BucketingEqualsTheNestedLoops) {
    // The fixed seed repeats the same rounds on each run with the same standard library, so a
    // round number in a failure message can be reproduced. Adding or moving a draw changes the
    // rounds after it.
    std::mt19937 rng(20240131);
    // Study type first, tomo kind last. Types 4 and 5 appear twice because the tomo kind selects a
    // different set of loops for them.
    const StudyKind kinds[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 1},
                               {4, 0, 2}, {5, 0, 1}, {5, 0, 2}};
    // Starting at 0 lets rounds occur with no windows, phases, intervals, detectors or frames at
    // all.
    std::uniform_int_distribution<uint32_t> small(0, 4), frames_of(0, 24);
    for (int round = 0; round < 3000; ++round) {
        // Takes the kinds in turn, so 3000 rounds give each of the seven at least 428.
        const StudyKind kind = kinds[round % 7];
        const uint32_t N = small(rng), P = small(rng), R = small(rng), D = small(rng);
        const uint32_t F = frames_of(rng);
        NmFrameIndex x;
        // Gives 1, 2 or 3: a draw of 4 becomes 1 + 4 % 3 = 2.
        x.selected_detector = uint16_t(1 + small(rng) % 3);
        x.energy_window = random_vector(rng, F, N);
        // The limit is at least 3 so that each detector that can be selected may also occur in the
        // vector, even when D is 0.
        x.detector = random_vector(rng, F, std::max(D, 3u));
        x.phase = random_vector(rng, F, P);
        x.rr_interval = random_vector(rng, F, R);
        // The order here is D, P, R, while nested_order() takes P, R, D; the values share one
        // type, so a mix-up would compile.
        OrderCounts counts{D, P, R};
        FrameOrderResult got = order_frames(kind, N, x, F, counts);
        // One-detector studies whose selected detector has no frame stop
        // with a message instead of an empty order.
        bool detector_has_frames = false;
        for (uint32_t n = 1; n <= F; ++n)
            detector_has_frames = detector_has_frames || x.detector.matches(n, x.selected_detector);
        // Study types 1 to 3 are the ones that filter by the selected detector. With F = 0 success
        // is still expected, with an empty order.
        if (kind.study_type <= 3 && F > 0 && !detector_has_frames) {
            ASSERT_FALSE(got.ok) << "round " << round;
            continue;
        }
        ASSERT_TRUE(got.ok);
        // order_frames() returns one pass and a repeat count, so the passes are written out in
        // full before they are compared with the loops.
        std::vector<uint32_t> flat;
        for (uint32_t pass = 0; pass < got.order.repeat; ++pass)
            flat.insert(flat.end(), got.order.frames.begin(), got.order.frames.end());
        ASSERT_EQ(flat, nested_order(kind, N, x, F, P, R, D))
            << "round " << round << " type " << kind.study_type << " tomo " << kind.tomo_kind;
    }
}

// The cumulative marks of the per-window counts, as loops: marks are set for
// windows 1..i and never cleared; the count is the highest marked number.
std::vector<uint32_t> marks_by_loops(const NmFrameIndex &x, uint32_t N, uint32_t limit,
                                     const IndexVector &numbered, bool filter_detector,
                                     std::vector<uint32_t> *mark_counts) {
    // Stays 0 for a window while nothing has been marked yet, and throughout when limit is 0.
    std::vector<uint32_t> result(N, 0);
    mark_counts->assign(N, 0);
    // With one possible number the answer is 1 for each window without looking at a vector, even
    // for windows that have no frames.
    if (limit == 1) {
        std::fill(result.begin(), result.end(), 1u);
        std::fill(mark_counts->begin(), mark_counts->end(), 1u);
        return result;
    }
    // One slot more than limit, so a number is its own index and slot 0 stays unused. Declared
    // outside the window loop, which is what makes the marks accumulate.
    std::vector<uint32_t> marks(limit + 1, 0);
    // A negative frame count becomes 0 before the conversion, which would otherwise turn it into a
    // huge unsigned number.
    const uint32_t F = x.frames > 0 ? uint32_t(x.frames) : 0;
    for (uint32_t i = 1; i <= N; ++i) {
        for (uint32_t n = 1; n <= F; ++n) {
            if (!x.energy_window.matches(n, i)) continue;
            if (filter_detector && !x.detector.matches(n, x.selected_detector)) continue;
            // A frame beyond the end of the vector has no number, and 0 or a number above limit
            // marks nothing; the upper check also keeps the index inside marks.
            auto number = numbered.entry(n);
            if (number && *number >= 1 && *number <= limit) ++marks[*number];
        }
        // Going upwards, the last marked number overwrites the earlier ones and so is the highest.
        // Marks on 1 and 3 give a result of 3 but a mark count of 2.
        for (uint32_t m = 1; m <= limit; ++m) {
            if (marks[m]) {
                result[i - 1] = m;
                ++(*mark_counts)[i - 1];
            }
        }
    }
    return result;
}

TEST(FrameOrderReference, GroupCountsEqualTheMarks) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> small(0, 5), frames_of(0, 30);
    int without_gaps = 0;
    for (int round = 0; round < 3000; ++round) {
        const uint32_t N = small(rng), limit = small(rng);
        NmFrameIndex x;
        x.frames = int32_t(frames_of(rng));
        x.selected_detector = uint16_t(1 + small(rng) % 2);
        x.energy_window = random_vector(rng, uint32_t(x.frames), N);
        x.detector = random_vector(rng, uint32_t(x.frames), 2);
        x.phase = random_vector(rng, uint32_t(x.frames), limit);
        // Even rounds filter by the selected detector, odd rounds pass no detector vector in the
        // rule and count the frames of all detectors.
        const bool filter = round % 2 == 0;
        std::vector<uint32_t> mark_counts;
        std::vector<uint32_t> expected = marks_by_loops(x, N, limit, x.phase, filter, &mark_counts);
        GroupCountRule rule{&x.phase, limit, true, filter ? &x.detector : nullptr,
                            x.selected_detector};
        ASSERT_EQ(highest_marks_per_window(x, N, rule), expected) << "round " << round;
        // Where the marked numbers have no gaps this is the number of marks.
        if (expected == mark_counts) ++without_gaps;
    }
    // Makes sure the random rounds also include enough cases where highest number and number of
    // marks agree, and not just vectors with gaps.
    EXPECT_GT(without_gaps, 100);
}

}  // namespace
}  // namespace tarvik
