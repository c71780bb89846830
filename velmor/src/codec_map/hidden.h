// The codec-map code is linked into both the core library and velmor1; each
// library keeps its own copy of these helpers and exports only the C names.
#pragma once

#if defined(__GNUC__)
#define VELMOR_CODEC_MAP_HIDDEN __attribute__((visibility("hidden")))
#else
#define VELMOR_CODEC_MAP_HIDDEN
#endif
