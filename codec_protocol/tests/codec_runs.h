// Running the codec plug-ins as a program does (codec map, loader, writer)
// through codec_convert, and the python checks of their output. Shared by the
// tests of the gzip and the lossless JPEG plug-in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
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

// Writes the generated image `name` (codec_protocol/tests/tools/codec_images.py) as a
// native DICOM file in the scratch directory.
inline std::string make_case(const velmor_testing::ScratchDir &scratch, const std::string &name) {
    const std::string path = scratch.file(name + ".dcm");
    const velmor_testing::RunResult made = velmor_testing::run_program(
        velmor_testing::python(), {tool("codec_protocol/tests/tools/codec_images.py"), "make", name, path});
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
}

// codec_convert with the project's codec map; `environment` adds NAME=VALUE.
inline velmor_testing::RunResult convert(const std::vector<std::string> &arguments,
                                         velmor_testing::RunOptions options = {}) {
    options.env.push_back("VELMOR_DEF_PATH=" + velmor_testing::definition_dir());
    return velmor_testing::run_program(velmor_testing::binary_dir() + "/codec_protocol/codec_convert", arguments, options);
}

// The images of the round trips: every kind of sample the plug-ins carry.
// The images' names are the cases' names.
inline std::string image_name(const testing::TestParamInfo<const char *> &info) { return info.param; }

inline std::vector<const char *> round_trip_images() {
    return {"u8",  "u12",   "u16",      "s8",         "s12",        "s16",  "u16_8stored",
            "u12_high_bits", "one_pixel", "one_row", "one_column", "flat", "u16_big_endian"};
}

// Without a usable TMPDIR, coding and decoding fail with the plug-in's
// message and write nothing.
inline void expect_unusable_tmpdir_fails(const std::string &uid, const std::string &log_prefix) {
    velmor_testing::ScratchDir scratch("codec");
    ASSERT_TRUE(scratch.ok());
    const std::string source = make_case(scratch, "u8"), coded = scratch.file("coded.dcm");
    ASSERT_EQ(convert({"code", uid, source, coded}).status, 0);
    velmor_testing::RunOptions options;
    options.env = {"TMPDIR=" + scratch.file("missing")};
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"code", uid, source, scratch.file("out.dcm")},
          std::vector<std::string>{"decode", coded, scratch.file("out.dcm")}}) {
        const velmor_testing::RunResult run = convert(arguments, options);
        EXPECT_NE(run.status, 0) << arguments[0];
        EXPECT_NE(run.err.find(log_prefix + "cannot make a private directory"), std::string::npos) << run.err;
        EXPECT_FALSE(velmor_testing::file_exists(scratch.file("out.dcm")));
    }
}

// Eight runs at once in one working directory each code and decode their
// own frames, back to the same bytes.
inline void expect_parallel_runs_do_not_mix(const std::string &uid) {
    velmor_testing::ScratchDir scratch("codec");
    ASSERT_TRUE(scratch.ok());
    std::vector<std::string> sources;
    for (const char *name : {"u8", "u12", "u16", "s8", "s12", "s16", "one_row", "flat"})
        sources.push_back(make_case(scratch, name));
    std::vector<velmor_testing::RunResult> results(sources.size());
    velmor_testing::RunOptions options;
    options.cwd = scratch.path();
    std::vector<std::thread> runs;
    for (size_t i = 0; i < sources.size(); ++i)
        runs.emplace_back([&, i] {
            results[i] = convert({"code", uid, sources[i], sources[i] + ".coded"}, options);
            if (results[i].status == 0)
                results[i] = convert({"decode", sources[i] + ".coded", sources[i] + ".back"}, options);
        });
    for (std::thread &run : runs) run.join();
    for (size_t i = 0; i < sources.size(); ++i) {
        ASSERT_EQ(results[i].status, 0) << results[i].err;
        python_check({tool("codec_protocol/tests/tools/codec_images.py"), "same-bytes", sources[i], sources[i] + ".back"});
    }
}

}  // namespace codec_runs
