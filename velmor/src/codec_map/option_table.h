// Option tables: scanning short option strings such as 'c=5,m=0' or
// '-a:1 -b:2' letter by letter, and turning a whole string into a table of
// names and values. velmor1 exports these under its own names.
#pragma once

#include <cstdint>

#include "hidden.h"
#include "option_record.h"

namespace velmor_codec_map VELMOR_CODEC_MAP_HIDDEN {

intptr_t opts_init(OPTS *table, const char *letters, char prefix, char assignment,
                   const char *separators, int allow_repeat, char reserved);
intptr_t opts_init_parameter_list(OPTS *table, const char *letters);  // 'a=1,b=2'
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

}  // namespace velmor_codec_map
