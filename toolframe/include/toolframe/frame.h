// The frame of the small command-line tools: process-wide run state, the
// three printers, the option scan and the main sequence.
//
// A tool fills a ToolHooks with its own option letters, its work and its end
// calls, and its main() is one call to run_tool().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolframe/tool_texts.h"
#include "toolframe/verbosity.h"
#include "velmor.h"
#include "velmor_support/same_file.h"

namespace toolframe {

// One run per process: the state every step of the frame and the tool reads.
struct ToolState {
    const ToolTexts *texts = nullptr;
    AppData app{};
    char version_line[128] = {};  // filled by init_AppData (at most 64 bytes)
    Getopt1State scanner{};
    int argc = 0;
    char **argv = nullptr;

    std::optional<std::string> input_name;       // -i
    std::optional<std::string> output_name;      // -o
    std::optional<std::string> log_name;         // -l
    std::optional<std::string> input_dir_name;   // -I (sivrek)
    std::optional<std::string> output_dir_name;  // -O (sivrek)

    uint16_t verbosity_mask = 0;

    // Write defaults for the tool's IOObject, set by the scan.
    int32_t meta_ts_write = -1;
    int32_t dataset_ts_write = -1;
    int16_t meta_header = 1;
    int16_t copy_pixel_data = 1;

    // The handle every printer and log call passes.
    LogHandle log_handle() const { return app.log_handle; }
};

// The run state of this process.
ToolState &tool_state();

// What a tool adds to the frame. Every hook may be null.
struct ToolHooks {
    // A letter of the tool's option string that the frame does not handle;
    // returns the number of errors it found (0 or 1).
    int (*own_option)(ToolState &state, int letter) = nullptr;
    // After the option loop, before the required names are checked: a choice
    // the tool cannot serve ends the run here, whatever else is missing
    // (quenby's "-doc").
    void (*after_options)(ToolState &state) = nullptr;
    // After init_AppData (quenby sets up its Interfile record here).
    void (*after_init)(ToolState &state) = nullptr;
    // The files the run reads and writes besides the -i and -o files (a
    // picture named after the input, the files of sivrek's folder and its
    // list, quenby's image data file): the log must be none of them. Asked
    // only when a log is named, before it is created.
    void (*run_files)(const ToolState &state, std::vector<velmor_support::RunFile> &files) = nullptr;
    // After log_start stored the handle in the AppData.
    void (*after_log_start)(ToolState &state) = nullptr;
    // The tool's work; a non-zero status ends the run with the work failure text.
    int16_t (*work)(ToolState &state) = nullptr;
    // The tool's own end calls, before done_AppData.
    void (*end_calls)(ToolState &state) = nullptr;
};

// Writes the version line to the standard error stream and ends the run
// successfully: asking for the version is not a failure.
[[noreturn]] void printVersion();
// Writes the usage text to the standard error stream and ends the run through
// log_abort (a non-zero status).
[[noreturn]] void printUsage(const char *program);
// Writes the help and terms texts to the standard output stream and ends the
// run successfully.
[[noreturn]] void printHelp(const char *program);

// The help, usage and version texts as they are printed.
std::string usage_text(const ToolTexts &texts, const char *version_line, const char *program);
std::string help_text(const ToolTexts &texts, const char *version_line, const char *program);

// Scans the options into the run state; 0 when the command line is complete,
// else shows the usage text (which ends the run).
int16_t parseCommandLine(int argc, char **argv, const ToolHooks &hooks);

// Ends the run through log_abort with a fixed text and, on the next line, the
// reason the core library gave for the failure that the text names (the file
// and what was wrong with it), when it gave one.
[[noreturn]] void abort_with_reason(AppData *app, const char *text);
// The same with a reason the caller has (another library's, or its own):
// the fixed text and, on the next line, the reason when it is not empty.
[[noreturn]] void abort_with_reason(LogHandle log, const char *text, const std::string &reason);

// The main sequence: records, options, log, work, end calls. Returns the exit
// status of a run that reaches its end (0).
int run_tool(const ToolTexts &texts, const ToolHooks &hooks, int argc, char **argv);

}  // namespace toolframe
