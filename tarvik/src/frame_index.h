// The NM frame index: per-frame index vectors and the per-energy-window
// counts that the header's loops and the image data file follow.
#pragma once

#include "nm_object.h"
#include "nm_records.h"

namespace tarvik {

// Fills F, N, the index vectors the study type needs and the per-window
// counts. Missing elements leave defaults (F 0, N 1, count elements 1) and
// absent vectors. Returns 0.
int16_t collect_frame_index(const NmObject &object, const StudyKind &kind,
                            EnergyWindowCounts *counts, NmFrameIndex *index);

// One per-window count: for energy window i, the highest number in 1..limit
// that the `numbered` entry of a counted frame carries in windows 1..i (the
// marks accumulate across windows). A limit of 1 gives 1 in every entry; a
// limit of 0 counts nothing. With no energy-window filter every counted
// frame belongs to every window. With a detector filter only frames of the
// selected detector count. Work is one pass over the frames.
struct GroupCountRule {
    const IndexVector *numbered = nullptr;
    uint32_t limit = 0;
    bool filter_window = true;
    const IndexVector *detector_filter = nullptr;  // null: every detector
    uint16_t selected_detector = 0;
};
std::vector<uint32_t> highest_marks_per_window(const NmFrameIndex &index, uint32_t windows,
                                               const GroupCountRule &rule);

// Frames 1..F that an index vector can speak for (entries beyond the shortest
// of the given vectors match nothing).
uint32_t frames_covered(int32_t frames, std::initializer_list<const IndexVector *> vectors);

}  // namespace tarvik
