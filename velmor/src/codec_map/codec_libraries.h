// The codec libraries an AppData has registered, and run-time lookups of a
// function in a shared library.
#pragma once

#include <cstdint>

#include "hidden.h"
#include "velmor.h"

namespace velmor_codec_map VELMOR_CODEC_MAP_HIDDEN {

// 1-based position of the registered codec library of that name, or 0.
int32_t library_position(const AppData *app, const char *library);
// The function of a library loaded with dlopen, or null (the library is then
// closed again); the handle goes to handle_out when it is given.
void *dyn_lib_function(const char *library, const char *function, void **handle_out);

}  // namespace velmor_codec_map
