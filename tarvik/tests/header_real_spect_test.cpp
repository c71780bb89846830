// The real reconstructed SPECT samples: the header's slice count, matrix
// size and bytes per pixel agree with the DICOM object as pydicom reads it,
// and the image data file is exactly as long as they say.
#include <gtest/gtest.h>

#include <sstream>

#include "run_program.h"

namespace tarvik {
namespace {

using testing::file_exists;
using testing::run_program;
using testing::read_file;
using testing::run_tarvik;
using testing::ScratchDir;

// Converts two reconstructed SPECT samples and checks the results against an independent reading
// of the same object. A Python child process prints five attributes on one line, and the first
// four stay text so that they compare directly with the header's own text. header_value() fetches
// that text from the first line that starts with the key, so a leading "!" is part of the key. The
// same numbers then predict the length of the image data file. Without the samples or a Python
// interpreter the test is skipped.
std::string header_value(const std::string &header, const std::string &key) {
    std::istringstream in(header);
    const std::string start = key + " := ";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0) return line.substr(start.size());
    // Differs from the empty string, so a failure shows whether the key is missing or only has no
    // value.
    return "(no line)";
}

TEST(HeaderRealSpect, ReconstructedSamplesAgreeWithTheObject) {
    const std::string samples = velmor_testing::sample_dir();
    const std::string python = velmor_testing::python();
    if (samples.empty() || !file_exists(samples + "/dicom/nm"))
        GTEST_SKIP() << "sample directory not available (VELMOR_SAMPLE_DIR)";
    if (python.empty()) GTEST_SKIP() << "VELMOR_PYTHON not set";
    ScratchDir dir;
    for (const char *name : {"Jaszack.dcm", "NM-MONO2-16-13x-heart.dcm"}) {
        const std::string input = samples + "/dicom/nm/" + name;
        auto oracle = run_program(python,
            {"-c",
             "import sys, pydicom\n"
             "d = pydicom.dcmread(sys.argv[1])\n"
             "print(d.NumberOfSlices, d.Columns, d.Rows, d.BitsAllocated // 8, d.NumberOfFrames)\n",
             input});
        // A missing attribute makes the script fail, so this stops the test before the empty
        // fields could reach std::stol below, which throws on text without a number.
        ASSERT_EQ(oracle.status, 0) << oracle.err;
        std::istringstream fields(oracle.out);
        std::string slices, columns, rows, bytes;
        long frames = 0;
        fields >> slices >> columns >> rows >> bytes >> frames;

        auto r = run_tarvik({"-i", input, "-o", dir.file("out.hdr")});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        const std::string header = read_file(dir.file("out.hdr"));
        EXPECT_EQ(header_value(header, "!type of data"), "Tomographic") << name;
        EXPECT_EQ(header_value(header, "!process status"), "Reconstructed") << name;
        EXPECT_EQ(header_value(header, "!number of slices"), slices) << name;
        EXPECT_EQ(header_value(header, "!matrix size[1]"), columns) << name;
        EXPECT_EQ(header_value(header, "!matrix size[2]"), rows) << name;
        EXPECT_EQ(header_value(header, "!number of bytes per pixel"), bytes) << name;
        EXPECT_EQ(header_value(header, "number of images/energy window"), std::to_string(frames))
            << name;
        // The file holds bare samples with no preamble or padding: 10 frames of 64 x 64 samples of
        // 2 bytes, for instance, must give exactly 81920 bytes.
        EXPECT_EQ(long(read_file(dir.file("out.img")).size()),
                  std::stol(columns) * std::stol(rows) * std::stol(bytes) * frames)
            << name;
    }
}

}  // namespace
}  // namespace tarvik
