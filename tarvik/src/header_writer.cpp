// The key order of the header: blocks, sections per energy window and the
// loops inside them. Every line is "key := value".
#include "header_writer.h"

#include <algorithm>

#include "header_keys.h"

namespace tarvik {
namespace {

// Headers past this many loop blocks (images, frame groups, time windows,
// detector heads), and past 16 per frame that the file holds, come from
// counts that no acquisition has: a hostile file could otherwise ask for
// billions.
constexpr uint64_t LOOP_BLOCKS_ALWAYS_ALLOWED = uint64_t(1) << 18;
// 2^18 is 262144, so the share per frame takes over only above 16384 frames.
constexpr uint64_t LOOP_BLOCKS_PER_FRAME = 16;

// Writes tables of keys as text lines. It keeps a reference to the context and does not own the
// stream, so both must outlive it.
class HeaderWriter {
public:
    HeaderWriter(FILE *stream, const KeyContext &context) : stream_(stream), c_(context) {}

    template <size_t COUNT>
    void keys(const HeaderKey (&table)[COUNT], uint32_t i = 0, uint32_t j = 0) {
        // Value functions run in table order, one line each. i and j are 0 for keys outside the
        // loops, since windows and loop numbers start at 1.
        for (const HeaderKey &key : table) line(key.text, key.value(c_, i, j));
    }

    // Keys whose text carries the energy window number.
    void numbered_key(const HeaderKey &key, uint32_t i) {
        char text[96];
        // The key text serves as the format here, so it must hold exactly one "%d" and no other
        // conversion. A result longer than 95 characters is cut.
        std::snprintf(text, sizeof text, key.text, int(i));
        line(text, key.value(c_, i, 0));
    }

private:
    void line(const char *key, const std::string &value) {
        const std::string clean = one_line(value);
        // The key goes out through fputs, so a percent sign in it prints as it stands. The value
        // is written by length, so a zero byte would not end it early.
        std::fputs(key, stream_);
        std::fputs(" := ", stream_);
        std::fwrite(clean.data(), 1, clean.size(), stream_);
        std::fputc('\n', stream_);
    }

    FILE *stream_;
    const KeyContext &c_;
};

// A window without an entry gives 0, so its loop does not run.
uint32_t loop_bound(const std::vector<uint32_t> &per_window, uint32_t i) {
    return window_count(per_window, i).value_or(0);
}

// Frames the file really holds: pixel data or index vector entries (Number
// of Frames alone is only a claim).
uint64_t frames_in_file(const NmFrameIndex &index) {
    // The longest source counts, not the sum: 60 counted frames and vectors of 64 and 60 entries
    // give 64.
    size_t frames = index.counts.size();
    for (const IndexVector *vector :
         {&index.energy_window, &index.detector, &index.rotation, &index.phase, &index.rr_interval,
          &index.time_slot, &index.slice, &index.angular_view, &index.time_slice})
        frames = std::max(frames, vector->values.size());
    return frames;
}

// The loop blocks the study sections will write, over all energy windows.
uint64_t loop_blocks(const EnergyWindowCounts &counts, const StudyKind &kind) {
    // These cases must mirror the loops of the section functions; a loop added there and not here
    // escapes the limit. The sum needs 64 bits: 65535 windows with two loops of 65535 blocks each
    // make 8589672450.
    uint64_t blocks = 0;
    for (uint32_t i = 1; i <= counts.windows; ++i) {
        switch (kind.study_type) {
        case STUDY_STATIC: blocks += loop_bound(counts.static_images, i); break;
        case STUDY_DYNAMIC: blocks += loop_bound(counts.frame_groups, i); break;
        case STUDY_GATED: blocks += loop_bound(counts.time_windows, i); break;
        case STUDY_SPECT: blocks += loop_bound(counts.detector_heads, i); break;
        case STUDY_GATED_SPECT:
            blocks += loop_bound(counts.time_windows, i);
            // Added and not multiplied, as the two loops follow each other: 8 time windows and 2
            // heads make 10 blocks.
            blocks += loop_bound(counts.detector_heads, i);
            break;
        default: break;
        }
    }
    return blocks;
}

void static_section(HeaderWriter &out, const KeyContext &c, uint32_t i) {
    out.keys(STATIC_GENERAL_KEYS, i);
    // j starts at 1 and the bound is inclusive, so a count of 0 leaves only the section's general
    // keys.
    for (uint32_t j = 1; j <= loop_bound(c.counts.static_images, i); ++j)
        out.keys(STATIC_IMAGE_KEYS, i, j);
}

void dynamic_section(HeaderWriter &out, const KeyContext &c, uint32_t i) {
    out.keys(DYNAMIC_GENERAL_KEYS, i);
    for (uint32_t j = 1; j <= loop_bound(c.counts.frame_groups, i); ++j)
        out.keys(DYNAMIC_GROUP_KEYS, i, j);
}

void gated_section(HeaderWriter &out, const KeyContext &c, uint32_t i) {
    out.keys(GATED_GENERAL_KEYS, i);
    for (uint32_t j = 1; j <= loop_bound(c.counts.time_windows, i); ++j)
        out.keys(GATED_WINDOW_KEYS, i, j);
}

// The acquired-data or reconstructed-data keys after each detector head.
void tomo_data_keys(HeaderWriter &out, const KeyContext &c, uint32_t i, uint32_t j) {
    // Shared by the SPECT and gated SPECT sections. Any other tomo kind adds no keys after the
    // head.
    if (c.kind.tomo_kind == TOMO_ACQUIRED) out.keys(SPECT_ACQUIRED_KEYS, i, j);
    else if (c.kind.tomo_kind == TOMO_RECONSTRUCTED) out.keys(SPECT_RECONSTRUCTED_KEYS, i, j);
}

void spect_section(HeaderWriter &out, const KeyContext &c, uint32_t i) {
    out.keys(SPECT_GENERAL_KEYS, i);
    for (uint32_t j = 1; j <= loop_bound(c.counts.detector_heads, i); ++j) {
        out.keys(SPECT_HEAD_KEYS, i, j);
        // Must stay inside the loop: each head's data keys follow that head's own keys, before the
        // next head begins.
        tomo_data_keys(out, c, i, j);
    }
}

void gated_spect_section(HeaderWriter &out, const KeyContext &c, uint32_t i) {
    out.keys(GATED_SPECT_GENERAL_KEYS, i);
    for (uint32_t j = 1; j <= loop_bound(c.counts.time_windows, i); ++j)
        out.keys(GATED_SPECT_WINDOW_KEYS, i, j);
    // The head count is written after the last time window and before the first head, so the key
    // order fixes this place.
    out.keys(GATED_SPECT_HEAD_COUNT_KEY, i);
    for (uint32_t j = 1; j <= loop_bound(c.counts.detector_heads, i); ++j) {
        out.keys(GATED_SPECT_HEAD_KEYS, i, j);
        tomo_data_keys(out, c, i, j);
    }
}

}  // namespace

bool write_interfile_header(FILE *stream, AppData *app, IOObject *io,
                            const EnergyWindowCounts &counts, const StudyKind &kind,
                            const NmFrameIndex &index, const std::string &header_name) {
    // Made anew for each header, so nothing carries over from one call to the next.
    StaticImages static_images;
    FrameTallies tallies;
    const KeyContext context{app, io, counts, kind, index, header_name, static_images, tallies};
    HeaderWriter out(stream, context);

    out.keys(PREAMBLE_KEYS);
    out.keys(GENERAL_DATA_KEYS);
    out.keys(GENERAL_IMAGE_DATA_KEYS);

    const uint64_t allowed = std::max<uint64_t>(LOOP_BLOCKS_ALWAYS_ALLOWED,
                                                LOOP_BLOCKS_PER_FRAME * frames_in_file(index));
    const uint64_t blocks = loop_blocks(counts, kind);
    // Tested before the first energy window is written, so a refused header stops cleanly after
    // the general keys and never in the middle of a section.
    if (blocks > allowed) {
        std::fprintf(stderr,
                     "Error: The study's counts ask for %llu header sections, far more than "
                     "its frames; the header holds only its general keys.\n",
                     static_cast<unsigned long long>(blocks));
        out.keys(END_KEY);
        return false;
    }

    for (uint32_t i = 1; i <= counts.windows; ++i) {
        // These texts hold a "%d", so they go through numbered_key; keys() would print it
        // literally.
        for (const HeaderKey &key : ENERGY_WINDOW_NUMBERED_KEYS) out.numbered_key(key, i);
        out.keys(ENERGY_WINDOW_CORRECTION_KEYS, i);
        switch (kind.study_type) {
        case STUDY_STATIC: static_section(out, context, i); break;
        case STUDY_DYNAMIC: dynamic_section(out, context, i); break;
        case STUDY_GATED: gated_section(out, context, i); break;
        case STUDY_SPECT: spect_section(out, context, i); break;
        case STUDY_GATED_SPECT: gated_spect_section(out, context, i); break;
        default: break;
        }
    }
    // Stands outside the window loop: other studies still get the window keys for each window, but
    // their data keys only once.
    if (kind.study_type == STUDY_OTHER) out.keys(OTHER_DATA_KEYS);
    out.keys(END_KEY);
    return true;
}

}  // namespace tarvik
