// velmor1.h publishes the option-table record that the core's option code
// works on, which keeps its own copy of the record's definition: the two must
// agree field by field, or a caller's table would be read at wrong offsets.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "velmor1.h"

// The core's copy, read a second time into a namespace of its own.
namespace core_copy {
#undef VELMOR_OPTS_RECORD
#include "codec_map/option_record.h"
}  // namespace core_copy

namespace {

#define SAME_FIELD(field)                                                            \
    static_assert(offsetof(OPTS, field) == offsetof(core_copy::OPTS, field), #field); \
    static_assert(sizeof(OPTS::field) == sizeof(core_copy::OPTS::field), #field)

SAME_FIELD(initialised);
SAME_FIELD(separators);
SAME_FIELD(separator_count);
SAME_FIELD(prefix);
SAME_FIELD(assignment);
SAME_FIELD(letters);
SAME_FIELD(found);
SAME_FIELD(letter_count);
SAME_FIELD(allow_repeat);
SAME_FIELD(last_index);
SAME_FIELD(scan_start);
SAME_FIELD(reserved);
SAME_FIELD(names);
SAME_FIELD(values);
SAME_FIELD(entries);
static_assert(sizeof(OPTS) == sizeof(core_copy::OPTS), "record size");

TEST(OptionRecord, ResultCodesAgreeWithTheCoresCopy) {
    const struct {
        int published, core;
    } codes[] = {
        {OPTS_NULL_TABLE, core_copy::OPTS_NULL_TABLE},
        {OPTS_NOT_INITIALISED, core_copy::OPTS_NOT_INITIALISED},
        {OPTS_TOO_MANY_SEPARATORS, core_copy::OPTS_TOO_MANY_SEPARATORS},
        {OPTS_NO_FURTHER_OPTION, core_copy::OPTS_NO_FURTHER_OPTION},
        {OPTS_TOO_MANY_LETTERS, core_copy::OPTS_TOO_MANY_LETTERS},
        {OPTS_UNKNOWN_LETTER, core_copy::OPTS_UNKNOWN_LETTER},
        {OPTS_REPEATED_LETTER, core_copy::OPTS_REPEATED_LETTER},
        {OPTS_NO_MEMORY, core_copy::OPTS_NO_MEMORY},
        {OPTS_EMPTY_STRING, core_copy::OPTS_EMPTY_STRING},
    };
    for (const auto &code : codes) EXPECT_EQ(code.published, code.core);
}

}  // namespace
