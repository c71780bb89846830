// What an Interfile header describes, as the check finds it: where the
// image data lie and how (the layout), the study type, and the frames in
// file order with their NM vectors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "interfile_header.h"

namespace velmor {

enum class NumberFormat { signed_integer, unsigned_integer, floating };

struct SampleLayout {
    uint32_t rows = 0;     // "matrix size [2]"
    uint32_t columns = 0;  // "matrix size [1]"
    uint32_t bytes = 0;    // per sample in the data file
    NumberFormat format = NumberFormat::unsigned_integer;
    bool little_endian = false;
    uint64_t frame_bytes() const { return uint64_t(rows) * columns * bytes; }
};

// Values of one part of a header: the first line of each key.
class KeyValues {
public:
    void add(const InterfileNode *line);
    // The value of the key's first line, or null when the part lacks it.
    const InterfileNode *find(uint16_t key, uint32_t index = 0) const;
    const std::vector<const InterfileNode *> &lines() const { return lines_; }

private:
    std::vector<const InterfileNode *> lines_;
    // The first line of each known key and index: a value is looked up, not
    // searched for (a header may hold hundreds of thousands of lines, and
    // some values are read once per energy window or detector).
    std::unordered_map<uint64_t, const InterfileNode *> first_;
};

// A study section ("STATIC STUDY (General)" and what follows it) with its
// groups: frames, frame groups or time windows.
struct StudySection {
    KeyValues values;              // every line of the section
    std::vector<KeyValues> groups; // the lines of each "(each ...)" part
};

enum class StudyType { static_study, dynamic, gated, tomographic, gated_tomographic, other };

// The NM vectors and counts of the frames.
struct FramePlan {
    std::string value3;          // third value of Image Type
    bool reconstructed = false;
    std::vector<uint16_t> pointer;  // Frame Increment Pointer: elements of group 0054
    // One vector per pointer entry, each with a value per frame.
    std::vector<std::vector<uint16_t>> vectors;
    uint16_t energy_windows = 1, detectors = 1, phases = 0, intervals = 0, time_slots = 0,
             slices = 0, time_slices = 0;
    uint32_t frames_in_rotation = 0;  // P of tomographic studies
    bool one_group = false;           // the sections did not add up
};

struct InterfileStudy {
    std::string header_path;
    std::string data_name;   // "name of data file" as written
    std::string data_path;   // where it was found
    uint64_t data_offset = 0;
    SampleLayout layout;
    uint32_t images = 0;
    StudyType type = StudyType::other;
    KeyValues all;                     // the whole header
    std::vector<StudySection> sections;
    FramePlan plan;
    const KeyDefinitions *keys = nullptr;
    LogHandle log = nullptr;

    // Index of a key by its printed text (the definitions must hold it).
    uint16_t key(const char *text) const;
    // The first value of a key anywhere in the header ("" when absent).
    std::string value(const char *text, uint32_t index = 0) const;
};

// Describes the study of a tree; null with *error naming the file and what
// was wrong.
std::unique_ptr<InterfileStudy> describe_study(const VelmorInterfileHeader &header, std::string *error);

// Lays out the frames of the study (sets study.plan); false with *error set.
bool plan_frames(InterfileStudy &study, std::string *error);

}  // namespace velmor
