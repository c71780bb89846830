// Running the codec plug-ins as a program does (codec map, loader, writer)
// through codec_convert, and the python checks of their output. Shared by the
// tests of the gzip and the lossless JPEG plug-in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace codec_runs {

// The build's plug-in directory: the plug-ins and the lossless JPEG programs.
inline std::string plugin_dir() { return velmor_testing::binary_dir() + "/plugins"; }
inline std::string tool(const std::string &relative) { return velmor_testing::source_dir() + "/" + relative; }

// Runs a python check; what it prints is the failure message.
inline void python_check(const std::vector<std::string> &arguments) {
    const velmor_testing::RunResult result = velmor_testing::run_program(velmor_testing::python(), arguments);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// Writes the generated image `name` (mirtle/tests/tools/codec_images.py) as a
// native DICOM file in the scratch directory.
inline std::string make_case(const velmor_testing::ScratchDir &scratch, const std::string &name) {
    const std::string path = scratch.file(name + ".dcm");
    const velmor_testing::RunResult made = velmor_testing::run_program(
        velmor_testing::python(), {tool("mirtle/tests/tools/codec_images.py"), "make", name, path});
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
}

// codec_convert with the project's codec map; `environment` adds NAME=VALUE.
inline velmor_testing::RunResult convert(const std::vector<std::string> &arguments,
                                         velmor_testing::RunOptions options = {}) {
    options.env.push_back("VELMOR_DEF_PATH=" + velmor_testing::definition_dir());
    return velmor_testing::run_program(velmor_testing::binary_dir() + "/mirtle/codec_convert", arguments, options);
}

// The images of the round trips: every kind of sample the plug-ins carry.
inline std::vector<const char *> round_trip_images() {
    return {"u8",  "u12",   "u16",      "s8",         "s12",        "s16",  "u16_8stored",
            "u12_high_bits", "one_pixel", "one_row", "one_column", "flat", "u16_big_endian"};
}

}  // namespace codec_runs
