// Running the tarvik program from tests, through the test kit, and what its
// messages must show.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace tarvik::testing {

using velmor_testing::file_exists;
using velmor_testing::read_file;
using velmor_testing::run_program;
using velmor_testing::RunResult;
using velmor_testing::ScratchDir;

// True when every line of `lines` appears in `text`, in this order (other
// lines may come between them).
inline bool has_lines_in_order(const std::string &text, const std::vector<std::string> &lines) {
    size_t at = 0;
    for (const std::string &line : lines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos) return false;
        at = found + line.size();
    }
    return true;
}

// The messages of the image data file writer: none may show in a conversion
// that succeeds.
inline bool has_image_message(const std::string &text) {
    for (const char *message :
         {"No Image in the DICOM IOD", "Could not", "Not supported", "No codec", "holds no image"})
        if (text.find(message) != std::string::npos) return true;
    return false;
}

inline RunResult run_tarvik(const std::vector<std::string> &args) {
    return run_program(TARVIK_PROGRAM, args);
}

inline std::string fixture(const std::string &name) {
    return std::string(TARVIK_FIXTURE_DIR) + "/" + name;
}

}  // namespace tarvik::testing
