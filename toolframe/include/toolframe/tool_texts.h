// The fixed texts and the table row of each small command-line tool.
//
// lorvat, sivrek and quenby share one frame; everything in which they differ
// is a ToolTexts value, so each tool only adds its own switches and work.
#pragma once

#include <cstddef>

namespace toolframe {

// Which file names a command line must carry to be complete.
enum class RequiredNames {
    input,                 // -i
    input_or_input_dir,    // -i or -I
    input_and_output,      // -i and -o
};

struct ToolTexts {
    const char *tool_name;        // given to init_AppData
    const char *option_string;    // for getopt1
    const char *usage_synopsis;   // after "  <program> " in the usage text
    const char *help_synopsis;    // after "  <program> " in the help text
    const char *const *switch_lines;  // help lines after "Switches:", null-terminated
    const char *const *terms_pieces;  // the terms text, written piece by piece, null-terminated
    RequiredNames required;
    bool mask_during_scan;        // the tool passes the mask to log_mask while scanning
    const char *scan_failure_text;
    const char *work_failure_text;
};

extern const ToolTexts lorvat_texts;
extern const ToolTexts sivrek_texts;
extern const ToolTexts quenby_texts;

// The version text every tool gives to init_AppData.
extern const char *const tool_version;

}  // namespace toolframe
