// Where the tests find the source tree, the build, the real samples and the
// independent python readers (ctest passes these as VELMOR_* variables).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "velmor_testing/run_program.h"

namespace velmor_testing {

// The folder of real sample files; empty when unset or absent.
std::string sample_dir();
std::string source_dir();
std::string binary_dir();
// Debian's python3 with pydicom and numpy (never the one first in PATH).
std::string python();
// The project's definition files (tag dictionary, codec maps, acr.def).
std::string definition_dir();
// The value of an environment variable, empty when unset.
std::string env(const char *name);

}  // namespace velmor_testing

#define VELMOR_SKIP_WITHOUT_SAMPLES()                                                   \
    if (::velmor_testing::sample_dir().empty())                                        \
    GTEST_SKIP() << "the sample folder (VELMOR_SAMPLE_DIR) is absent"

#define VELMOR_SKIP_WITHOUT_PROGRAM(name)                                               \
    if (!::velmor_testing::have_program(name))                                         \
    GTEST_SKIP() << (name) << " is not installed"
