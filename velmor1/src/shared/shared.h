// Code shared by the core library and velmor1: both compile these sources.
// The exported C functions of both homes (codec map, loader, directory walk)
// are declared in velmor.h; what they need besides lives here, in a namespace
// of hidden visibility, so that each library binds to its own copy and exports
// only the C names.
#pragma once

#include <cstdint>
#include <string>

#include "velmor.h"
#include "velmor1.h"

#if defined(__GNUC__)
#define VELMOR_SHARED_HIDDEN __attribute__((visibility("hidden")))
#else
#define VELMOR_SHARED_HIDDEN
#endif

namespace velmor_shared VELMOR_SHARED_HIDDEN {

// Text comparisons: every name and UID comparison of the library ignores case.
bool equal_ignoring_case(const char *a, const char *b);
// First occurrence of needle in text, ignoring case; null when none.
const char *find_ignoring_case(const char *text, const char *needle);

// Option tables.
intptr_t opts_init(OPTS *table, const char *letters, char prefix, char assignment,
                   const char *separators, int allow_repeat, char reserved);
int32_t opts_reinit(OPTS *table);
int32_t opts_next(OPTS *table, const char *position, char *letter_out, char **position_out);
int32_t opts_value_length(OPTS *table, const char *position, char **end_out);
int32_t opts_copy_value(OPTS *table, const char *position, char *buffer, int32_t maximum,
                        char **end_out);
int32_t opts_count(OPTS *table, const char *string);
int32_t opts_alloc_table(OPTS *table, int32_t count);
int32_t opts_build_table(OPTS *table, const char *string, char ***names_out, char ***values_out);
int32_t opts_free_table(OPTS *table);
int32_t opts_free(OPTS *table);
intptr_t opts_init_parameter_list(OPTS *table, const char *letters);  // 'a=1,b=2'

// Codec parameters. The PNG filter choices: an index 0..6 names one of these
// libpng filter flag sets: 0 leaves the choice to the coder, then none, sub,
// up, average, Paeth, and all of them.
inline constexpr int16_t kPngFilterFlags[7] = {0, 8, 16, 32, 64, 128, 248};
int32_t pass_parameters_to_codec(AppData *app, const char *codec, const char *parameters);
int32_t set_png_private(PNGPrivate *settings, const char *parameters);

// Codec map.
int32_t add_to_codec_map(CodecMap *map, const char *uid, const char *codec, const char *library,
                         const char *fourth);
int32_t load_codec_map_file(CodecMap *map, const char *path);
enum class MapField { uid, codec, library };
// The `want` text of the first entry whose `key` text equals the given text.
const char *map_lookup(const CodecMap *map, MapField key, const char *text, MapField want);

// Codec libraries.
int32_t library_position(const AppData *app, const char *library);
void *dyn_lib_function(const char *library, const char *function, void **handle_out);

// Directory walk.
uint32_t current_entry_attributes();

}  // namespace velmor_shared
