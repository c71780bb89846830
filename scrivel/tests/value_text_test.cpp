// Element values as display text and back, by the VR the dictionary gives
// for the tag: tables of values with the texts they must show, of texts with
// the bytes they must give (or their refusal), and round trips of every
// numeric VR.
#include "value_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "velmor.h"

namespace scrivel {
namespace {

using Bytes = std::vector<uint8_t>;

// The host-order bytes of a list of numbers, as the core stores values.
template <typename T>
Bytes bytes_of(std::initializer_list<T> values) {
    // Copies the numbers as they lie in memory, without swapping. On a little-endian host the
    // 16-bit value 0x1234 becomes 34 12, which is what the rows with literal bytes below expect.
    Bytes bytes(values.size() * sizeof(T));
    size_t offset = 0;
    for (T value : values) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        offset += sizeof value;
    }
    return bytes;
}

// Goes by the string's size, so zero bytes inside are kept. It adds no padding; a case that needs
// a pad spells it out.
Bytes text_bytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Compared whole with what element_value_text gives, so a change of wording there must be made
// here too.
constexpr const char *kSequenceText = "SQ tag. Click double to view the items of sequence!";
constexpr const char *kPixelText = "Pixel Data. You can not edit this tag.";

// Tags whose dictionary VR gives each code (checked by DictionaryGivesTheCodes).
struct TagOfVr {
    uint16_t group, element;
    // Also the index of the VR's row in kVrTable, which is how the refusal test finds the code a
    // message must start with.
    int32_t vr;
    // Must name the same tag as group and element: the parse tests pass this text in and compare
    // the numbers that come out.
    const char *text;  // the tag text a script passes
};
const TagOfVr kRows{0x0028, 0x0010, VR_US, "0028 0010"};
const TagOfVr kTagAngle{0x0018, 0x9219, VR_SS, "0018 9219"};
const TagOfVr kReferencePixel{0x0018, 0x6020, VR_SL, "0018 6020"};
const TagOfVr kGroupLength{0x0002, 0x0000, VR_UL, "0002 0000"};
const TagOfVr kGraphicData{0x0070, 0x0022, VR_FL, "0070 0022"};
const TagOfVr kBValue{0x0018, 0x9087, VR_FD, "0018 9087"};
const TagOfVr kFrameIncrement{0x0028, 0x0009, VR_AT, "0028 0009"};
const TagOfVr kMetaVersion{0x0002, 0x0001, VR_OB, "0002 0001"};
const TagOfVr kRedPalette{0x0028, 0x1201, VR_OW, "0028 1201"};
// Which of the two VRs applies depends on the image. The tests pass no image, and the values are
// then expected to behave as unsigned words.
const TagOfVr kSmallestPixel{0x0028, 0x0106, VR_US_OR_SS, "0028 0106"};
const TagOfVr kLutDescriptor{0x0028, 0x3002, VR_LUT_DESCRIPTOR, "0028 3002"};
const TagOfVr kWaveformData{0x5400, 0x1010, VR_OW_OR_OB, "5400 1010"};
const TagOfVr kImageDimensions{0x0028, 0x0005, VR_RETIRED, "0028 0005"};  // retired US
const TagOfVr kReferencedImages{0x0008, 0x1140, VR_SQ, "0008 1140"};
const TagOfVr kItem{0xFFFE, 0xE000, VR_NONE, "FFFE E000"};
const TagOfVr kPrivate{0x0009, 0x1010, VR_UNKNOWN, "0009 1010"};
const TagOfVr kPatientName{0x0010, 0x0010, VR_PN, "0010 0010"};
const TagOfVr kSopInstance{0x0008, 0x0018, VR_UI, "0008 0018"};
const TagOfVr kInstitution{0x0008, 0x0080, VR_LO, "0008 0080"};
const TagOfVr kComments{0x0020, 0x4000, VR_LT, "0020 4000"};
const TagOfVr kPixelData{0x7FE0, 0x0010, VR_OW_OR_OB, "7FE0 0010"};

// Loads the dictionary anew for each test. Tests go one way through show, which builds a node and
// asks for its text, or the other way through element_from_text; RoundTrip below joins both.
class ValueText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(init_AppData(&app, "value_text_test", "1", nullptr), 0);
        ASSERT_EQ(InitTagDef(&app, 0), 0) << "the build tree's dicom.dic must load";
    }
    void TearDown() override {
        DoneTagDef(&app);
        done_AppData(&app);
    }

    // The text of a node holding exactly `bytes` (nothing readable past them).
    int16_t show(const TagOfVr &tag, const Bytes &bytes, std::string &text,
                 uint32_t length_override = 0) {
        std::vector<uint8_t> value(bytes);
        ElementNode node{};
        node.group = tag.group;
        node.element = tag.element;
        // An empty vector may still return a non-null data pointer, so the empty value is made
        // null explicitly.
        node.value = value.empty() ? nullptr : value.data();
        // Zero means no override. A length that disagrees with the bytes, such as the undefined
        // length, has to be passed in.
        node.length = length_override ? length_override : uint32_t(value.size());
        node.vr = tag.vr;
        return element_value_text(&app, &node, text);
    }

    AppData app{};
};

// The other tests rest on this one: if the dictionary gave a tag another VR, their tables would be
// testing the wrong conversion. A tag added to the constants above belongs in this list as well.
TEST_F(ValueText, DictionaryGivesTheCodes) {
    for (const TagOfVr &tag :
         {kRows, kTagAngle, kReferencePixel, kGroupLength, kGraphicData, kBValue, kFrameIncrement,
          kMetaVersion, kRedPalette, kSmallestPixel, kLutDescriptor, kWaveformData,
          kImageDimensions, kReferencedImages, kItem, kPrivate, kPatientName, kSopInstance,
          kInstitution, kComments, kPixelData}) {
        // Set anew for each tag, so the answer for the previous tag can't be taken for this one's.
        int32_t vr = -2;
        // The key holds the group in the high 16 bits and the element in the low ones: 0028,0010
        // is 0x00280010.
        getVR(&app, (uint32_t(tag.group) << 16) | tag.element, &vr);
        EXPECT_EQ(vr, tag.vr) << tag.text;
    }
}

// Order matters because VR codes are used as indexes into the table; a row moved or inserted would
// give the codes after it the wrong name and length.
TEST_F(ValueText, VrTableHoldsEveryCodeInOrder) {
    const char *codes[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                           "LT", "OB", "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "TM", "UI",
                           "UL", "US", "RE", "XS", "XU", "OX", "XX", "na", "??"};
    const int16_t lengths[] = {16, 4, 4, 16, 8, 16, 26, 4, 8, 12, 64, 10240, 0, 0, 64, 16,
                               4,  0, 2, 1024, 16, 64, 4, 2, 0, 2, 4, 0, -1, 0, 0};
    // The bound comes from the table, while the two arrays above hold 31 entries each. A code
    // added to the table needs an entry in both, or this loop reads past their ends.
    for (int code = 0; code < kVrTableSize; ++code) {
        EXPECT_STREQ(kVrTable[code].code, codes[code]) << code;
        EXPECT_EQ(kVrTable[code].length, lengths[code]) << code;
    }
}

struct ShowCase {
    // Used in failure messages, so it should tell the case apart from its neighbours.
    const char *what;
    TagOfVr tag;
    Bytes bytes;
    // 0 when the element has a text, which may be empty, and 1 when there is nothing to show.
    int16_t status;
    std::string text;
};

TEST_F(ValueText, ShowsEachVr) {
    // Backslashes separate values, and bytes left over after the last whole value are dropped: for
    // US, 02 01 07 shows 0x0102, or 258, and the 07 is ignored. Floating-point values use the %f
    // form if it reads back to the same number, as 0.1 does; 0.123456789 would become 0.123457, so
    // it gets more digits. Byte VRs show two hexadecimal digits a byte in stored order, which is
    // why the word 0x1234 shows as 34 then 12.
    const ShowCase cases[] = {
        {"US largest", kRows, bytes_of<uint16_t>({65535}), 0, "65535"},
        {"SS minus one", kTagAngle, bytes_of<int16_t>({-1}), 0, "-1"},
        {"SS list", kTagAngle, bytes_of<int16_t>({-32768, 0, 32767}), 0, "-32768\\0\\32767"},
        {"SL smallest", kReferencePixel, bytes_of<int32_t>({INT32_MIN}), 0, "-2147483648"},
        {"UL largest", kGroupLength, bytes_of<uint32_t>({UINT32_MAX}), 0, "4294967295"},
        {"OB bytes", kMetaVersion, {0x0A, 0xF0}, 0, "0A\\F0"},
        {"OW as bytes", kRedPalette, bytes_of<uint16_t>({0x1234}), 0, "34\\12"},
        {"OB or OW as bytes", kWaveformData, {0x01, 0x02, 0x03}, 0, "01\\02\\03"},
        {"retired tag as bytes", kImageDimensions, bytes_of<uint16_t>({2}), 0, "02\\00"},
        {"tag outside the dictionary as bytes", kPrivate, {'A', 'B'}, 0, "41\\42"},
        {"AT group then element", kFrameIncrement, bytes_of<uint16_t>({0x0018, 0x1063}), 0,
         "00181063"},
        {"AT list", kFrameIncrement, bytes_of<uint16_t>({0x0018, 0x1063, 0x0054, 0x0010}), 0,
         "00181063\\00540010"},
        {"FD two values", kBValue, bytes_of<double>({1.5, -2.25}), 0, "1.500000\\-2.250000"},
        {"FD %f reads back", kBValue, bytes_of<double>({0.1}), 0, "0.100000"},
        {"FD needs more digits", kBValue, bytes_of<double>({0.123456789}), 0, "0.123456789"},
        {"FD tiny", kBValue, bytes_of<double>({1e-300}), 0, "1e-300"},
        {"FL %f reads back", kGraphicData, bytes_of<float>({0.1f, 250.0f}), 0,
         "0.100000\\250.000000"},
        {"FL tiny", kGraphicData, bytes_of<float>({1e-7f}), 0, "1e-07"},
        {"FL largest", kGraphicData, bytes_of<float>({FLT_MAX}), 0,
         "340282346638528859811704183484516925440.000000"},
        {"XS unsigned decimal", kSmallestPixel, bytes_of<int16_t>({-1}), 0, "65535"},
        {"XS list", kSmallestPixel, bytes_of<uint16_t>({100, 4095}), 0, "100\\4095"},
        {"XU three words", kLutDescriptor, bytes_of<uint16_t>({256, 0, 16}), 0, "256\\0\\16"},
        {"XU first three words only", kLutDescriptor, bytes_of<uint16_t>({1, 2, 3, 4}), 0,
         "1\\2\\3"},
        {"XU short: whole words", kLutDescriptor, {0x01, 0x00, 0x02, 0x00, 0x03}, 0, "1\\2"},
        {"US whole values only", kRows, {0x02, 0x01, 0x07}, 0, "258"},
        {"UL whole values only", kGroupLength, {1, 0, 0, 0, 9, 9}, 0, "1"},
        {"FD shorter than a value", kBValue, {1, 2, 3, 4}, 0, ""},
        {"AT whole values only", kFrameIncrement, {0x28, 0x00, 0x10, 0x00, 0x01}, 0, "00280010"},
        {"SQ", kReferencedImages, {1, 2}, 0, kSequenceText},
        {"item", kItem, {1, 2, 3, 4}, 0, ""},
        {"PN as stored", kPatientName, text_bytes("DOE^JOHN"), 0, "DOE^JOHN"},
        {"UI ends at its pad", kSopInstance, text_bytes(std::string("1.2.3\0", 6)), 0, "1.2.3"},
        {"LO keeps its blank", kInstitution, text_bytes("ABC "), 0, "ABC "},
        {"text ends at a zero byte", kInstitution, text_bytes(std::string("AB\0CD", 5)), 0, "AB"},
        {"text multi-valued", kInstitution, text_bytes("A\\B"), 0, "A\\B"},
        {"pixel data", kPixelData, {1, 2, 3, 4}, 0, kPixelText},
        {"pixel data empty", kPixelData, {}, 1, ""},
        {"empty value", kRows, {}, 1, ""},
    };
    for (const ShowCase &c : cases) {
        // Preset so that a function that appends to the text or leaves it alone fails, above all
        // in the cases that expect an empty one.
        std::string text = "stale";
        EXPECT_EQ(show(c.tag, c.bytes, text), c.status) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST_F(ValueText, LongTextsShowWhole) {
    // Lengths on both sides of 1024, where a fixed buffer would cut the text, and one too large
    // for 16 bits. Showing does not apply the 10240-character limit that parsing applies to this
    // VR.
    for (size_t length : {1023u, 1024u, 1025u, 2048u, 10240u, 70000u}) {
        std::string value(length, 'x');
        // Capital letters every 97 characters mark positions, so a lost or repeated block changes
        // the text even where the length comes out right.
        for (size_t i = 0; i < length; i += 97) value[i] = char('A' + i % 26);
        std::string text;
        EXPECT_EQ(show(kComments, text_bytes(value), text), 0);
        EXPECT_EQ(text, value) << length;
    }
    // Byte strings too: three characters a byte but the last.
    Bytes many(5000);
    // As 7 is odd, the products run through all 256 byte values before they repeat.
    for (size_t i = 0; i < many.size(); ++i) many[i] = uint8_t(i * 7);
    std::string text;
    ASSERT_EQ(show(kMetaVersion, many, text), 0);
    // Two digits and a separator for each byte, without a separator after the last: 5000 bytes
    // give 14999 characters.
    EXPECT_EQ(text.size(), many.size() * 3 - 1);
    EXPECT_EQ(text.substr(text.size() - 5), "AA\\B1");  // 4998*7 % 256 = 0xAA, 4999*7 % 256 = 0xB1
}

TEST_F(ValueText, NothingToShow) {
    std::string text = "stale";
    // A null node is an accepted input: it counts as nothing to show, and the text is still
    // cleared.
    EXPECT_EQ(element_value_text(&app, nullptr, text), 1);
    EXPECT_EQ(text, "");
    // A node with a length but no bytes, and an undefined length on a value
    // that is no sequence: nothing is read.
    ElementNode node{};
    node.group = 0x0028;
    node.element = 0x0010;
    // The value pointer stays null from the braces above, so this length promises two bytes that
    // are not there.
    node.length = 2;
    text = "stale";
    EXPECT_EQ(element_value_text(&app, &node, text), 1);
    EXPECT_EQ(text, "");
    text = "stale";
    // The undefined length is a marker and no byte count; taken as a count it would lead far past
    // the two bytes given.
    EXPECT_EQ(show(kMetaVersion, {1, 2}, text, VELMOR_UNDEFINED_LENGTH), 1);
    EXPECT_EQ(text, "");
    // Sequences and pixel data show a fixed text that does not come from the bytes, so the
    // undefined length doesn't stop them.
    EXPECT_EQ(show(kReferencedImages, {1, 2}, text, VELMOR_UNDEFINED_LENGTH), 0);
    EXPECT_EQ(text, kSequenceText);
    EXPECT_EQ(show(kPixelData, {1, 2}, text, VELMOR_UNDEFINED_LENGTH), 0);
    EXPECT_EQ(text, kPixelText);
}

// A sequence read from a file has items and no value of its own, whatever
// length the file gave it; a private one shows the same.
TEST_F(ValueText, SequencesWithItemsShowTheirText) {
    for (const TagOfVr &tag : {kReferencedImages, kPrivate}) {
        // The length 0 is the telling case: a plain element with it gives status 1, so the
        // children must be considered before the length. The private tag shows that children count
        // even where the dictionary does not say SQ.
        for (uint32_t length : {0u, 72u, VELMOR_UNDEFINED_LENGTH}) {
            ElementNode item{};
            item.group = 0xFFFE;
            item.element = 0xE000;
            ElementNode sequence{};
            sequence.group = tag.group;
            sequence.element = tag.element;
            sequence.length = length;
            // The nodes live on the stack and are linked by hand in both directions; a single
            // empty item is enough to make the element a sequence.
            sequence.child = &item;
            item.parent = &sequence;
            std::string text;
            EXPECT_EQ(element_value_text(&app, &sequence, text), 0) << tag.text << " " << length;
            EXPECT_EQ(text, kSequenceText) << tag.text << " " << length;
        }
    }
}

struct ParseCase {
    const char *what;
    TagOfVr tag;
    std::string text;
    // 0 when the text is read, 1 when it is refused.
    int16_t status;
    Bytes value;  // expected value bytes when the status is 0
};

TEST_F(ValueText, ParsesEachVr) {
    const ParseCase cases[] = {
        {"US list", kRows, "1\\2\\3", 0, bytes_of<uint16_t>({1, 2, 3})},
        {"US one", kRows, "12", 0, bytes_of<uint16_t>({12})},
        {"US not a number", kRows, "x", 1, {}},
        {"US blanks around", kRows, " 12 \\ 7", 0, bytes_of<uint16_t>({12, 7})},
        {"US sign", kRows, "+12\\-0", 0, bytes_of<uint16_t>({12, 0})},
        {"SS range", kTagAngle, "-32768\\32767", 0, bytes_of<int16_t>({-32768, 32767})},
        {"SL range", kReferencePixel, "-2147483648\\2147483647", 0,
         bytes_of<int32_t>({INT32_MIN, INT32_MAX})},
        {"UL range", kGroupLength, "0\\4294967295", 0, bytes_of<uint32_t>({0, UINT32_MAX})},
        {"FL", kGraphicData, "1.5\\-2.5e-3\\+4", 0, bytes_of<float>({1.5f, -2.5e-3f, 4.0f})},
        {"FL largest", kGraphicData, "3.4028235e38", 0, bytes_of<float>({FLT_MAX})},
        {"FD", kBValue, "0.123456789\\1e-300", 0, bytes_of<double>({0.123456789, 1e-300})},
        {"AT as shown", kFrameIncrement, "00181063", 0, bytes_of<uint16_t>({0x0018, 0x1063})},
        {"AT list, lower case", kFrameIncrement, "00181063\\7fe00010", 0,
         bytes_of<uint16_t>({0x0018, 0x1063, 0x7FE0, 0x0010})},
        {"OB", kMetaVersion, "0A\\F0", 0, {0x0A, 0xF0}},
        {"OB one byte", kMetaVersion, "FF", 0, {0xFF}},
        {"OB with 0x", kMetaVersion, "0x1f\\0", 0, {0x1F, 0x00}},
        {"OW as bytes", kRedPalette, "34\\12", 0, {0x34, 0x12}},
        {"OB or OW as bytes", kWaveformData, "01\\02\\03", 0, {1, 2, 3}},
        {"retired tag as bytes", kImageDimensions, "02\\00", 0, {2, 0}},
        {"XS decimal, not hexadecimal", kSmallestPixel, "100", 0, bytes_of<uint16_t>({100})},
        {"XS of no image reads as US", kSmallestPixel, "0\\65535", 0, bytes_of<uint16_t>({0, 0xFFFF})},
        {"XU words", kLutDescriptor, "256\\0\\16", 0, bytes_of<uint16_t>({256, 0, 16})},
        {"UI odd gets a zero", kSopInstance, "1.2.3", 0, text_bytes(std::string("1.2.3\0", 6))},
        {"UI even as it is", kSopInstance, "1.2", 1 - 1, text_bytes(std::string("1.2\0", 4))},
        {"LO odd gets a blank", kInstitution, "ABC", 0, text_bytes("ABC ")},
        {"LO keeps backslashes", kInstitution, "A\\B\\CD", 0, text_bytes("A\\B\\CD")},
        {"PN as typed", kPatientName, "DOE^JOHN", 0, text_bytes("DOE^JOHN")},
        {"tag outside the dictionary: bytes as shown", kPrivate, "5E\\01\\20", 0, {0x5E, 0x01, 0x20}},
        {"item tag: the text", kItem, "ab", 0, text_bytes("ab")},
        {"empty US", kRows, "", 0, {}},
        {"empty OB", kMetaVersion, "", 0, {}},
    };
    for (const ParseCase &c : cases) {
        ParsedElement parsed;
        ASSERT_EQ(element_from_text(&app, c.tag.text, c.text.c_str(), parsed), c.status) << c.what;
        // Tag and VR are checked for the refused case as well: they are filled in even when the
        // value can't be read.
        EXPECT_EQ(parsed.element.group, c.tag.group) << c.what;
        EXPECT_EQ(parsed.element.element, c.tag.element) << c.what;
        EXPECT_EQ(parsed.element.vr, c.tag.vr) << c.what;
        EXPECT_EQ(parsed.element.length, c.value.size()) << c.what;
        // No bytes means a null pointer and not a pointer to an empty buffer. This holds for an
        // empty text, which is accepted, as well as for a refusal.
        if (c.value.empty()) {
            EXPECT_EQ(parsed.element.value, nullptr) << c.what;
        } else {
            ASSERT_NE(parsed.element.value, nullptr) << c.what;
            const auto *bytes = static_cast<const uint8_t *>(parsed.element.value);
            EXPECT_EQ(Bytes(bytes, bytes + parsed.element.length), c.value) << c.what;
        }
    }
}

// One bad piece refuses the whole text; nothing is stored of the good pieces before it. Numbers
// out of range are refused rather than wrapped or rounded: "-1" for UL must not turn into
// 4294967295, and "1e-50" for FL must not turn into zero.
TEST_F(ValueText, RefusesWhatIsNotOneNumberOfItsVr) {
    const std::string long_piece = std::string(255, '0');       // 255 characters: read
    const std::string too_long_piece = std::string(256, '0');   // 256: refused
    // The two cases at the end of the table use the strings above with a digit added. The refused
    // one has 257 characters and the value 1, which fits US, so its length alone can be the
    // reason. The accepted one drops a zero before adding its 7, which makes exactly 255.
    const ParseCase cases[] = {
        {"empty piece between", kRows, "1\\\\2", 1, {}},
        {"empty piece at the end", kRows, "1\\", 1, {}},
        {"empty piece at the start", kRows, "\\1", 1, {}},
        {"only blanks", kRows, "  ", 1, {}},
        {"text after the number", kRows, "12 x", 1, {}},
        {"letters after the number", kRows, "12x", 1, {}},
        {"a fraction for US", kRows, "1.5", 1, {}},
        {"hexadecimal for US", kRows, "0x10", 1, {}},
        {"US too big", kRows, "65536", 1, {}},
        {"US negative", kRows, "-1", 1, {}},
        {"SS too big", kTagAngle, "32768", 1, {}},
        {"SS too small", kTagAngle, "-32769", 1, {}},
        {"SL too big", kReferencePixel, "2147483648", 1, {}},
        {"UL too big", kGroupLength, "4294967296", 1, {}},
        {"UL negative", kGroupLength, "-1", 1, {}},
        {"UL of many digits", kGroupLength, "99999999999999999999999999", 1, {}},
        {"two signs", kGroupLength, "+-1", 1, {}},
        {"XS too small", kSmallestPixel, "-32769", 1, {}},
        {"XS of no image is no SS", kSmallestPixel, "-1", 1, {}},
        {"XS too big", kSmallestPixel, "65536", 1, {}},
        {"XU negative", kLutDescriptor, "-1\\0\\16", 1, {}},
        {"FL overflows", kGraphicData, "1e39", 1, {}},
        {"FL underflows to zero", kGraphicData, "1e-50", 1, {}},
        {"FD overflows", kBValue, "1e309", 1, {}},
        {"FD text after", kBValue, "1.5mm", 1, {}},
        {"FD comma", kBValue, "1,5", 1, {}},
        {"FD two signs", kBValue, "+-1", 1, {}},
        {"AT of seven digits", kFrameIncrement, "0018106", 1, {}},
        {"AT of nine digits", kFrameIncrement, "001810630", 1, {}},
        {"AT as a decimal number", kFrameIncrement, "1234", 1, {}},
        {"AT with a comma", kFrameIncrement, "0018,1063", 1, {}},
        {"OB over one byte", kMetaVersion, "1FF", 1, {}},
        {"OB not hexadecimal", kMetaVersion, "G", 1, {}},
        {"OB negative", kMetaVersion, "-1", 1, {}},
        {"OB empty piece", kMetaVersion, "01\\\\02", 1, {}},
        {"retired tag not hexadecimal", kImageDimensions, "2x", 1, {}},
        {"tag outside the dictionary: text", kPrivate, "ACME", 1, {}},
        {"tag outside the dictionary: over one byte", kPrivate, "5E01", 1, {}},
        {"piece over 255 characters", kRows, too_long_piece + "1", 1, {}},
        {"piece of 255 characters", kRows, long_piece.substr(1) + "7", 0, bytes_of<uint16_t>({7})},
    };
    for (const ParseCase &c : cases) {
        ParsedElement parsed;
        ASSERT_EQ(element_from_text(&app, c.tag.text, c.text.c_str(), parsed), c.status) << c.what;
        if (c.status != 0) {
            // A refusal leaves no half-made value behind, yet the tag stays readable for the
            // caller.
            EXPECT_EQ(parsed.element.value, nullptr) << c.what;
            EXPECT_EQ(parsed.element.length, 0u) << c.what;
            EXPECT_EQ(parsed.element.group, c.tag.group) << c.what;
        } else {
            // Must stop the test when it fails, because the memcmp below reads as many bytes as
            // the case expects.
            ASSERT_EQ(parsed.element.length, c.value.size()) << c.what;
            EXPECT_EQ(std::memcmp(parsed.element.value, c.value.data(), c.value.size()), 0)
                << c.what;
        }
    }
}

TEST_F(ValueText, SequenceGetsUndefinedLengthAndNoValue) {
    ParsedElement parsed;
    // The text of a sequence is not read at all; that it isn't empty is what selects the undefined
    // length.
    ASSERT_EQ(element_from_text(&app, kReferencedImages.text, "anything", parsed), 0);
    EXPECT_EQ(parsed.element.length, VELMOR_UNDEFINED_LENGTH);
    EXPECT_EQ(parsed.element.value, nullptr);
    EXPECT_EQ(parsed.element.vr, VR_SQ);
    // Reuses the same ParsedElement on purpose of the check: the undefined length of the first
    // call must not survive the second, where an empty text gives length 0.
    ASSERT_EQ(element_from_text(&app, kReferencedImages.text, "", parsed), 0);
    EXPECT_EQ(parsed.element.length, 0u);
}

TEST_F(ValueText, TagTextsReadAsFourHexDigitsEach) {
    struct TagCase {
        const char *text;
        uint16_t group, element;
    };
    // Reading is lenient: what follows the eight digits is ignored, a missing element becomes
    // 0000, and a text without digits gives 0000,0000 instead of a refusal.
    const TagCase cases[] = {
        {"0028 0010", 0x0028, 0x0010}, {"7fe0 0010", 0x7FE0, 0x0010},
        {"0010 0010 extra", 0x0010, 0x0010}, {"0028", 0x0028, 0x0000},
        {"zz", 0x0000, 0x0000}, {"", 0x0000, 0x0000},
    };
    for (const TagCase &c : cases) {
        ParsedElement parsed;
        // The status is left unchecked because "1" need not be a fitting value for each of these
        // tags; the tag numbers must come out either way.
        element_from_text(&app, c.text, "1", parsed);
        EXPECT_EQ(parsed.element.group, c.group) << c.text;
        EXPECT_EQ(parsed.element.element, c.element) << c.text;
    }
    ParsedElement parsed;
    // Null pointers for both texts are accepted and act like empty ones.
    EXPECT_EQ(element_from_text(&app, nullptr, nullptr, parsed), 0);
    EXPECT_EQ(parsed.element.length, 0u);
}

TEST_F(ValueText, LongTextsParseWhole) {
    // Lengths around 1024, then up to 10240, the most this VR takes. The odd ones also test the
    // padding: 10239 characters are stored as 10240 bytes.
    for (size_t length : {1023u, 1024u, 1025u, 10239u, 10240u}) {
        const std::string value(length, 'q');
        ParsedElement parsed;
        ASSERT_EQ(element_from_text(&app, kComments.text, value.c_str(), parsed), 0);
        ASSERT_EQ(parsed.element.length, length + length % 2);
        const auto *bytes = static_cast<const char *>(parsed.element.value);
        // Built with an explicit length, as the stored value need not end in a zero byte.
        EXPECT_EQ(std::string(bytes, length), value);
        // The pad exists for odd lengths only; with an even one this index would lie one past the
        // value.
        if (length % 2) {
            EXPECT_EQ(bytes[length], ' ');
        }
    }
}

// A text of a text VR must read as that VR: its form (PS 3.5's table of VRs)
// and the length of each value. Refusals name the VR and its rule.
TEST_F(ValueText, TextsReadAsTheirVr) {
    // These tags are not in DictionaryGivesTheCodes. Their VR is used here to look up the code
    // that a refusal must start with, so a wrong one shows up as a wrong message.
    const TagOfVr title{0x0040, 0x0001, VR_AE, "0040 0001"};
    const TagOfVr age{0x0010, 0x1010, VR_AS, "0010 1010"};
    const TagOfVr modality{0x0008, 0x0060, VR_CS, "0008 0060"};
    const TagOfVr date{0x0008, 0x0020, VR_DA, "0008 0020"};
    const TagOfVr weight{0x0010, 0x1030, VR_DS, "0010 1030"};
    const TagOfVr date_time{0x0008, 0x002A, VR_DT, "0008 002A"};
    const TagOfVr number{0x0020, 0x0013, VR_IS, "0020 0013"};
    const TagOfVr accession{0x0008, 0x0050, VR_SH, "0008 0050"};
    const TagOfVr address{0x0008, 0x0081, VR_ST, "0008 0081"};
    const TagOfVr time{0x0008, 0x0030, VR_TM, "0008 0030"};
    // Four characters and sixty digits make 64, the longest UID allowed; the last case of the
    // table adds one more digit and is refused.
    const std::string uid64 = "1.2." + std::string(60, '7');
    struct Case {
        TagOfVr tag;
        std::string text;
        bool read;
    };
    // A final blank counts as padding if it brings the whole text to an even length. "045Y\045W "
    // has 10 characters and is read, while "045Y " has 5 and is refused. The same rule separates
    // the two LO cases that end in a blank: with "xy\" in front the total is 68 and the blank is a
    // pad, with "x\" it is 67 and the blank becomes the 65th character of its value. Limits apply
    // to each value where backslashes separate values, and to the whole text for ST and LT, where
    // a backslash is an ordinary character.
    const Case cases[] = {
        {title, std::string(16, 'A'), true}, {title, std::string(17, 'A'), false},
        {age, "045Y", true}, {age, "007D", true}, {age, "45Y", false}, {age, "045y", false},
        {age, "045Y ", false}, {age, "045Y\\045W ", true}, {age, "045Y\\045W  ", false}, {age, "", true},
        {modality, "CT", true}, {modality, "ORIGINAL\\PRIMARY", true}, {modality, " A_B 1 ", true},
        {modality, "ct", false}, {modality, "CT-1", false}, {modality, std::string(17, 'C'), false},
        {date, "20240102", true}, {date, "20240229", true}, {date, "20240102\\20240103", true},
        {date, "20240102\\20240103 ", true}, {date, "20240102 ", false}, {date, "2024-01-02", false}, {date, "20230229", false},
        {date, "20241301", false}, {date, "20240100", false}, {date, "2024010", false},
        {date, "2024.01.02", false},
        {weight, "1.5", true}, {weight, " 72.25 ", true}, {weight, "-1.5e-3", true}, {weight, ".5", true},
        {weight, "1.", true}, {weight, "+2E10", true}, {weight, "1.5\\\\2", true},
        {weight, "1,5", false}, {weight, "e5", false}, {weight, "1e", false}, {weight, ".", false},
        {weight, "NaN", false}, {weight, "1.5 mm", false}, {weight, "12345678901234567", false},
        {date_time, "2024", true}, {date_time, "202401", true}, {date_time, "2024010212", true},
        {date_time, "20240102123000.5+0100", true}, {date_time, "20240102123000.123456-1200", true},
        {date_time, "20240102123000 ", true},
        {date_time, "20241", false}, {date_time, "2024+1500", false}, {date_time, "20240102T1230", false},
        {date_time, "20240102123000.1234567", false}, {date_time, "2024010212.5", false},
        {date_time, "20241302", false}, {date_time, "2024010225", false},
        {number, "7", true}, {number, " -2147483648", true}, {number, "+12\\007", true},
        {number, "2147483647", true},
        {number, "abc", false}, {number, "2147483648", false}, {number, "-2147483649", false},
        {number, "1.0", false}, {number, "0000000000007", false}, {number, "1 2", false},
        {accession, std::string(16, 'x'), true}, {accession, "A\\B", true},
        {accession, std::string(17, 'x'), false},
        {address, std::string(1024, 'x'), true}, {address, "a\\b", true},
        {address, std::string(1025, 'x'), false},
        {kComments, "a\\b", true}, {kComments, std::string(10241, 'x'), false},
        {kInstitution, std::string(64, 'x'), true}, {kInstitution, std::string(65, 'x'), false},
        {kInstitution, "xy\\" + std::string(64, 'x') + " ", true},
        {kInstitution, "x\\" + std::string(64, 'x') + " ", false},
        {kInstitution, std::string(64, 'x') + "\\" + std::string(65, 'x'), false},
        {kPatientName, std::string(64, 'x'), true},
        {kPatientName, std::string(64, 'x') + "=" + std::string(64, 'y'), true},
        {kPatientName, std::string(70, 'x'), false},
        {time, "093000.5", true}, {time, "0930", true}, {time, "09", true}, {time, "235960", true},
        {time, "093000 ", true}, {time, "24", false}, {time, "0960", false}, {time, "235961", false},
        {time, "09:30:00", false}, {time, "093000.1234567", false}, {time, "0930.5", false},
        {time, "9", false},
        {kSopInstance, "1.2.0.3", true}, {kSopInstance, uid64, true}, {kSopInstance, "1.2.3\\1.2.4", true},
        {kSopInstance, "1.2.03 ", false}, {kSopInstance, "1.2.03", false}, {kSopInstance, "1.2.3 ", false},
        {kSopInstance, "1..2", false}, {kSopInstance, ".1", false}, {kSopInstance, "1.2.", false},
        {kSopInstance, uid64 + "7", false},
    };
    for (const Case &c : cases) {
        ParsedElement parsed;
        // The status is kept and compared with EXPECT, so a wrong case is reported and the rest of
        // the table still runs.
        const int16_t status = element_from_text(&app, c.tag.text, c.text.c_str(), parsed);
        EXPECT_EQ(status, c.read ? 0 : 1) << c.tag.text << " \"" << c.text << "\"";
        if (c.read) {
            EXPECT_EQ(parsed.problem, "") << c.tag.text << " \"" << c.text << "\"";
        } else {
            EXPECT_EQ(parsed.element.value, nullptr);
            // Three characters are compared: the two-letter VR code and the blank after it.
            EXPECT_EQ(parsed.problem.substr(0, 3), std::string(kVrTable[c.tag.vr].code) + " ")
                << c.tag.text << " \"" << c.text << "\": " << parsed.problem;
        }
    }
    ParsedElement parsed;
    ASSERT_EQ(element_from_text(&app, "0020 0013", "abc", parsed), 1);
    // The one message checked in full. The limits in it are those of a signed 32-bit number and
    // the length of IS in kVrTable, so it has to change along with them.
    EXPECT_EQ(parsed.problem, "IS takes whole numbers of -2147483648 to 2147483647, at most 12 characters a value");
}

// parse(show(v)) gives v back, byte for byte, for every VR shown as numbers.
class RoundTrip : public ValueText {
protected:
    // The ASSERTs return from this helper and not from the test that calls it, so later values are
    // still tried after a failure.
    void expect_round_trip(const TagOfVr &tag, const Bytes &bytes) {
        std::string text;
        ASSERT_EQ(show(tag, bytes, text), 0) << tag.text;
        ParsedElement parsed;
        ASSERT_EQ(element_from_text(&app, tag.text, text.c_str(), parsed), 0)
            << tag.text << " " << text;
        ASSERT_EQ(parsed.element.length, bytes.size()) << tag.text << " " << text;
        const auto *back = static_cast<const uint8_t *>(parsed.element.value);
        // Compares bytes and not numbers, because -0.0 equals 0.0 as a number and a lost sign
        // would go unseen.
        EXPECT_EQ(Bytes(back, back + bytes.size()), bytes) << tag.text << " " << text;
    }
};

TEST_F(RoundTrip, EdgeValuesOfEveryNumericVr) {
    // The values sit at the ends of each range and around zero, where a wrong signedness or width
    // shows: 65535 read as signed would come back as -1.
    expect_round_trip(kRows, bytes_of<uint16_t>({0, 1, 100, 32768, 65535}));
    expect_round_trip(kTagAngle, bytes_of<int16_t>({-32768, -1, 0, 1, 32767}));
    expect_round_trip(kReferencePixel, bytes_of<int32_t>({INT32_MIN, -1, 0, 1, INT32_MAX}));
    expect_round_trip(kGroupLength, bytes_of<uint32_t>({0, 1, 2147483648u, UINT32_MAX}));
    expect_round_trip(kSmallestPixel, bytes_of<uint16_t>({0, 100, 0x8000, 0xFFFF}));
    // Exactly three words, as the text of this VR leaves out a fourth and the lengths would then
    // differ.
    expect_round_trip(kLutDescriptor, bytes_of<uint16_t>({0, 0x8000, 16}));
    // Two words make one tag, so the count must stay even; the second tag here shows as FFFF0000.
    expect_round_trip(kFrameIncrement, bytes_of<uint16_t>({0x0018, 0x1063, 0xFFFF, 0x0000}));
    // Includes both zeros, the smallest denormal and the infinities. Infinity has to read back
    // from its own text although a finite number that overflows, such as 1e39, is refused.
    // 16777217 has no float of its own and is stored as 16777216.
    const float float_edges[] = {0.0f, -0.0f, 1.0f, -1.5f, 0.1f, 1e-7f, FLT_MIN, FLT_MAX,
                                 -FLT_MAX, std::numeric_limits<float>::denorm_min(),
                                 16777217.0f, 123456.789f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    for (float value : float_edges) expect_round_trip(kGraphicData, bytes_of<float>({value}));
    // 9007199254740993 is one above 2 to the power of 53 and is stored as 9007199254740992; 1/3
    // needs far more digits than %f prints.
    const double double_edges[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1e-7, 0.123456789, DBL_MIN,
                                   DBL_MAX, -DBL_MAX, std::numeric_limits<double>::denorm_min(),
                                   9007199254740993.0, 1.0 / 3.0,
                                   std::numeric_limits<double>::infinity()};
    for (double value : double_edges) expect_round_trip(kBValue, bytes_of<double>({value}));
    // All 256 values in one element, so each two-digit text from 00 to FF is written and read once
    // for each of the byte-shown tags.
    Bytes every_byte(256);
    for (int b = 0; b < 256; ++b) every_byte[b] = uint8_t(b);
    for (const TagOfVr &tag : {kMetaVersion, kRedPalette, kWaveformData, kImageDimensions, kPrivate})
        expect_round_trip(tag, every_byte);
}

TEST_F(RoundTrip, RandomBitPatternsOfFloatsAndDoubles) {
    // A fixed seed makes each run try the same patterns, so a failure can be repeated.
    std::mt19937_64 random(20261218);
    for (int i = 0; i < 20000; ++i) {
        // One draw serves both types: its low 32 bits become the float and all 64 the double.
        // Taking raw bits spreads the values over all exponents, including denormals, which
        // drawing from a number range would hardly reach.
        const uint64_t bits = random();
        float f;
        const uint32_t low = uint32_t(bits);
        // Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
        // aliasing rules.
        std::memcpy(&f, &low, sizeof f);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // NaNs have no one text: their payload is not kept.
        if (!std::isnan(f)) expect_round_trip(kGraphicData, bytes_of<float>({f}));
        if (!std::isnan(d)) expect_round_trip(kBValue, bytes_of<double>({d}));
    }
}

TEST_F(RoundTrip, TextValuesAsStored) {
    // Twenty characters, already even, so the final blank must come back once and without another
    // pad. The blanks around the backslash belong to the values and must survive.
    expect_round_trip(kInstitution, text_bytes("ST. MARY \\ HOSPITAL "));
    // Fifteen characters and a zero pad. Showing stops before the zero, and parsing has to add it
    // again to reach 16 bytes.
    expect_round_trip(kSopInstance, text_bytes(std::string("1.2.840.10008.5\0", 16)));
}

}  // namespace
}  // namespace scrivel
