// Value rules of the conversion: dates and times, command-file words and the
// name of the pixel copy.
#include <gtest/gtest.h>

#include <string>

#include "command_file.h"
#include "pixel_copy.h"
#include "value_cleanup.h"

using namespace brenlo;

namespace {

// Both functions drop everything but digits, then cut: dates to eight, times to six.
// "07.27.30.0000" has ten digits and gives 07273000 and 072730. "1996/5/24" has seven, so the date
// gets a space to make its length even; the month is not filled up to 05.
TEST(Values, DatesAndTimesKeepTheirDigits) {
    const struct {
        const char *value, *date, *time;
    } cases[] = {
        {"1996.05.24", "19960524", "199605"}, {"12:30:45", "123045", "123045"},
        {"08:15", "0815", "0815"},            {"07.27.30.0000", "07273000", "072730"},
        {"", "", ""},                         {"1996/5/24", "1996524 ", "199652"},
        {"  ", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(clean_date(c.value), c.date) << c.value;
        EXPECT_EQ(clean_time(c.value), c.time) << c.value;
    }
}

// The value is cut at its first zero byte and padded to even length, so "1\0T1\0 " becomes "1 ". A
// UI value keeps its zero byte of padding.
TEST(Values, TextValuesEndAtTheirZeroByte) {
    using namespace std::string_literals;
    // The values are std::string with the s suffix, since a plain literal would end at its first
    // zero byte.
    const struct {
        std::string value;
        const char *vr;
        std::string text;
        bool loses_bytes;
    } cases[] = {
        {"1\0T1\0 "s, "IS", "1 ", true},  // as medcon writes CT_small.dcm
        {"1\0R1\0w"s, "IS", "1 ", true},   // and MR_small.dcm
        {"M\0"s, "CS", "M ", false},        // medcon's one zero byte of padding
        {"Doe^John\0\0"s, "PN", "Doe^John", false},
        {"HOSP\0 "s, "LO", "HOSP", false},
        {"1.2.3\0"s, "UI", "1.2.3\0"s, false},
        {"HEAD", "LO", "HEAD", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text_before_zero_byte(c.value, c.vr), c.text) << c.value;
        // Only zero bytes and spaces after the first zero byte do not count as a loss; "T1" does.
        EXPECT_EQ(has_bytes_after_zero_byte(c.value), c.loses_bytes) << c.value;
    }
}

// Blanks at the start stay in the first word, a run of blanks separates once, and a blank at the
// end opens an empty last word. An empty line is one empty word.
TEST(Values, CommandLineWords) {
    const struct {
        const char *line;
        std::vector<std::string> words;
    } cases[] = {
        {"-i a.acr -o b.dcm", {"-i", "a.acr", "-o", "b.dcm"}},
        {" -i a.acr", {" -i", "a.acr"}},
        {"\t\t-i a", {"\t\t-i", "a"}},
        {"-i  a\t-o", {"-i", "a", "-o"}},
        {"-o ", {"-o", ""}},
        {"", {""}},
    };
    for (const auto &c : cases) EXPECT_EQ(command_words(c.line), c.words) << "[" << c.line << "]";

    // The later -I replaces the input given with -i, and -L as the last word gives an empty log
    // name.
    const ConversionRequest request = request_of_line("-o b.dcm -i a.acr -I c.acr -r -N x -L");
    EXPECT_EQ(request.input, "c.acr");
    EXPECT_EQ(request.output, "b.dcm");
    EXPECT_EQ(request.nm_letter, "x");
    EXPECT_EQ(request.log, "");
    EXPECT_TRUE(request.skip_retired);
    // A switch takes the next word whatever it looks like, so -o becomes the input and no output
    // is set.
    const ConversionRequest switch_as_value = request_of_line("-i -o b.dcm");
    EXPECT_EQ(switch_as_value.input, "-o");
    EXPECT_FALSE(switch_as_value.output.has_value());
}

// The first character after the last slash becomes '_'; the folder, even one with a dot, is
// untouched. A name of one character becomes just "_".
TEST(Values, PixelCopyBesideTheInput) {
    const struct {
        const char *input, *copy;
    } cases[] = {
        {"img.acr", "_mg.acr"},
        {"/data/img.acr", "/data/_mg.acr"},
        {"../a/b/x", "../a/b/_"},
        {"dir.v2/Image", "dir.v2/_mage"},
    };
    for (const auto &c : cases) EXPECT_EQ(pixel_copy_name(c.input), c.copy) << c.input;
}

}  // namespace
