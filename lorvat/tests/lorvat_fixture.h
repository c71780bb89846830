// The small DICOM file the listing tests run lorvat on, and how to run it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace lorvat_test {

using namespace velmor_testing;

inline std::string lorvat_executable() { return LORVAT_EXECUTABLE; }

// A preamble of the given bytes (zero-padded to 128), "DICM", a meta header
// and the data set.
inline std::string dicom_file(const std::string &preamble, const std::string &sop_class,
                              const std::string &sop_instance, const std::string &transfer_syntax,
                              const std::string &data_set) {
    std::string file = preamble;
    file.resize(128, '\0');
    return file + meta_header(transfer_syntax, false, sop_class, sop_instance).str() + data_set;
}

// Explicit VR little endian, zero preamble: meta header, a retired element, a
// private creator and a private element, palette and "US or SS" elements, a
// sequence of undefined length holding a nested sequence of defined length,
// and 256 x 256 16-bit pixels (131072 bytes, a six-digit length). The top
// level is written out of tag order.
inline std::string golden_fixture(const std::string &preamble = std::string()) {
    DicomBytes set;
    set.explicit_padded(0x0008, 0x0010, "SH", "RC");
    set.explicit_padded(0x0010, 0x0010, "PN", "Doe^Jane");
    set.explicit_padded(0x0008, 0x0060, "CS", "NM");
    set.explicit_padded(0x0009, 0x0010, "LO", "ACME 1.0");
    set.explicit_padded(0x0009, 0x1001, "LO", "secret");
    set.explicit_us(0x0028, 0x0010, {256});
    set.explicit_us(0x0028, 0x0011, {256});
    set.explicit_us(0x0028, 0x0100, {16});
    set.explicit_us(0x0028, 0x0106, {0});
    set.explicit_us(0x0028, 0x1101, {256, 0, 16});
    const size_t sequence = set.begin_sequence(0x0054, 0x0016, true);
    const size_t item = set.begin_item(true);
    set.explicit_padded(0x0018, 0x1071, "DS", "1.5");
    const size_t nested = set.begin_sequence(0x0054, 0x0300, false);
    const size_t nested_item = set.begin_item(false);
    set.explicit_padded(0x0008, 0x0100, "SH", "C-111A1");
    set.end_item(nested_item, false);
    set.end_sequence(nested, false);
    set.end_item(item, true);
    set.end_sequence(sequence, true);
    set.explicit_element(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(131072, 0));
    return dicom_file(preamble, "1.2.840.10008.5.1.4.1.1.20", "1.2.3.4", "1.2.840.10008.1.2.1",
                      set.str());
}

// Runs lorvat in `dir` (so relative names stay short and fixed).
inline RunResult run_lorvat(const ScratchDir &dir, const std::vector<std::string> &arguments) {
    RunOptions options;
    options.cwd = dir.path();
    return run_program(lorvat_executable(), arguments, options);
}

}  // namespace lorvat_test
