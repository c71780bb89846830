// One conversion as a command line or a command-file line asks for it.
#pragma once

#include <optional>
#include <string>

namespace brenlo {

struct ConversionRequest {
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<std::string> log;
    bool skip_retired = false;             // -r
    std::optional<std::string> nm_letter;  // -n
};

// Runs one conversion: 0 on success, 1 on failure. `command_file` names the
// command file the request came from (null in switch mode): no output, log
// or pixel copy may be written over it.
int convert_acr_file(const ConversionRequest &request, const char *command_file);

// Writes "No input file specified" or "No outputfile specified" and returns
// false when the request lacks one of the two names.
bool has_file_names(const ConversionRequest &request);

}  // namespace brenlo
