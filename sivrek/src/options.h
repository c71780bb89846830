// sivrek's own switches and the values they set.
#pragma once

#include <cstdint>
#include <string>

#include "toolframe/frame.h"

namespace sivrek {

struct PictureFormat {
    const char *name;
    const char *extension;
};

// "gif" and "png"; -f selects one.
extern const PictureFormat picture_formats[2];

struct PictureOptions {
    int format = 0;                 // index into picture_formats
    std::string excluded_extension; // "." and the -z text; empty without -z
    bool has_excluded_extension = false;
    // Counted from 0. Read as given, so that a number no object has (a
    // negative one, or one above 65,535) is refused as a frame that does
    // not exist, with the number given.
    int64_t frame_number = 0;
    int16_t msb = 0;
    int64_t minimum = 0, maximum = 0;
    float window_center = 0.0f, window_width = 0.0f;
    int16_t sub_x = 0, sub_y = 0;
    int64_t size_x = 0, size_y = 0;
    int16_t interpolation = 1;      // cleared by -s; resampling always steps

    bool msb_mode = false;
    bool min_max_mode = false;
    bool minimum_given = false, maximum_given = false;
    bool window_center_given = false, window_width_given = false;
    bool subsample_x = false, subsample_y = false;
    bool size_x_given = false, size_y_given = false;

    const char *extension() const { return picture_formats[format].extension; }
};

// The options of this run.
PictureOptions &picture_options();

// Acts on one of sivrek's letters; returns the number of errors (0 or 1).
int own_option(toolframe::ToolState &state, int letter);

// Reads one switch's argument into `options` (the scan's work for each letter
// other than the file and directory names).
void apply_option(PictureOptions &options, int letter, const char *argument);

}  // namespace sivrek
