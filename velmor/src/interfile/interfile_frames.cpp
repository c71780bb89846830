// The frames of an Interfile study in file order, with the NM vectors that
// say where each belongs: energy window, detector, phase, R-R interval, time
// slot, rotation, angular view, slice. Frames are never reordered.
#include <algorithm>
#include <functional>

#include "interfile_study.h"
#include "interfile_text.h"

namespace velmor {

namespace {

// Elements of group 0054 that vectors and counts use.
enum : uint16_t {
    kEnergyWindowVector = 0x0010,
    kDetectorVector = 0x0020,
    kPhaseVector = 0x0030,
    kRotationVector = 0x0050,
    kIntervalVector = 0x0060,
    kTimeSlotVector = 0x0070,
    kSliceVector = 0x0080,
    kAngularViewVector = 0x0090,
    kTimeSliceVector = 0x0100,
};

constexpr uint64_t kMaxCount = 65535;

// One frame's place: a value per vector of the plan's pointer.
using Place = std::vector<uint16_t>;

class Planner {
public:
    Planner(InterfileStudy &study, std::string *error) : study_(study), plan_(study.plan), error_(error) {}

    bool run() {
        if (!read_counts()) return false;
        switch (study_.type) {
        case StudyType::static_study:
        case StudyType::other:
            return plan_static();
        case StudyType::dynamic:
            return plan_dynamic();
        case StudyType::gated:
            return plan_gated();
        case StudyType::tomographic:
            return reconstructed() ? plan_recon_tomo() : plan_tomo();
        case StudyType::gated_tomographic:
            return reconstructed() ? plan_recon_gated_tomo() : plan_gated_tomo();
        }
        return false;
    }

private:
    bool fail(const std::string &text) {
        *error_ = study_.header_path + ": " + text;
        return false;
    }

    // A count key of a part of the header; nullopt when absent or empty.
    bool count(const KeyValues &values, const char *key, std::optional<uint64_t> *out) {
        out->reset();
        const InterfileNode *line = values.find(study_.key(key));
        if (!line || !*line->value) return true;
        std::string problem;
        *out = whole_value(line->value, kMaxCount, &problem);
        if (!*out) return fail(std::string("\"") + key + "\" \"" + line->value + "\" " + problem);
        return true;
    }

    bool reconstructed() const { return same_word(study_.value("process status"), "Reconstructed"); }

    bool read_counts() {
        std::optional<uint64_t> windows, heads;
        if (!count(study_.all, "number of energy windows", &windows) ||
            !count(study_.all, "number of detector heads", &heads))
            return false;
        energy_windows_ = std::max<uint64_t>(windows.value_or(1), 1);
        energy_windows_ = std::max<uint64_t>(energy_windows_, study_.sections.size());
        heads_ = std::max<uint64_t>(heads.value_or(1), 1);
        return true;
    }

    // Energy windows that hold images: one per section, and the sections'
    // structure repeated for windows the header names but gives no section.
    uint64_t windows() const { return energy_windows_; }

    void start(const char *value3, std::vector<uint16_t> pointer) {
        plan_.value3 = value3;
        plan_.pointer = std::move(pointer);
        plan_.vectors.assign(plan_.pointer.size(), {});
    }

    void add_frame(const Place &place) {
        for (size_t i = 0; i < place.size(); ++i) plan_.vectors[i].push_back(place[i]);
    }

    size_t frames() const { return plan_.vectors.empty() ? 0 : plan_.vectors[0].size(); }
    // More frames than a study can hold: every loop stops (hostile counts
    // multiply to billions).
    bool full() const { return frames() > kMaxCount; }

    // Ends a plan: the frames must be the images; when the sections do not
    // add up to them, `one_group` lays them out as one group instead.
    bool finish(const std::function<void()> &one_group) {
        if (study_.images == 0) study_.images = uint32_t(std::min<size_t>(frames(), kMaxCount));
        if (frames() == study_.images && frames() != 0) return true;
        if (frames() != 0 || study_.images != 0)
            log_message(study_.log,
                        (study_.header_path + ": the study sections give " + std::to_string(frames()) +
                         " images, not the " + std::to_string(study_.images) +
                         " of \"total number of images\": all images form one group")
                            .c_str(),
                        LOG_WARNING);
        if (study_.images == 0) return true;  // reported by the size check
        plan_.vectors.assign(plan_.pointer.size(), {});
        plan_.one_group = true;
        one_group();
        return true;
    }

    // Counts from 1 to n within a group.
    static uint16_t number(uint64_t i) { return uint16_t(i + 1); }

    // The frames of every energy window: `places` gives those of one section
    // (its first vector value, the window, is set here). Windows beyond the
    // sections repeat the last one; a section is laid out once.
    bool per_window(const std::function<bool(const StudySection &, std::vector<Place> &)> &places_of) {
        std::vector<Place> places;
        const size_t sections = study_.sections.size();
        for (uint64_t w = 0; w < windows() && !full(); ++w) {
            if (w < sections) {
                places.clear();
                if (!places_of(study_.sections[w], places)) return false;
            } else if (places.empty()) {
                break;
            }
            for (Place place : places) {
                if (full()) break;
                place[0] = number(w);
                add_frame(place);
            }
        }
        return true;
    }

    // A section's places are bounded like the frames.
    static bool room(const std::vector<Place> &places) { return places.size() <= kMaxCount; }

    bool plan_static() {
        start("STATIC", {kEnergyWindowVector, kDetectorVector});
        const bool ok = per_window([&](const StudySection &section, std::vector<Place> &places) {
            std::optional<uint64_t> images;
            if (!count(section.values, "number of images/energy window", &images)) return false;
            const uint64_t n = images.value_or(section.groups.size());
            for (uint64_t i = 0; i < n && room(places); ++i) places.push_back({0, 1});
            return true;
        });
        if (!ok) return false;
        plan_.energy_windows = uint16_t(windows());
        return finish([&] {
            plan_.energy_windows = 1;
            for (uint32_t i = 0; i < study_.images; ++i) add_frame({1, 1});
        });
    }

    bool plan_dynamic() {
        start("DYNAMIC", {kEnergyWindowVector, kDetectorVector, kPhaseVector, kTimeSliceVector});
        uint64_t most_groups = 0, most_images = 0;
        const bool ok = per_window([&](const StudySection &section, std::vector<Place> &places) {
            most_groups = std::max<uint64_t>(most_groups, section.groups.size());
            for (size_t g = 0; g < section.groups.size() && room(places); ++g) {
                std::optional<uint64_t> images;
                if (!count(section.groups[g], "number of images this frame group", &images)) return false;
                most_images = std::max(most_images, images.value_or(0));
                for (uint64_t i = 0; i < images.value_or(0) && room(places); ++i)
                    places.push_back({0, 1, number(g), number(i)});
            }
            return true;
        });
        if (!ok) return false;
        plan_.energy_windows = uint16_t(windows());
        plan_.phases = uint16_t(std::min(most_groups, kMaxCount));
        plan_.time_slices = uint16_t(std::min(most_images, kMaxCount));
        return finish([&] {
            plan_.energy_windows = 1;
            plan_.phases = 1;
            plan_.time_slices = uint16_t(study_.images);
            for (uint32_t i = 0; i < study_.images; ++i) add_frame({1, 1, 1, number(i)});
        });
    }

    // Images of each time window of a section.
    bool window_images(const StudySection &section, std::vector<uint64_t> *slots) {
        slots->clear();
        for (const KeyValues &group : section.groups) {
            std::optional<uint64_t> images;
            if (!count(group, "number of images in time window", &images)) return false;
            slots->push_back(images.value_or(0));
        }
        return true;
    }

    void note_windows(const std::vector<uint64_t> &slots) {
        plan_.intervals = uint16_t(std::max<uint64_t>(plan_.intervals, std::min<uint64_t>(slots.size(), kMaxCount)));
        for (uint64_t n : slots)
            plan_.time_slots = uint16_t(std::max<uint64_t>(plan_.time_slots, std::min(n, kMaxCount)));
    }

    bool plan_gated() {
        start("GATED", {kEnergyWindowVector, kDetectorVector, kIntervalVector, kTimeSlotVector});
        std::vector<uint64_t> slots;
        const bool ok = per_window([&](const StudySection &section, std::vector<Place> &places) {
            if (!window_images(section, &slots)) return false;
            note_windows(slots);
            for (size_t t = 0; t < slots.size() && room(places); ++t)
                for (uint64_t s = 0; s < slots[t] && room(places); ++s)
                    places.push_back({0, 1, number(t), number(s)});
            return true;
        });
        if (!ok) return false;
        plan_.energy_windows = uint16_t(windows());
        return finish([&] {
            plan_.energy_windows = 1;
            plan_.intervals = 1;
            plan_.time_slots = uint16_t(study_.images);
            for (uint32_t i = 0; i < study_.images; ++i) add_frame({1, 1, 1, number(i)});
        });
    }

    // Images of a section's energy window: "number of images/energy window",
    // else `fallback`.
    bool window_total(const StudySection &section, uint64_t fallback, uint64_t *images) {
        std::optional<uint64_t> value;
        if (!count(section.values, "number of images/energy window", &value)) return false;
        *images = value.value_or(fallback);
        return true;
    }

    // Tomographic studies without a study section (or with one lacking its
    // counts) still have their projections.
    const std::vector<StudySection> &tomo_sections() {
        if (study_.sections.empty()) study_.sections.emplace_back();
        return study_.sections;
    }

    bool plan_tomo() {
        start("TOMO", {kEnergyWindowVector, kDetectorVector, kRotationVector, kAngularViewVector});
        plan_.detectors = uint16_t(heads_);
        std::optional<uint64_t> projections;
        if (!count(study_.all, "number of projections", &projections)) return false;
        tomo_sections();
        bool even = true;
        const bool ok = per_window([&](const StudySection &section, std::vector<Place> &places) {
            uint64_t images = 0;
            if (!window_total(section, projections.value_or(0) * heads_, &images)) return false;
            if (images == 0 && !section.values.find(study_.key("number of images/energy window")))
                images = study_.images;  // STIR-like headers: all images are this window's
            even = even && images != 0 && images % heads_ == 0;
            const uint64_t per_head = even ? images / heads_ : 0;
            plan_.frames_in_rotation = uint32_t(std::min(per_head, kMaxCount));
            for (uint64_t h = 0; h < heads_ && even && room(places); ++h)
                for (uint64_t p = 0; p < per_head && room(places); ++p)
                    places.push_back({0, number(h), 1, number(p)});
            return true;
        });
        if (!ok) return false;
        if (!even) plan_.vectors.assign(plan_.pointer.size(), {});
        plan_.energy_windows = uint16_t(windows());
        return finish([&] {
            plan_.energy_windows = 1;
            plan_.detectors = 1;
            plan_.frames_in_rotation = study_.images;
            for (uint32_t i = 0; i < study_.images; ++i) add_frame({1, 1, 1, number(i)});
        });
    }

    bool plan_recon_tomo() {
        start("RECON TOMO", {kSliceVector});
        plan_.reconstructed = true;
        std::optional<uint64_t> projections;
        if (!count(study_.all, "number of projections", &projections)) return false;
        plan_.frames_in_rotation = uint32_t(projections.value_or(0));
        const uint32_t images = study_.images ? study_.images : uint32_t(section_images());
        for (uint32_t i = 0; i < images; ++i) add_frame({number(i)});
        plan_.slices = uint16_t(frames());
        return finish([&] {
            for (uint32_t i = 0; i < study_.images; ++i) add_frame({number(i)});
            plan_.slices = uint16_t(study_.images);
        });
    }

    // Slices of a reconstructed study without a total: the sections' own counts.
    uint64_t section_images() {
        uint64_t sum = 0;
        for (const StudySection &section : study_.sections) {
            std::optional<uint64_t> images;
            if (count(section.values, "number of images/energy window", &images) && images) sum += *images;
            else if (count(section.values, "number of slices", &images) && images) sum += *images;
            if (sum > kMaxCount) break;
        }
        return std::min(sum, kMaxCount);
    }

    // Which level of a gated SPECT study's frame order is the outer one: the
    // header's word ("SPECT", else "Gated"), or none when it gives no value.
    enum class Nesting { unstated, gated, spect };
    Nesting nesting() const {
        const std::string outer = study_.value("gated SPECT nesting outer level");
        if (trim_blanks(outer).empty()) return Nesting::unstated;
        return same_word(outer, "SPECT") ? Nesting::spect : Nesting::gated;
    }

    bool gated_spect_outer() const { return nesting() != Nesting::gated; }

    bool plan_gated_tomo() {
        start("GATED TOMO", {kEnergyWindowVector, kDetectorVector, kRotationVector, kIntervalVector,
                             kTimeSlotVector, kAngularViewVector});
        plan_.detectors = uint16_t(heads_);
        std::optional<uint64_t> projections;
        if (!count(study_.all, "number of projections", &projections)) return false;
        const bool spect_outer = gated_spect_outer();
        std::vector<uint64_t> slots;
        bool even = true;
        const bool ok = per_window([&](const StudySection &section, std::vector<Place> &places) {
            if (!window_images(section, &slots)) return false;
            note_windows(slots);
            uint64_t all_slots = 0;
            for (uint64_t n : slots) all_slots += n;
            uint64_t images = 0;
            if (!window_total(section, projections.value_or(0) * heads_ * all_slots, &images)) return false;
            const uint64_t per_view = heads_ * all_slots;
            even = even && per_view != 0 && images != 0 && images % per_view == 0;
            const uint64_t views = even ? images / per_view : 0;
            plan_.frames_in_rotation = uint32_t(std::min(views, kMaxCount));
            for (size_t t = 0; t < slots.size() && even && room(places); ++t) {
                if (slots[t] == 0) continue;
                for (uint64_t h = 0; h < heads_ && room(places); ++h)
                    for (uint64_t outer = 0; outer < (spect_outer ? views : slots[t]) && room(places); ++outer)
                        for (uint64_t inner = 0; inner < (spect_outer ? slots[t] : views) && room(places); ++inner) {
                            const uint64_t view = spect_outer ? outer : inner;
                            const uint64_t slot = spect_outer ? inner : outer;
                            places.push_back({0, number(h), 1, number(t), number(slot), number(view)});
                        }
            }
            return true;
        });
        if (!ok) return false;
        if (!even) plan_.vectors.assign(plan_.pointer.size(), {});
        plan_.energy_windows = uint16_t(windows());
        return finish([&] {
            plan_.energy_windows = 1;
            plan_.detectors = 1;
            plan_.intervals = 1;
            plan_.time_slots = 1;
            plan_.frames_in_rotation = study_.images;
            for (uint32_t i = 0; i < study_.images; ++i) add_frame({1, 1, 1, 1, 1, number(i)});
        });
    }

    // Each time window holds "number of images in time window" images: its
    // time slots, each of "number of slices" slices (without that key, one
    // slot of all the window's images). Writers fill that key in their own
    // ways (tarvik with the slices of one slot, medcon with the slots): when
    // the windows read so do not hold the study's images, every time window
    // has the same slots, the total divided by the windows and the slices.
    bool plan_recon_gated_tomo() {
        start("RECON GATED TOMO", {kIntervalVector, kTimeSlotVector, kSliceVector});
        plan_.reconstructed = true;
        std::optional<uint64_t> slices, projections;
        if (!count(study_.all, "number of slices", &slices) ||
            !count(study_.all, "number of projections", &projections))
            return false;
        plan_.frames_in_rotation = uint32_t(projections.value_or(0));
        std::vector<uint64_t> images;
        bool even = true;
        for (const StudySection &section : study_.sections) {
            // Frames have no energy window here: a header that repeats the
            // windows once per energy window describes the images once they
            // are all laid out.
            if (full() || !even || (study_.images && frames() == study_.images)) break;
            if (!window_images(section, &images)) return false;
            plan_.intervals = uint16_t(std::max<uint64_t>(plan_.intervals, std::min<uint64_t>(images.size(), kMaxCount)));
            for (size_t t = 0; t < images.size() && even && !full(); ++t) {
                const uint64_t per_slot = slices.value_or(images[t]);
                even = per_slot != 0 && images[t] % per_slot == 0;
                if (even) add_time_window(t, images[t] / per_slot, per_slot);
            }
        }
        if ((!even || (study_.images && frames() != study_.images)) && !same_slots_in_every_window(slices))
            plan_.vectors.assign(plan_.pointer.size(), {});
        return finish([&] {
            plan_.intervals = 1;
            plan_.time_slots = 1;
            plan_.slices = uint16_t(study_.images);
            for (uint32_t i = 0; i < study_.images; ++i) add_frame({1, 1, number(i)});
        });
    }

    // The frames of time window t of a reconstructed study: `slots` time
    // slots of `slices` slices, in the order of the header's nesting (slices
    // within a slot unless it says "SPECT").
    void add_time_window(uint64_t t, uint64_t slots, uint64_t slices) {
        plan_.slices = uint16_t(std::max<uint64_t>(plan_.slices, std::min(slices, kMaxCount)));
        plan_.time_slots = uint16_t(std::max<uint64_t>(plan_.time_slots, std::min(slots, kMaxCount)));
        const bool slices_outer = nesting() == Nesting::spect;
        const uint64_t outer_count = slices_outer ? slices : slots, inner_count = slices_outer ? slots : slices;
        for (uint64_t outer = 0; outer < outer_count && !full(); ++outer)
            for (uint64_t inner = 0; inner < inner_count && !full(); ++inner)
                add_frame({number(t), number(slices_outer ? inner : outer), number(slices_outer ? outer : inner)});
    }

    // Lays out every time window of the first section with the same number
    // of slots, "total number of images" / (time windows x "number of
    // slices"); false (nothing laid out) when that does not divide evenly.
    bool same_slots_in_every_window(const std::optional<uint64_t> &slices) {
        uint64_t windows = 0;
        for (const StudySection &section : study_.sections)
            if (!section.groups.empty()) {
                windows = section.groups.size();
                break;
            }
        if (!study_.images || !slices || *slices == 0 || windows == 0 || windows > kMaxCount ||
            study_.images % (windows * *slices) != 0)
            return false;
        plan_.vectors.assign(plan_.pointer.size(), {});
        plan_.intervals = uint16_t(windows);
        plan_.slices = plan_.time_slots = 0;
        for (uint64_t t = 0; t < windows && !full(); ++t)
            add_time_window(t, study_.images / (windows * *slices), *slices);
        return true;
    }

    InterfileStudy &study_;
    FramePlan &plan_;
    std::string *error_;
    uint64_t energy_windows_ = 1;
    uint64_t heads_ = 1;
};

}  // namespace

bool plan_frames(InterfileStudy &study, std::string *error) {
    study.plan = FramePlan{};
    return Planner(study, error).run();
}

}  // namespace velmor
