// Running brenlo and the independent checks on its output, for the tests of
// this folder (the scratch folders, runner and files come from the test kit).
#pragma once

#include <string>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace brenlo_test {

using velmor_testing::RunOptions;
using velmor_testing::RunResult;

// The generated ACR-NEMA fixture of that name (e.g. "ct16_type0.acr").
inline std::string fixture(const std::string &name) { return std::string(BRENLO_FIXTURE_DIR) + "/" + name; }

// The converter, with the definition files of the source tree.
inline RunResult run_brenlo(const std::vector<std::string> &arguments, RunOptions options = {}) {
    options.env.push_back("VELMOR_DEF_PATH=" + velmor_testing::definition_dir());
    return velmor_testing::run_program(BRENLO_PROGRAM, arguments, options);
}

// check_conversion.py, run by Debian's python3 with pydicom and DCMTK.
inline RunResult run_check(const std::vector<std::string> &arguments) {
    std::vector<std::string> all{std::string(BRENLO_TEST_TOOLS) + "/check_conversion.py"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return velmor_testing::run_program(velmor_testing::python(), all);
}

// Copies a fixture into a folder (the conversion may write beside its input).
inline std::string copy_fixture(const velmor_testing::ScratchDir &dir, const std::string &name,
                                const std::string &as = std::string()) {
    const std::string target = dir.file(as.empty() ? name : as);
    velmor_testing::write_file(target, velmor_testing::read_file(fixture(name)));
    return target;
}

}  // namespace brenlo_test
