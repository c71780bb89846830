#include "velmor_testing/environment.h"

#include <cstdlib>
#include <filesystem>

namespace velmor_testing {

std::string env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

namespace {

// The variable ctest sets, else the value configured into the build (a test
// binary run by hand). A variable set empty counts as set: an empty sample
// folder means none, as in the Tcl tests.
std::string setting(const char *name, const char *configured) {
    const char *value = std::getenv(name);
    return value ? value : configured;
}

}  // namespace

std::string sample_dir() {
    const std::string dir = setting("VELMOR_SAMPLE_DIR", VELMOR_TESTING_SAMPLE_DIR);
    std::error_code error;
    return !dir.empty() && std::filesystem::is_directory(dir, error) ? dir : "";
}

std::string source_dir() { return setting("VELMOR_SOURCE_DIR", VELMOR_TESTING_SOURCE_DIR); }
std::string binary_dir() { return setting("VELMOR_BINARY_DIR", VELMOR_TESTING_BINARY_DIR); }

std::string python() {
    const std::string configured = setting("VELMOR_PYTHON", VELMOR_TESTING_PYTHON);
    return configured.empty() ? "/usr/bin/python3" : configured;
}

std::string definition_dir() { return source_dir() + "/velmor/data"; }

}  // namespace velmor_testing
