// Element value text: numbers, texts, names, dates and times, and the fixed
// texts that stand in for values that cannot be shown.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_object.h"
#include "value_text.h"

namespace tarvik {
namespace {

using testing::text_bytes;
using testing::u16_bytes;

struct Case {
    const char *name;
    int32_t vr;
    int32_t vm;  // dictionary code: 1, 0 (n), -1 (1-n), ...
    uint16_t group, element;
    std::vector<uint8_t> value;
    // Counts from 1: in "A\B\C " index 3 selects C, and index 4 gives the message about the tag's
    // VM.
    int index;
    std::string text;
    int16_t status;
};

// Copies numbers in the machine's own byte order. Callers name the type because a bare -3 would be
// deduced as int and give four bytes where an SS value needs two.
template <typename T>
std::vector<uint8_t> bytes_of(std::initializer_list<T> numbers) {
    std::vector<uint8_t> bytes;
    for (T n : numbers) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &n, sizeof n);
        bytes.insert(bytes.end(), b, b + sizeof n);
    }
    return bytes;
}

// Rows come in pairs around a rule. A backslash separates fields when vm is 0 but is plain text
// when vm is 1, so "A\B" stays whole for a single-valued tag. A text of 4095 bytes passes and one
// of 4096 gives the overrun message, whether it is the whole value or one field of it.
TEST(ValueText, TableOfCases) {
    const Case cases[] = {
        {"patient name", VR_PN, 1, 0x0010, 0x0010, text_bytes("SMITH^JOHN "), 1, "SMITH JOHN", 0},
        {"date yyyymmdd", VR_DA, 1, 0x0008, 0x0020, text_bytes("20240131"), 1, "2024:01:31", 0},
        {"date with dots", VR_DA, 1, 0x0008, 0x0020, text_bytes("2024.01.31"), 1, "2024:01:31",
         0},
        {"short date ends in the template", VR_DA, 1, 0x0008, 0x0020, text_bytes("2024"), 1,
         "2024:", 0},
        {"time hhmmss", VR_TM, 1, 0x0008, 0x0030, text_bytes("142530"), 1, "14:25:30", 0},
        {"time with colons", VR_TM, 1, 0x0008, 0x0030, text_bytes("14:25:30.125"), 1, "14:25:30",
         0},
        {"time with fraction", VR_TM, 1, 0x0008, 0x0030, text_bytes("142530.5 "), 1, "14:25:30",
         0},
        {"third of three fields", VR_CS, 0, 0x0008, 0x0008, text_bytes("A\\B\\C "), 3, "C", 0},
        {"first of many", VR_CS, 0, 0x0008, 0x0008, text_bytes(" A \\B"), 1, "A", 0},
        {"index above the fields", VR_CS, 0, 0x0008, 0x0008, text_bytes("A\\B\\C"), 4,
         "Error: (0008, 0008) tag VM less than index = 4", 0},
        {"single-valued asked for 2", VR_LO, 1, 0x0008, 0x0070, text_bytes("MAKER"), 2,
         "Warning: (0008, 0070) tag VM = 1 by definition", 1},
        {"single-valued keeps backslash", VR_LO, 1, 0x0008, 0x0070, text_bytes("A\\B"), 1,
         "A\\B", 0},
        {"US 65535", VR_US, 1, 0x0028, 0x0010, u16_bytes({65535}), 1, "65535", 0},
        {"US or SS", VR_US_OR_SS, 1, 0x0028, 0x0106, u16_bytes({7}), 1, "7", 0},
        {"SS -3", VR_SS, 1, 0x0018, 0x9219, bytes_of<int16_t>({-3}), 1, "-3", 0},
        {"SL", VR_SL, 1, 0x0018, 0x6020, bytes_of<int32_t>({-70000}), 1, "-70000", 0},
        {"UL", VR_UL, 1, 0x0008, 0x0000, bytes_of<uint32_t>({4000000000u}), 1, "4000000000", 0},
        {"FL", VR_FL, 1, 0x0018, 0x1190, bytes_of<float>({1.5f}), 1, "1.500000", 0},
        {"FD", VR_FD, 1, 0x0018, 0x9087, bytes_of<double>({-2.25}), 1, "-2.250000", 0},
        {"AT", VR_AT, 1, 0x0054, 0x0220, u16_bytes({0x0054, 0x0013}), 1, "00540013", 0},
        {"US second value", VR_US, 0, 0x0054, 0x0010, u16_bytes({1, 2, 3}), 2, "2", 0},
        {"US index above values", VR_US, 0, 0x0054, 0x0010, u16_bytes({1, 2}), 3,
         "Error: (0054, 0010) tag VM less than index = 3", 0},
        {"US of one byte", VR_US, 1, 0x0028, 0x0100, {0x10}, 1, "", 1},
        {"UL of three bytes", VR_UL, 1, 0x0028, 0x0000, {1, 2, 3}, 1, "", 1},
        {"empty value", VR_LO, 1, 0x0008, 0x0070, {}, 1, "", 1},
        {"OB", VR_OB, 1, 0x0009, 0x0010, {1, 2}, 1,
         "There is no mean to fill it. These are binary data.", 0},
        {"outside the dictionary", VR_UNKNOWN, 1, 0x0009, 0x1001, text_bytes("AB"), 1,
         "There is no mean to fill it. These are binary data.", 0},
        {"LUT descriptor", VR_LUT_DESCRIPTOR, 3, 0x0028, 0x3002, u16_bytes({1, 2, 3}), 1, "", 0},
        {"pixel data", VR_OW_OR_OB, 1, 0x7FE0, 0x0010, {1, 2}, 1,
         "Pixel Data. You can not edit this tag.", 0},
        {"value of 4096 bytes", VR_LT, 1, 0x0020, 0x4000, text_bytes(std::string(4096, 'x')), 1,
         "Error: temp buffer overrun. Contact with program author!", 1},
        {"value of 4095 bytes", VR_LT, 1, 0x0020, 0x4000, text_bytes(std::string(4095, 'x')), 1,
         std::string(4095, 'x'), 0},
        {"first field of 4096 bytes", VR_CS, 0, 0x0008, 0x0008,
         text_bytes(std::string(4096, 'x') + "\\B"), 1,
         "Error: temp buffer overrun. Contact with program author!", 1},
        {"second field of 4096 bytes", VR_CS, 0, 0x0008, 0x0008,
         text_bytes("A\\" + std::string(4096, 'x')), 2,
         "Error: temp buffer overrun. Contact with program author!", 1},
        {"text ends at a NUL", VR_UI, 1, 0x0008, 0x0016, text_bytes(std::string("1.2\0", 4)), 1,
         "1.2", 0},
    };
    for (const Case &c : cases) {
        // An empty row is passed as a null pointer with length 0, because data() on an empty
        // vector is not guaranteed to be null.
        ValueText text = format_value_text(c.vr, c.vm, c.group, c.element,
                                           c.value.empty() ? nullptr : c.value.data(),
                                           uint32_t(c.value.size()), c.index);
        // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
        // failed.
        EXPECT_EQ(text.text, c.text) << c.name;
        EXPECT_EQ(text.status, c.status) << c.name;
    }
}

TEST(ValueText, MarksStandInTexts) {
    // The length 3 counts A, the backslash and B without the closing NUL. Index 3 is past the two
    // fields, so the text is a message, while index 2 below yields the value B.
    auto error = format_value_text(VR_CS, 0, 0x0008, 0x0008, "A\\B", 3, 3);
    EXPECT_EQ(error.kind, ValueTextKind::message);
    auto binary = format_value_text(VR_OB, 1, 0x0009, 0x0010, "AB", 2, 1);
    EXPECT_EQ(binary.kind, ValueTextKind::message);
    auto value = format_value_text(VR_CS, 0, 0x0008, 0x0008, "A\\B", 3, 2);
    EXPECT_EQ(value.kind, ValueTextKind::value);
    EXPECT_EQ(value.text, "B");
}

TEST(ValueText, NeverReadsPastTheLength) {
    // The value bytes go on past the element's length; none of them may show.
    const char bytes[] = "20240131EXTRA";
    // Length 6 covers only "202401": the year and month fill the template up to its second colon,
    // giving "2024:01:". Reading further would add the day, 31.
    auto text = format_value_text(VR_DA, 1, 0x0008, 0x0020, bytes, 6, 1);
    EXPECT_EQ(text.text, "2024:01:");
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// The value representation and multiplicity come from the tag dictionary.
TEST(ValueText, UsesTheDictionary) {
    // Static storage is zeroed before init_AppData runs and keeps the structure off the stack.
    static AppData app;
    char version[68] = {0};
    init_AppData(&app, "tarvik_tests", "0.1", version);
    // The lookups below depend on the loaded dictionary, so a failure here ends the test at once.
    ASSERT_EQ(InitTagDef(&app, 0), 0);
    char buffer[VALUE_TEXT_SIZE];

    DicomElement name{};
    char person[] = "DOE^JANE";
    name.value = person;
    name.group = 0x0010;
    name.element = 0x0010;
    // Eight characters, leaving out the closing NUL of the array; the caret between the name parts
    // comes out as a space.
    name.length = 8;
    EXPECT_EQ(interfile_value_text(&app, &name, 1, buffer), 0);
    EXPECT_STREQ(buffer, "DOE JANE");

    DicomElement vector{};
    uint16_t windows[] = {1, 2, 3};
    vector.value = windows;
    vector.group = 0x0054;
    vector.element = 0x0010;  // Energy Window Vector, US, 1-n
    // The length is in bytes, not values: three 16-bit numbers make 6, and index 3 reads the last
    // two of them.
    vector.length = sizeof windows;
    EXPECT_EQ(interfile_value_text(&app, &vector, 3, buffer), 0);
    EXPECT_STREQ(buffer, "3");

    DicomElement unknown{};
    unknown.value = person;
    unknown.group = 0x0009;
    unknown.element = 0x1234;
    unknown.length = 2;
    EXPECT_EQ(interfile_value_text(&app, &unknown, 1, buffer), 0);
    EXPECT_STREQ(buffer, "There is no mean to fill it. These are binary data.");

    // The buffer still holds the previous message here, so the empty string expected next shows
    // that a null element clears it as well as returning 1.
    EXPECT_EQ(interfile_value_text(&app, nullptr, 1, buffer), 1);
    EXPECT_STREQ(buffer, "");
    // Counterpart of InitTagDef, called only after the last lookup.
    DoneTagDef(&app);
}

}  // namespace
}  // namespace tarvik
