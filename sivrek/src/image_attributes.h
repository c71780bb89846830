// The attributes of an object's image that the picture is made from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velmor.h"

namespace sivrek {

struct ImageAttributes {
    // Required, as stored.
    uint16_t rows = 0;
    uint16_t columns = 0;
    uint16_t bits_allocated = 0;
    uint16_t bits_stored = 0;
    uint16_t high_bit = 0;
    uint16_t pixel_representation = 0;
    // Optional: one sample per pixel and no photometric text when absent.
    uint16_t samples_per_pixel = 1;
    std::string photometric;  // blanks cut off
    float window_center = 0.0f;
    bool has_window_center = false;
    float window_width = -1.0f;
    bool has_window_width = false;
    float rescale_intercept = 0.0f;  // 0 when the object has none
    float rescale_slope = 1.0f;
    bool rescale = false;            // the object has a Rescale Slope
};

// Reads the attributes of the object's top level into a fresh record: nothing
// of an earlier object carries over. Returns the name of the first required
// element that is missing (or too short to hold its value), else nothing.
std::optional<std::string> readImageAttributes(AppData *app, DicomObject *object,
                                               ImageAttributes &attributes);

}  // namespace sivrek
