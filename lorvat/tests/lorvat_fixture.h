// The small DICOM file the listing tests run lorvat on, and how to run it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dicom_writer.h"
#include "run_program.h"

namespace testing_support {

inline std::string lorvat_executable() { return LORVAT_EXECUTABLE; }

// Explicit VR little endian, zero preamble: meta header, a retired element, a
// private creator and a private element, palette and "US or SS" elements, a
// sequence of undefined length holding a nested sequence of defined length,
// and 256 x 256 16-bit pixels (131072 bytes, a six-digit length). The top
// level is written out of tag order.
inline std::string golden_fixture(const std::string &preamble = std::string()) {
    DataSetWriter set;
    set.text(0x0008, 0x0010, "SH", "RC");
    set.text(0x0010, 0x0010, "PN", "Doe^Jane");
    set.text(0x0008, 0x0060, "CS", "NM");
    set.text(0x0009, 0x0010, "LO", "ACME 1.0");
    set.text(0x0009, 0x1001, "LO", "secret");
    set.us(0x0028, 0x0010, {256});
    set.us(0x0028, 0x0011, {256});
    set.us(0x0028, 0x0100, {16});
    set.us(0x0028, 0x0106, {0});
    set.us(0x0028, 0x1101, {256, 0, 16});
    const size_t sequence = set.begin_sequence(0x0054, 0x0016, true);
    const size_t item = set.begin_item(true);
    set.text(0x0018, 0x1071, "DS", "1.5");
    const size_t nested = set.begin_sequence(0x0054, 0x0300, false);
    const size_t nested_item = set.begin_item(false);
    set.text(0x0008, 0x0100, "SH", "C-111A1");
    set.end_item(nested_item, false);
    set.end_sequence(nested, false);
    set.end_item(item, true);
    set.end_sequence(sequence, true);
    set.element(0x7FE0, 0x0010, "OW", std::string(131072, '\0'));
    return dicom_file(preamble, "1.2.840.10008.5.1.4.1.1.20", "1.2.3.4", "1.2.840.10008.1.2.1",
                      set.bytes());
}

// Runs lorvat in `dir` (so relative names stay short and fixed).
inline RunResult run_lorvat(const TempDir &dir, const std::vector<std::string> &arguments) {
    RunResult result;
    const std::string program = lorvat_executable();
    // A child changes directory before it runs the program.
    std::vector<std::string> shell_arguments = {"-c", "cd \"$0\" && exec \"$@\"", dir.path(),
                                                program};
    shell_arguments.insert(shell_arguments.end(), arguments.begin(), arguments.end());
    return run_program("/bin/sh", shell_arguments, dir);
}

}  // namespace testing_support
