// The element listing: a header naming the transfer syntaxes and the
// preamble, then one line per element in tag order, indented by depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "field_switches.h"
#include "velmor.h"

namespace lorvat {

// The size of a listing line with its terminating zero.
constexpr std::size_t line_buffer_size = 1280;

// Everything one listing reads and writes.
struct ListingContext {
    AppData *app = nullptr;
    const IOObject *io = nullptr;
    FILE *out = nullptr;
    FieldSwitches switches;
    uint16_t sequence_depth = 0;
    uint16_t item_depth = 0;
    // One line at a time, kept here rather than on the stack of each level
    // of the walk through nested sequences.
    char line[line_buffer_size] = {};
};

// The name of a transfer-syntax code as the listing shows it.
const char *transfer_syntax_name(int32_t code);

// Builds the line of one element into `line` (at most size - 1 characters).
void formatElementLine(const ListingContext &context, const ElementNode *node, char *line,
                       std::size_t size);

// Writes the line of one element, then the lines of its children.
void listElement(ListingContext &context, const ElementNode *node);

// Writes the whole listing of an imported object; returns 0.
int16_t listObject(ListingContext &context, const std::string &switch_text);

// The tool's work: dictionary, import, listing to the -o file or the
// standard output stream; ends the run through log_abort on a failure.
struct ListRequest {
    AppData *app = nullptr;
    const char *input_name = nullptr;
    const char *output_name = nullptr;  // null: standard output stream
    std::string switch_text;
    int32_t meta_ts_write = -1;
    int32_t dataset_ts_write = -1;
    int16_t meta_header = 1;
};
int16_t listObjectFile(const ListRequest &request);

}  // namespace lorvat
