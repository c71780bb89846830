// A statistics record that formats itself as one tab-separated line.
#include <cstdio>
#include <cstdlib>

#include "velmor1.h"

namespace {
// Formats a record's texts and numbers into one heap-allocated line that the record owns.
// initStatistics has to run first, because formatting frees whatever line the record already
// holds. A returned line stays valid until the record is formatted again or freed; the texts
// themselves are neither copied nor released.
constexpr const char *kFormat =
    "%s\t%s\t%s\t%s\t%ld\t%ld\t%ld\t%ld\t%5.2f\t%5.2f\t%d\t%d\t%d\t%d\t%s\n";

// A missing optional text shows as an empty field.
const char *text_or_empty(const char *text) { return text ? text : ""; }
}  // namespace

extern "C" {

VELMOR_EXPORT void initStatistics(Statistics *record) {
    if (!record) return;
    record->text1 = record->text2 = record->text3 = record->text4 = nullptr;
    record->long1 = record->long2 = record->long3 = record->long4 = -1;
    record->float1 = record->float2 = -1.0f;
    record->int1 = record->int2 = record->int3 = record->int4 = -1;
    record->text5 = nullptr;
    record->line = nullptr;
}

VELMOR_EXPORT const char *getStatisticsStr(Statistics *record) {
    if (!record || !record->text1 || !record->text2) return "STAT error";
    const auto print = [record](char *buffer, size_t size) {
        return std::snprintf(buffer, size, kFormat, record->text1, record->text2,
                             text_or_empty(record->text3), text_or_empty(record->text4),
                             long(record->long1), long(record->long2), long(record->long3),
                             long(record->long4), double(record->float1), double(record->float2),
                             record->int1, record->int2, record->int3, record->int4,
                             text_or_empty(record->text5));
    };
    // The pass without a buffer only measures; the length leaves out the terminator, hence the
    // extra byte in the allocation.
    const int length = print(nullptr, 0);
    if (length < 0) return "STAT error";
    char *line = static_cast<char *>(std::malloc(size_t(length) + 1));
    if (!line) return "STAT error";
    print(line, size_t(length) + 1);
    // The old line goes only after the new one is written, so a failed allocation leaves the
    // earlier result usable.
    std::free(record->line);
    record->line = line;
    return line;
}

VELMOR_EXPORT void freeStatistics(Statistics *record) {
    if (!record) return;
    std::free(record->line);
    record->line = nullptr;
}

}  // extern "C"
