// What quenby makes of the header's dates, times and image duration, and
// what it says at the warning level (-v2) about a value it cannot carry into
// the DICOM file. Without -v it says nothing.
#include "quenby_fixture.h"

using namespace quenby_test;
using velmor_testing::ScratchDir;

namespace {

// The value of an element of a DICOM file as pydicom reads it, or "(absent)".
std::string element_value(const std::string &path, const char *tag) {
    const auto run = velmor_testing::run_program(
        velmor_testing::python(),
        {"-c",
         "import sys, pydicom\n"
         "d = pydicom.dcmread(sys.argv[1])\n"
         "tag = int(sys.argv[2], 16)\n"
         "print(str(d[tag].value) if tag in d else '(absent)', end='')\n",
         path, tag});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// The small study's header with one text replaced.
std::string replaced(const std::string &from, const std::string &to) {
    std::string header = small_header();
    const size_t at = header.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) header.replace(at, from.size(), to);
    return header;
}

std::string with_line(const std::string &line) {
    return replaced("patient name := DOE^JANE\n", "patient name := DOE^JANE\n" + line);
}

struct ValueCase {
    const char *name;
    std::string header;
    const char *tag;      // the element, as group and element in hex
    const char *value;    // its value in the written file
    const char *warning;  // part of the warning shown at -v2, or "" for none
};

TEST(QuenbyHeaderValues, DatesTimesAndDurationWithTheirWarnings) {
    const ValueCase cases[] = {
        {"study date with one-digit fields", with_line("study date := 2021:2:3\n"), "00080020", "20210203", ""},
        {"birth date with one-digit fields", with_line("patient dob := 2021:2:3\n"), "00100030", "20210203", ""},
        {"study date of two-digit fields", with_line("study date := 2024:01:31\n"), "00080020", "20240131", ""},
        {"study date of 29 February", with_line("study date := 2024:2:29\n"), "00080020", "20240229", ""},
        {"study time with milliseconds", with_line("study time := 04:05:06.123\n"), "00080030", "040506.123", ""},
        {"study time with a fraction and one-digit fields", with_line("study time := 12:5:6.5\n"), "00080030",
         "120506.5", ""},
        {"study time of one-digit fields", with_line("study time := 4:5:6\n"), "00080030", "040506", ""},
        {"medcon's unknown birth date", with_line("patient dob := 0000:00:00\n"), "00100030", "", ""},
        {"study date of month 13", with_line("study date := 2021:13:45\n"), "00080020", "",
         "\"study date\" \"2021:13:45\" cannot be read"},
        {"birth date of month 13", with_line("patient dob := 2021:13:45\n"), "00100030", "",
         "\"patient dob\" \"2021:13:45\" cannot be read"},
        {"study date of 29 February in 2023", with_line("study date := 2023:2:29\n"), "00080020", "",
         "\"study date\" \"2023:2:29\" cannot be read"},
        {"study time of hour 25", with_line("study time := 25:61:00\n"), "00080030", "",
         "\"study time\" \"25:61:00\" cannot be read"},
        {"study time of minute 61", with_line("study time := 12:61:00\n"), "00080030", "",
         "\"study time\" \"12:61:00\" cannot be read"},
        {"image duration given", small_header(), "00181242", "10000", ""},
        {"no image duration", replaced("image duration (sec) := 10\n", ""), "00181242", "(absent)",
         "\"image duration (sec)\" is not given"},
        {"an image duration that is no number", replaced("image duration (sec) := 10", "image duration (sec) := ten"),
         "00181242", "(absent)", "\"image duration (sec)\" \"ten\" is no duration"},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("quenby");
        write_small_study(dir);
        ASSERT_TRUE(velmor_testing::write_file(dir.file("s.hdr"), c.header));
        const auto silent = run_quenby({"-i" + dir.file("s.hdr"), "-o" + dir.file("out.dcm")});
        ASSERT_EQ(silent.status, 0) << silent.err;
        EXPECT_EQ(silent.err, "");
        const auto warned = run_quenby({"-i" + dir.file("s.hdr"), "-o" + dir.file("out.dcm"), "-v2"});
        ASSERT_EQ(warned.status, 0) << warned.err;
        EXPECT_EQ(element_value(dir.file("out.dcm"), c.tag), c.value);
        if (*c.warning) {
            EXPECT_NE(warned.err.find(c.warning), std::string::npos) << warned.err;
            EXPECT_NE(warned.err.find(dir.file("s.hdr")), std::string::npos) << warned.err;
        } else {
            EXPECT_EQ(warned.err, "");
        }
    }
}

}  // namespace
