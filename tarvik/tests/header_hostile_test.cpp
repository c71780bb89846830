// Objects with very long values, control characters and no optional
// elements convert to a header of whole lines: no value starts a line of its
// own, long values are written whole, and every missing element gives its
// message and an empty value.
#include <gtest/gtest.h>

#include <sstream>

#include "run_program.h"

namespace tarvik {
namespace {

using testing::fixture;
using testing::read_file;
using testing::run_tarvik;
using testing::ScratchDir;

std::vector<std::string> header_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t count_starting(const std::vector<std::string> &lines, const std::string &start) {
    size_t n = 0;
    for (const std::string &line : lines) n += line.compare(0, start.size(), start) == 0;
    return n;
}

TEST(HeaderHostile, LongValuesAndControlCharacters) {
    ScratchDir dir;
    auto r = run_tarvik({"-i", fixture("header_hostile_values.dcm"), "-o", dir.file("out.hdr")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The 5000-character description is no value; its stand-in goes to stderr.
    EXPECT_EQ(r.err, "Error: temp buffer overrun. Contact with program author!\n");
    const auto lines = header_lines(dir.file("out.hdr"));
    // Same key order as the well-behaved study of the same layout.
    EXPECT_EQ(lines.size(), 111u);
    EXPECT_EQ(count_starting(lines, "!name of data file := "), 1u);
    EXPECT_EQ(count_starting(lines, "!name of data file := out.img"), 1u);
    EXPECT_EQ(count_starting(lines, "patient name := " + std::string(4094, 'P')), 1u);
    EXPECT_EQ(count_starting(lines, "scaling factor (mm/pixel)[2] := 0." + std::string(4093, '5')),
              5u);
    EXPECT_EQ(count_starting(lines, "exam type := "), 1u);
    // Every control character became a blank.
    EXPECT_EQ(count_starting(lines, "!patient ID := ID  !name of data file := evil.img   "), 1u);
    EXPECT_EQ(count_starting(lines, "!study ID :=  "), 1u);
    for (const std::string &line : lines)
        for (char ch : line)
            ASSERT_FALSE((unsigned char)ch < 0x20 || ch == 0x7F) << line.substr(0, 60);
    EXPECT_EQ(lines.back(), "!END OF INTERFILE := ");
}

TEST(HeaderHostile, MissingElements) {
    ScratchDir dir;
    // Nothing but the study type: the three messages of the general keys.
    auto bare = run_tarvik({"-i", fixture("header_bare.dcm"), "-o", dir.file("out.hdr")});
    EXPECT_EQ(bare.err,
              "Error: DICOM IOD does not contains the Patient ID tag.\n"
              "Error: DICOM IOD does not contains the study id information.\n"
              "Error: DICOM IOD does not contains the number of frames.\n");
    auto lines = header_lines(dir.file("out.hdr"));
    EXPECT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines.back(), "!END OF INTERFILE := ");

    // A static image without its layout elements: each key's message in key
    // order, before the image data file's own failure.
    auto no_layout = run_tarvik({"-i", fixture("header_no_layout.dcm"), "-o", dir.file("no_layout.hdr")});
    EXPECT_EQ(no_layout.status, 255);
    const std::string header_messages =
        "Error: DICOM IOD does not contains the Columns tag.\n"
        "Error: DICOM IOD does not contains the Rows tag.\n"
        "Error: DICOM IOD does not contains the Pixel Representation tag.\n"
        "Error: DICOM IOD does not contains the Bits Allocated tag.\n"
        "Error: DICOM IOD does not contains the Pixel Representation tag.\n"
        "Error: DICOM IOD does not contains the Pixel Representation tag.\n";
    EXPECT_EQ(no_layout.err.compare(0, header_messages.size(), header_messages), 0)
        << no_layout.err;
    lines = header_lines(dir.file("no_layout.hdr"));
    EXPECT_EQ(count_starting(lines, "!matrix size[1] := "), 1u);
    EXPECT_EQ(count_starting(lines, "!matrix size[2] := "), 1u);
    for (const char *empty : {"!matrix size[1] := ", "!matrix size[2] := ", "!number format := ",
                              "!number of bytes per pixel := ", "!maximum pixel count := ",
                              "total counts := "})
        EXPECT_NE(std::find(lines.begin(), lines.end(), empty), lines.end()) << empty;
}

// Counts that would make a header of billions of lines are refused; counts
// as large as the file format allows but backed by frames still convert.
TEST(HeaderHostile, LoopCountsOutOfProportion) {
    ScratchDir dir;
    auto r = run_tarvik({"-i", fixture("header_runaway_groups.dcm"), "-o", dir.file("out.hdr")});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error: The study's counts ask for 4294836225 header sections"),
              std::string::npos)
        << r.err;
    const auto lines = header_lines(dir.file("out.hdr"));
    EXPECT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines.back(), "!END OF INTERFILE := ");
}

}  // namespace
}  // namespace tarvik
