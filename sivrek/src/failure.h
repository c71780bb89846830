// How a conversion step says why it failed: the tool's fixed text, and the
// file with what was wrong with it, shown on the line after the text.
#pragma once

#include <optional>
#include <string>

namespace sivrek {

struct Failure {
    std::string text;    // the tool's own message, verbatim
    std::string reason;  // "<file>: what was wrong"
};

using Outcome = std::optional<Failure>;

// The fixed texts.
extern const char *const kStoreFailureText;    // "Error in storing picture data."
extern const char *const kOpenFailureText;     // "Error in opening DICOM object."

}  // namespace sivrek
