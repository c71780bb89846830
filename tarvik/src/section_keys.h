// Key value functions that more than one study section writes.
#pragma once

#include "key_value.h"

namespace tarvik {

// Image layout keys (key_value.cpp): matrix sizes with or without the
// message of a missing element, number format, bytes per pixel, scaling.
std::string columns_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string rows_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string columns_quiet_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string rows_quiet_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string number_format_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string bytes_per_pixel_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string scaling_x_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string scaling_y_key(const KeyContext &c, uint32_t i, uint32_t j);

// Time-window keys of gated studies (keys_gated.cpp); j is the time window.
std::string time_windows_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string time_window_number_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string frame_time_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string framing_method_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string window_lower_limit_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string window_upper_limit_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string acquired_share_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string cycles_acquired_key(const KeyContext &c, uint32_t i, uint32_t j);

// Detector-head keys of SPECT studies (keys_spect.cpp); j is the head.
std::string detector_heads_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string head_images_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string process_status_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string projections_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string extent_of_rotation_key(const KeyContext &c, uint32_t i, uint32_t j);
std::string time_per_projection_key(const KeyContext &c, uint32_t i, uint32_t j);

}  // namespace tarvik
