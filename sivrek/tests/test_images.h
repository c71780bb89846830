// Small DICOM images for sivrek's command-line tests, written with the test
// kit's byte builder, and the tool run on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/run_program.h"

namespace sivrek_test {

struct ImageSpec {
    uint16_t rows = 2, columns = 3;
    uint16_t bits_allocated = 8, bits_stored = 8, high_bit = 7;
    uint16_t pixel_representation = 0;
    uint16_t samples_per_pixel = 1;
    std::string photometric = "MONOCHROME2";
    std::string frames;              // Number of Frames, none when empty
    std::string instance_number;     // none when empty
    std::string window_center, window_width;  // none when empty
    std::string transfer_syntax = "1.2.840.10008.1.2.1";
    bool has_rows = true;
    bool has_pixel_data = true;
    std::vector<uint8_t> pixels;     // the value of (7FE0,0010)
    uint32_t pixel_length = 0;       // a length to claim instead of the value's
};

// An 8-bit image whose sample i is `first` + i.
inline ImageSpec grey8(uint16_t rows, uint16_t columns, uint8_t first = 0) {
    ImageSpec spec;
    spec.rows = rows;
    spec.columns = columns;
    for (size_t i = 0; i < size_t(rows) * columns; ++i) spec.pixels.push_back(uint8_t(first + i));
    if (spec.pixels.size() % 2) spec.pixels.push_back(0);
    return spec;
}

inline std::string image_bytes(const ImageSpec &s) {
    using velmor_testing::DicomBytes;
    DicomBytes file = velmor_testing::meta_header(s.transfer_syntax, true, "1.2.840.10008.5.1.4.1.1.7",
                                                  "1.2.3.4.5");
    DicomBytes set;
    set.explicit_padded(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    if (!s.instance_number.empty()) set.explicit_padded(0x0020, 0x0013, "IS", s.instance_number);
    set.explicit_us(0x0028, 0x0002, {s.samples_per_pixel});
    set.explicit_padded(0x0028, 0x0004, "CS", s.photometric);
    if (!s.frames.empty()) set.explicit_padded(0x0028, 0x0008, "IS", s.frames);
    if (s.has_rows) set.explicit_us(0x0028, 0x0010, {s.rows});
    set.explicit_us(0x0028, 0x0011, {s.columns});
    set.explicit_us(0x0028, 0x0100, {s.bits_allocated});
    set.explicit_us(0x0028, 0x0101, {s.bits_stored});
    set.explicit_us(0x0028, 0x0102, {s.high_bit});
    set.explicit_us(0x0028, 0x0103, {s.pixel_representation});
    if (!s.window_center.empty()) set.explicit_padded(0x0028, 0x1050, "DS", s.window_center);
    if (!s.window_width.empty()) set.explicit_padded(0x0028, 0x1051, "DS", s.window_width);
    if (s.has_pixel_data)
        set.explicit_element(0x7FE0, 0x0010, s.bits_allocated > 8 ? "OW" : "OB", s.pixels,
                             s.pixel_length);
    return file.append(set).str();
}

// The PGM (P5) that giftopnm writes for a grey picture.
inline std::string pgm(uint32_t width, uint32_t height, const std::string &grey) {
    return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + grey;
}

inline std::string sivrek_path() { return SIVREK_EXECUTABLE; }

inline velmor_testing::RunResult run_sivrek(const std::vector<std::string> &arguments,
                                            const std::string &cwd = std::string()) {
    velmor_testing::RunOptions options;
    options.cwd = cwd;
    options.env = {"VELMOR_DEF_PATH=" + velmor_testing::definition_dir()};
    return velmor_testing::run_program(sivrek_path(), arguments, options);
}

// The grey values of a GIF picture as giftopnm reads them (a PGM), or its error.
inline std::string decoded(const std::string &gif_path) {
    const velmor_testing::RunResult run = velmor_testing::run_program("giftopnm", {gif_path});
    return run.status == 0 ? run.out : "giftopnm failed: " + run.err;
}

}  // namespace sivrek_test
