// The tools that write output files, as the table of output cases drives
// them: each writer makes its input and then one output at a given name.
#pragma once

#include <string>
#include <vector>

namespace output_cases {

// Exit status of a writer's child process whose program could not be started
// (for example when the unprivileged user may not enter a folder above it).
constexpr int kCannotStartProgram = 124;

struct Writer {
    const char *name;
    // Writes the writer's input file into `directory`; returns its path.
    std::string (*make_input)(const std::string &directory);
    // Writes the output named `target` from `input`, in a child process of
    // the test (it may exec a program); returns the exit status.
    int (*write)(const std::string &input, const std::string &target);
    // The output's name in `directory`, made of `stem` (the writer adds the
    // ending its tool needs, such as ".img").
    std::string (*target_name)(const std::string &stem);
    // Other files one run writes beside the target (tarvik's header and image).
    std::vector<std::string> (*companions)(const std::string &target_name);
    // The tool writes an output over the file its bytes come from, as a save
    // over the file it read does; otherwise it refuses such an output.
    bool writes_over_its_input;
    // A refused output ends the run with a non-zero status (lorvat instead
    // lists to the standard output stream, as its command line promises).
    bool refusal_fails;
    // Whether two outputs of the same input are the same output; null: the
    // same bytes (a tool that gives every run fresh UIDs compares the rest).
    bool (*same_output)(const std::string &a, const std::string &b);
    // The output is a file the run names from its input, writes beside it
    // and then reads back (brenlo's '_' pixel copy): it cannot be a pipe or a
    // device, its folder is the input's, so never one the user may not write,
    // and its name is as long as the input's.
    bool read_back_beside_input = false;
    // Writes the output as `write` does, with the log file `log` (-l); null
    // for a writer that keeps no log.
    int (*write_logged)(const std::string &input, const std::string &target, const std::string &log) = nullptr;
    // A further file the run reads beside its input (quenby's image data
    // file); null when there is none.
    std::string (*further_input)(const std::string &input) = nullptr;
    // The output never takes a name that another file (or a link) holds: the
    // run then writes it under a fresh name, which it removes at its end, and
    // leaves what held the name as it was (brenlo's '_' pixel copy).
    bool never_replaces = false;
};

// Two outputs are the same output of a writer.
bool same_output(const Writer &writer, const std::string &a, const std::string &b);

// Every writer the cases run against.
const std::vector<Writer> &writers();

}  // namespace output_cases
