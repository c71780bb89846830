// What quenby's tests share: running quenby and the independent readers, and
// a small Interfile study written into a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace quenby_test {

inline velmor_testing::RunResult run_quenby(const std::vector<std::string> &arguments, const std::string &cwd = "") {
    velmor_testing::RunOptions options;
    options.cwd = cwd;
    options.env = {"VELMOR_DEF_PATH=" + velmor_testing::definition_dir()};
    return velmor_testing::run_program(QUENBY_EXECUTABLE, arguments, options);
}

// A static study of two 3 x 2 images of 16-bit big-endian samples 0..11 and
// 12..23: "s.hdr" and "s.img".
inline const char *small_header() {
    return "!INTERFILE :=\n"
           "!name of data file := s.img\n"
           "patient name := DOE^JANE\n"
           "!patient ID := 42\n"
           "!type of data := Static\n"
           "!total number of images := 2\n"
           "imagedata byte order := BIGENDIAN\n"
           "number of energy windows := 1\n"
           "energy window [1] := TC99M\n"
           "!STATIC STUDY (General) :=\n"
           "number of images/energy window := 2\n"
           "!Static Study (each frame) :=\n"
           "!matrix size [1] := 3\n"
           "!matrix size [2] := 2\n"
           "!number format := unsigned integer\n"
           "!number of bytes per pixel := 2\n"
           "image duration (sec) := 10\n"
           "!END OF INTERFILE :=\n";
}

inline void write_small_study(const velmor_testing::ScratchDir &dir) {
    std::string data;
    for (int i = 0; i < 24; ++i) data += {char(0), char(i)};
    ASSERT_TRUE(velmor_testing::write_file(dir.file("s.hdr"), small_header()));
    ASSERT_TRUE(velmor_testing::write_file(dir.file("s.img"), data));
}

// The independent check of an output against the header's image data
// (tests/tools/check_conversion.py); "" when it holds, else what differs.
inline std::string check_conversion(const std::string &output, const std::string &header,
                                    const std::vector<std::string> &options = {}) {
    std::vector<std::string> arguments = {std::string(QUENBY_TEST_TOOLS) + "/check_conversion.py", output, header};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto run = velmor_testing::run_program(velmor_testing::python(), arguments);
    return run.status == 0 ? std::string() : run.out + run.err;
}

// The "Error" lines dciodvfy prints for a file ("" when none, or when
// dciodvfy is not installed).
inline std::string dciodvfy_errors(const std::string &path) {
    if (!velmor_testing::have_program("dciodvfy")) return std::string();
    const auto run = velmor_testing::run_program("dciodvfy", {path});
    std::string errors;
    for (const std::string &line : velmor_testing::lines_of(run.out + run.err))
        if (line.rfind("Error", 0) == 0) errors += line + "\n";
    return errors;
}

// dcmdump reads the whole file.
inline bool dcmdump_reads(const std::string &path) {
    if (!velmor_testing::have_program("dcmdump")) return true;
    return velmor_testing::run_program("dcmdump", {"-q", path}).status == 0;
}

}  // namespace quenby_test
