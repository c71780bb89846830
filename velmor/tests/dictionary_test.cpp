// The tag dictionary: lookups through the C calls, checked against the
// standard's facts and against two independent dictionaries (DCMTK's
// dicom.dic and pydicom's data dictionary).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "application/definition_files.h"
#include "dictionary/dictionary.h"
#include "element_tree/tree.h"
#include "velmor.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// An AppData with the dictionary loaded, released at the end of the test.
class TagDictionary : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs. The
    // record must be initialised before the dictionary is loaded into it.
    void SetUp() override {
        ASSERT_EQ(init_AppData(&app, "dictionary_test", "1", nullptr), 0);
        ASSERT_EQ(InitTagDef(&app, 0), 0) << "the build tree's dicom.dic must load";
    }
    // Undoes SetUp in reverse: the dictionary is released while the record that refers to it is
    // still initialised.
    void TearDown() override {
        DoneTagDef(&app);
        done_AppData(&app);
    }
    // Zeroed, so TearDown does not meet indeterminate fields when SetUp stops early.
    AppData app{};
};

// What the lookup calls report for one tag. The texts are copied into strings, so a Lookup stays
// valid after the dictionary is released.
struct Lookup {
    int16_t status;
    int32_t vr;
    std::string vr_text;
    std::string name;
    int32_t vm;
};

// Collects the answers of getVRandName and getVM. The status is that of getVRandName; the result
// of getVM is not checked, and vm stays 0 if the call writes nothing.
Lookup look_up(AppData *app, uint32_t tag) {
    Lookup result{};
    const char *vr_text = nullptr, *name = nullptr;
    result.status = getVRandName(app, tag, &result.vr, &vr_text, &name);
    // Both texts must be set even for an unknown tag. A null is reported here and then replaced by
    // "(null)", because building a std::string from a null pointer is undefined.
    EXPECT_NE(vr_text, nullptr);
    EXPECT_NE(name, nullptr);
    result.vr_text = vr_text ? vr_text : "(null)";
    result.name = name ? name : "(null)";
    getVM(app, tag, &result.vm);
    return result;
}

// One row of the tables below. The vr field is the library's numeric code and vr_text the letters
// of the dictionary, which can differ: a retired US element has VR_RETIRED with "US". The vm field
// uses the coding that the VmCodes test spells out, where 3 is exactly three values and -1 is 1-n.
struct Expected {
    uint32_t tag;
    int32_t vr;
    const char *vr_text;
    int32_t vm;
    const char *name;
};

// The lookups of one tag give the expected entry.
void expect_entry(AppData *app, const Expected &expected) {
    // Adds the tag in hexadecimal to each failure message below, since the assertions themselves
    // do not say which row they belong to.
    SCOPED_TRACE(testing::Message() << std::hex << expected.tag);
    const Lookup found = look_up(app, expected.tag);
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.vr, expected.vr);
    EXPECT_EQ(found.vr_text, expected.vr_text);
    EXPECT_EQ(found.vm, expected.vm);
    EXPECT_EQ(found.name, expected.name);
}

// Facts of the standard's data dictionary, typed from it.
TEST_F(TagDictionary, KnownTagsGiveTheStandardsVrVmAndName) {
    // The rows cover plain tags, retired ones, those with a choice of VR, delimiters and VRs that
    // have no code of their own. For the last group the code and the letters part: (0040,A160) is
    // VR_LT with the text "UT".
    const Expected table[] = {
        {0x00100010, VR_PN, "PN", 1, "Patient's Name"},
        {0x00020010, VR_UI, "UI", 1, "Transfer Syntax UID"},
        {0x00020000, VR_UL, "UL", 1, "File Meta Information Group Length"},
        {0x00080060, VR_CS, "CS", 1, "Modality"},
        {0x00080008, VR_CS, "CS", 0, "Image Type"},              // VM 2-n
        {0x00200032, VR_DS, "DS", 3, "Image Position (Patient)"},
        {0x00200037, VR_DS, "DS", 6, "Image Orientation (Patient)"},
        {0x00280010, VR_US, "US", 1, "Rows"},
        {0x00280008, VR_IS, "IS", 1, "Number of Frames"},
        {0x00280009, VR_AT, "AT", -1, "Frame Increment Pointer"},  // VM 1-n
        {0x00280034, VR_IS, "IS", 2, "Pixel Aspect Ratio"},
        {0x00181310, VR_US, "US", 4, "Acquisition Matrix"},
        {0x00540011, VR_US, "US", 1, "Number of Energy Windows"},
        {0x00181063, VR_DS, "DS", 1, "Frame Time"},
        {0x00181242, VR_IS, "IS", 1, "Actual Frame Duration"},
        {0x00081140, VR_SQ, "SQ", 1, "Referenced Image Sequence"},
        {0x00080005, VR_CS, "CS", -1, "Specific Character Set"},
        {0x00180050, VR_DS, "DS", 1, "Slice Thickness"},
        {0x00280030, VR_DS, "DS", 2, "Pixel Spacing"},
        {0x00080020, VR_DA, "DA", 1, "Study Date"},
        {0x00080030, VR_TM, "TM", 1, "Study Time"},
        {0x0008002A, VR_DT, "DT", 1, "Acquisition DateTime"},
        {0x00101010, VR_AS, "AS", 1, "Patient's Age"},
        {0x00080054, VR_AE, "AE", -1, "Retrieve AE Title"},
        {0x00200013, VR_IS, "IS", 1, "Instance Number"},
        {0x00080090, VR_PN, "PN", 1, "Referring Physician's Name"},
        {0x00181030, VR_LO, "LO", 1, "Protocol Name"},
        {0x00204000, VR_LT, "LT", 1, "Image Comments"},
        {0x00080081, VR_ST, "ST", 1, "Institution Address"},
        {0x00200010, VR_SH, "SH", 1, "Study ID"},
        {0x00189219, VR_SS, "SS", 1, "Tag Angle Second Axis"},
        {0x00186020, VR_SL, "SL", 1, "Reference Pixel X0"},
        {0x00189089, VR_FD, "FD", 3, "Diffusion Gradient Orientation"},
        {0x00189327, VR_FD, "FD", 1, "Table Position"},
        {0x00720076, VR_FL, "FL", -1, "Selector FL Value"},
        // Retired tags keep their real VR text.
        {0x00280005, VR_RETIRED, "US", 1, "Image Dimensions"},
        {0x00080040, VR_RETIRED, "US", 1, "Data Set Type"},
        {0x00281100, VR_RETIRED, "US or SS", 3, "Gray Lookup Table Descriptor"},
        // Values of either sign, descriptors, byte or word strings.
        {0x00280106, VR_US_OR_SS, "US or SS", 1, "Smallest Image Pixel Value"},
        {0x00280120, VR_US_OR_SS, "US or SS", 1, "Pixel Padding Value"},
        {0x00283002, VR_LUT_DESCRIPTOR, "US or SS", 3, "LUT Descriptor"},
        {0x00281101, VR_LUT_DESCRIPTOR, "US or SS", 3,
         "Red Palette Color Lookup Table Descriptor"},
        {0x00283006, VR_US_OR_SS, "US or OW", -1, "LUT Data"},
        {0x7FE00010, VR_OW_OR_OB, "OB or OW", 1, "Pixel Data"},
        {0x54001010, VR_OW_OR_OB, "OB or OW", 1, "Waveform Data"},
        {0x00281201, VR_OW, "OW", 1, "Red Palette Color Lookup Table Data"},
        {0x00420011, VR_OB, "OB", 1, "Encapsulated Document"},
        // Items and delimiters.
        {0xFFFEE000, VR_NONE, "", 1, "Item"},
        {0xFFFEE00D, VR_NONE, "", 1, "Item Delimitation Item"},
        {0xFFFEE0DD, VR_NONE, "", 1, "Sequence Delimitation Item"},
        // Later VRs: the nearest old code, the real letters.
        {0x0040A160, VR_LT, "UT", 1, "Text Value"},
        {0x00080119, VR_LO, "UC", 1, "Long Code Value"},
        {0x00080120, VR_ST, "UR", 1, "URN Code Value"},
        {0x7FE00008, VR_OB, "OF", 1, "Float Pixel Data"},
        {0x7FE00009, VR_OB, "OD", 1, "Double Float Pixel Data"},
        {0x00660040, VR_OB, "OL", 1, "Long Primitive Point Index List"},
        {0x7FE00001, VR_OB, "OV", 1, "Extended Offset Table"},
        {0x00720082, VR_OB, "SV", -1, "Selector SV Value"},
        {0x00720083, VR_OB, "UV", -1, "Selector UV Value"},
        {0x0072006D, VR_OB, "UN", 1, "Selector UN Value"},
    };
    // Each row goes through four more ways of asking besides getVM: getVRandName inside
    // expect_entry, then getVR, DOU_defXVRTypeByTags and getVRtext. They must agree on the code.
    for (const Expected &expected : table) {
        expect_entry(&app, expected);
        SCOPED_TRACE(testing::Message() << std::hex << expected.tag);
        // 99 is a marker that no row expects. It is set again before each call, so a call that
        // returns 0 without writing its output cannot pass on the previous answer.
        int32_t vr = 99;
        EXPECT_EQ(getVR(&app, expected.tag, &vr), 0);
        EXPECT_EQ(vr, expected.vr);
        vr = 99;
        // This call takes group and element apart: 0x00280010 is passed as 0x0028 and 0x0010.
        EXPECT_EQ(DOU_defXVRTypeByTags(&app, uint16_t(expected.tag >> 16),
                                       uint16_t(expected.tag & 0xFFFF), &vr), 0);
        EXPECT_EQ(vr, expected.vr);
        const char *vr_text = nullptr;
        vr = 99;
        EXPECT_EQ(getVRtext(&app, expected.tag, &vr, &vr_text), 0);
        EXPECT_EQ(vr, expected.vr);
        ASSERT_NE(vr_text, nullptr);
        EXPECT_STREQ(vr_text, expected.vr_text);
    }
}

// Curves (50xx), overlays (60xx) and variable pixel data (7Fxx) repeat over
// the even groups of their range; odd groups there are private.
TEST_F(TagDictionary, RepeatingGroupsResolveForEvenGroupsOnly) {
    // The groups are picked from the start, middle and end of the ranges: 6000, 6002, 601E and
    // 60FE must resolve to the same kind of overlay entries. (0020,31A4) and (1000,0015) repeat
    // over part of the element number instead of the group.
    const Expected table[] = {
        {0x60003000, VR_OW_OR_OB, "OB or OW", 1, "Overlay Data"},
        {0x60023000, VR_OW_OR_OB, "OB or OW", 1, "Overlay Data"},
        {0x601E0010, VR_US, "US", 1, "Overlay Rows"},
        {0x60FE0011, VR_US, "US", 1, "Overlay Columns"},
        {0x60100050, VR_SS, "SS", 2, "Overlay Origin"},
        {0x60040040, VR_CS, "CS", 1, "Overlay Type"},
        {0x60000012, VR_RETIRED, "US", 1, "Overlay Planes"},
        {0x50003000, VR_RETIRED, "OB or OW", 1, "Curve Data"},
        {0x501E0005, VR_RETIRED, "US", 1, "Curve Dimensions"},
        {0x7F000010, VR_RETIRED, "OB or OW", 1, "Variable Pixel Data"},
        {0x7F020011, VR_RETIRED, "US", 1, "Variable Next Data Group"},
        {0x002031A4, VR_RETIRED, "CS", -1, "Source Image IDs"},
        {0x10000015, VR_RETIRED, "US", 3, "Shift Table Triplet"},
        // Private creators of odd groups in these ranges.
        {0x60010010, VR_LO, "LO", 1, "Private Creator"},
        {0x50010010, VR_LO, "LO", 1, "Private Creator"},
    };
    for (const Expected &expected : table) expect_entry(&app, expected);
    // The pixel data of the image is not a variable-pixel-data repeat.
    EXPECT_EQ(look_up(&app, 0x7FE00010).vr, VR_OW_OR_OB);
    // Group 7FE0 also begins with 7F, so a loose match on the 7Fxx range could answer "Variable
    // Pixel Data" with VR_RETIRED here.
    EXPECT_EQ(look_up(&app, 0x7FE00010).name, "Pixel Data");
    // Groups 6001 and 5001 are odd, so clearing the low bit or matching the leading digits alone
    // would wrongly find the overlay or curve entry. The lookup must fail and still set
    // VR_UNKNOWN.
    for (uint32_t tag : {0x60013000u, 0x50013000u, 0x60011200u}) {
        SCOPED_TRACE(testing::Message() << std::hex << tag);
        EXPECT_NE(look_up(&app, tag).status, 0);
        EXPECT_EQ(look_up(&app, tag).vr, VR_UNKNOWN);
    }
}

TEST_F(TagDictionary, GroupLengthsPrivateCreatorsAndUnknownTags) {
    // Element 0000 is a group length in odd groups too, as 0029 shows. In an odd group the
    // elements 0010 to 00FF are creators; the rows take both ends of that block, 0010 and 00FF.
    const Expected known[] = {
        {0x00080000, VR_UL, "UL", 1, "Group Length"},
        {0x00280000, VR_UL, "UL", 1, "Group Length"},
        {0x00290000, VR_UL, "UL", 1, "Group Length"},
        {0x7FE00000, VR_UL, "UL", 1, "Group Length"},
        {0x00000000, VR_UL, "UL", 1, "Command Group Length"},
        {0x00090010, VR_LO, "LO", 1, "Private Creator"},
        {0x00290011, VR_LO, "LO", 1, "Private Creator"},
        {0x7FE100FF, VR_LO, "LO", 1, "Private Creator"},
    };
    for (const Expected &expected : known) expect_entry(&app, expected);
    struct Unknown {
        uint32_t tag;
        const char *name;
    };
    // The name given to a tag without an entry follows the parity of its group: 1234 is even and
    // gives "Unknown Element", while FFFF is odd and gives "Private Element". The elements 000F
    // and 0100 lie just outside the creator block on either side.
    const Unknown unknown[] = {
        {0x00291010, "Private Element"},  // private data element
        {0x0009000F, "Private Element"},  // below the creator block
        {0x00090100, "Private Element"},
        {0x00010010, "Private Element"},  // odd groups below 0008 are not private
        {0x12345678, "Unknown Element"},
        {0x00080002, "Unknown Element"},  // never defined
        {0xFFFFFFFF, "Private Element"},
    };
    for (const Unknown &expected : unknown) {
        SCOPED_TRACE(testing::Message() << std::hex << expected.tag);
        // A failed lookup still fills its outputs, so callers that ignore the status get "UN" and
        // a usable name.
        const Lookup found = look_up(&app, expected.tag);
        EXPECT_NE(found.status, 0);
        EXPECT_EQ(found.vr, VR_UNKNOWN);
        EXPECT_EQ(found.vr_text, "UN");
        EXPECT_EQ(found.name, expected.name);
        int32_t vr = 99;
        EXPECT_NE(getVR(&app, expected.tag, &vr), 0);
        EXPECT_EQ(vr, VR_UNKNOWN);
        const char *type = nullptr;
        // getCStype also fails for these tags, yet it must hand back a text and not a null
        // pointer.
        EXPECT_NE(getCStype(&app, expected.tag, &type), 0);
        ASSERT_NE(type, nullptr);
    }
}

TEST(VmCodes, FormsOfTheStandard) {
    // A fixed count is its own code. A range from one number to another gives the negated upper
    // bound, so "1-3" is -3 and "2-4" is -4. "1-n" is -1, the other open forms share 0, and an
    // empty text counts as 1. The lower bound is not kept: 2-n and 6-n have the same code.
    const std::pair<const char *, int32_t> table[] = {
        {"1", 1},     {"2", 2},      {"3", 3},      {"16", 16},  {"n", 0},
        {"1-n", -1},  {"1-2", -2},   {"1-3", -3},   {"1-32", -32}, {"1-99", -99},
        {"2-4", -4},  {"2-n", 0},    {"2-2n", 0},   {"3-3n", 0}, {"6-n", 0},
        {"3-n", 0},   {"", 1},
    };
    for (const auto &[text, code] : table) {
        EXPECT_EQ(velmor::vm_code_of_text(text), code) << text;
    }
}

TEST_F(TagDictionary, StorageTypeTexts) {
    // The type follows the real VR letters, not the nearest older code: (7FE0,0008) has the code
    // VR_OB but its text is "float[]", and (0072,0082), also VR_OB, is "int64". A choice of VR
    // gives both types joined by "or".
    const std::pair<uint32_t, const char *> table[] = {
        {0x00100010, "string"},   {0x00280010, "uint16"},   {0x00186020, "int32"},
        {0x00189219, "int16"},    {0x00020000, "uint32"},   {0x00189327, "double"},
        {0x00720076, "float"},    {0x00280009, "tag"},      {0x00420011, "uint8[]"},
        {0x00281201, "uint16[]"}, {0x00081140, "sequence"}, {0xFFFEE000, "none"},
        {0x00280106, "uint16 or int16"}, {0x7FE00010, "uint8[] or uint16[]"},
        {0x00720082, "int64"},    {0x7FE00008, "float[]"},  {0x0040A160, "string"},
    };
    for (const auto &[tag, type] : table) {
        const char *text = nullptr;
        EXPECT_EQ(getCStype(&app, tag, &text), 0) << std::hex << tag;
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, type) << std::hex << tag;
    }
}

// DCMTK's dictionary, an independent transcription of the standard: every
// plain tag that both know must agree in VR, retirement and keyword.
fs::path dcmtk_dictionary() {
    // The variable counts just when it names a regular file. Anything else, such as several paths
    // joined together, falls through to the search below.
    if (const char *path = std::getenv("DCMDICTPATH"); path && fs::is_regular_file(path))
        return path;
    // With an error_code, a /usr/share that cannot be opened gives an empty loop instead of an
    // exception. The order of the entries is unspecified, so if several versions are installed,
    // whichever comes first is used.
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/usr/share", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("libdcmtk", 0) == 0 && fs::is_regular_file(entry.path() / "dicom.dic"))
            return entry.path() / "dicom.dic";
    }
    // An empty path means no dictionary was found, and the caller then skips its test.
    return {};
}

// Four hexadecimal digits of `text` at `at`.
bool hex4(const std::string &text, size_t at, uint32_t *value) {
    // Checked first, so the loop cannot read past the end of a short field.
    if (at + 4 > text.size()) return false;
    uint32_t result = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        // Upper and lower case digits are both accepted; -1 marks a character that is not
        // hexadecimal.
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : -1;
        if (digit < 0) return false;
        // Each digit moves the earlier ones up four bits: "0028" passes through 0, 0 and 2 to
        // 0x28. The caller's value is written after the fourth digit, so a failed parse leaves it
        // untouched.
        result = result << 4 | uint32_t(digit);
    }
    *value = result;
    return true;
}

// Translates a VR as DCMTK writes it into the library's code. Besides the standard letters the
// table takes DCMTK's own lower case names, such as "ox" for OB or OW, and sends the later VRs to
// the same nearest codes as the dictionary does.
int32_t code_of_dcmtk_vr(const std::string &vr, const std::string &vm) {
    static const std::map<std::string, int32_t> codes = {
        {"AE", VR_AE}, {"AS", VR_AS}, {"AT", VR_AT}, {"CS", VR_CS}, {"DA", VR_DA},
        {"DS", VR_DS}, {"DT", VR_DT}, {"FL", VR_FL}, {"FD", VR_FD}, {"IS", VR_IS},
        {"LO", VR_LO}, {"LT", VR_LT}, {"OB", VR_OB}, {"OW", VR_OW}, {"PN", VR_PN},
        {"SH", VR_SH}, {"SL", VR_SL}, {"SQ", VR_SQ}, {"SS", VR_SS}, {"ST", VR_ST},
        {"TM", VR_TM}, {"UI", VR_UI}, {"UL", VR_UL}, {"US", VR_US},
        {"up", VR_UL},  // an offset within the file: UL
        {"UT", VR_LT}, {"UC", VR_LO}, {"UR", VR_ST}, {"OF", VR_OB}, {"OD", VR_OB},
        {"OL", VR_OB}, {"OV", VR_OB}, {"SV", VR_OB}, {"UV", VR_OB}, {"UN", VR_OB},
        {"ox", VR_OW_OR_OB}, {"px", VR_OW_OR_OB}, {"lt", VR_US_OR_SS}, {"na", VR_NONE},
    };
    // "xs" stands for US or SS and needs the VM to decide: three values make a lookup table
    // descriptor, as in (0028,3002), and another VM an ordinary value of either sign, as in
    // (0028,0106).
    if (vr == "xs") return vm == "3" ? VR_LUT_DESCRIPTOR : VR_US_OR_SS;
    auto found = codes.find(vr);
    // A VR that the table lacks gives -100 instead of throwing, so it appears as a failed
    // comparison for its tag.
    return found == codes.end() ? -100 : found->second;
}

TEST(TagDictionaryCrossCheck, AgreesWithDcmtk) {
    const fs::path path = dcmtk_dictionary();
    if (path.empty()) GTEST_SKIP() << "DCMTK's dicom.dic not installed (package libdcmtk17)";
    std::string error;
    // The dictionary is located and loaded directly, without an AppData, because the comparison
    // needs fields of TagEntry that the C calls do not give.
    const std::string ours = velmor::find_definition_file("dicom.dic");
    ASSERT_FALSE(ours.empty());
    const auto dictionary = velmor::Dictionary::load(ours, &error);
    ASSERT_TRUE(dictionary) << error;

    // The two editions disagree on these two retirements.
    const std::map<uint32_t, bool> edition_differences = {{0x213000A0, true}, {0x213000C0, true}};
    std::ifstream in(path);
    std::string line;
    int compared = 0, ranges = 0;
    while (std::getline(in, line)) {
        // A line starting with # is a comment in DCMTK's file.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        // The columns are tag, VR, keyword, VM and version, so a line with fewer than five cannot
        // be compared.
        if (fields.size() < 5) continue;
        // These are references into fields, which is therefore left unchanged for the rest of this
        // pass.
        const std::string &vr = fields[1], &keyword = fields[2], &vm = fields[3];
        // DCMTK marks retirement in its version column, so it is searched for there and not in the
        // keyword.
        const bool retired = fields[4].find("retired") != std::string::npos;
        // "(gggg,eeee)", or "(gggg-gggg,eeee)" for a range of even groups.
        const std::string &tag_text = fields[0];
        uint32_t first = 0, last = 0, element = 0;
        // Holds one tag for a plain line and three for a range: "(6000-60ff,3000)" gives 60003000,
        // 60023000 and 60FE3000. Clearing the low bit of the last group turns the odd 60FF into
        // the even 60FE.
        std::vector<uint32_t> tags;
        // The layout is checked by length and punctuation before the digits are read: in
        // "(0028,0010)" the comma is at 5, the group starts at 1 and the element at 6. Other forms
        // in this column reach the final branch and are passed over.
        if (tag_text.size() == 11 && tag_text[0] == '(' && tag_text[5] == ',' &&
            tag_text[10] == ')' && hex4(tag_text, 1, &first) && hex4(tag_text, 6, &element)) {
            tags.push_back(first << 16 | element);
        } else if (tag_text.size() == 16 && tag_text[0] == '(' && tag_text[5] == '-' &&
                   tag_text[10] == ',' && tag_text[15] == ')' && hex4(tag_text, 1, &first) &&
                   hex4(tag_text, 6, &last) && hex4(tag_text, 11, &element)) {
            // Even groups of the range: first, second and last.
            for (uint32_t group : {first, first + 2, last & ~1u}) tags.push_back(group << 16 | element);
            // Counts the range lines that were understood, whether or not their tags exist in our
            // dictionary.
            ++ranges;
        } else {
            continue;
        }
        for (uint32_t tag : tags) {
            // Each of the tags is looked up on its own, so a repeating group must be found at all
            // three sample points.
            const velmor::TagEntry *entry = dictionary->find(tag);
            // DICONDE, DICOS and newer editions add tags; those are not ours.
            if (!entry) continue;
            SCOPED_TRACE(fields[0] + " " + keyword);
            ++compared;
            // For the listed tags, just the retired flag and the code that depends on it are
            // exempt. The underlying VR, the keyword and the VM below are still compared.
            const bool known_difference = edition_differences.count(tag) != 0;
            if (!known_difference) {
                EXPECT_EQ(entry->retired, retired);
                // A retired entry has VR_RETIRED as its vr_code and keeps the code of its real VR
                // in value_vr_code, which is why the two fields are compared separately.
                EXPECT_EQ(entry->vr_code, retired ? VR_RETIRED : code_of_dcmtk_vr(vr, vm));
            }
            EXPECT_EQ(entry->value_vr_code, code_of_dcmtk_vr(vr, vm));
            // DCMTK puts "RETIRED_" before some keywords. The prefix is eight characters long, so
            // substr(8) leaves the bare keyword.
            const std::string bare = keyword.rfind("RETIRED_", 0) == 0 ? keyword.substr(8) : keyword;
            EXPECT_EQ(entry->keyword, bare);
            EXPECT_EQ(entry->vm, vm);
        }
    }
    // Unmatched lines are passed over silently, so a parser that understood nothing would
    // otherwise succeed. These minimums make sure that the bulk of both dictionaries was really
    // compared.
    EXPECT_GT(compared, 4800);
    EXPECT_GT(ranges, 60);
}

// pydicom's dictionary: every entry is found with its VR, VM, name and
// retirement (the file and its loader lose nothing).
TEST(TagDictionaryCrossCheck, AgreesWithPydicom) {
    const char *python = std::getenv("VELMOR_PYTHON");
    if (!python || !*python) python = "/usr/bin/python3";  // Debian's, with pydicom
    if (!fs::exists(python)) GTEST_SKIP() << python << " not installed";
    // The script prints tag, VR, VM, retirement and name with tabs between them. Repeater keys
    // have each X replaced by 2, so "60XX3000" becomes 60223000, a tag in an even group. Error
    // output is discarded: without pydicom nothing arrives on the pipe, and the test ends in the
    // skip below.
    const std::string command = std::string(python) +
        " -c \"import pydicom._dicom_dict as d\n"
        "for k, v in d.DicomDictionary.items():\n"
        "    print('%08X' % k, v[0], v[1], 'R' if v[3] else '-', v[2], sep='\\t')\n"
        "for k, v in d.RepeatersDictionary.items():\n"
        "    print(k.upper().replace('X', '2'), v[0], v[1], 'R' if v[3] else '-', v[2], sep='\\t')\n"
        "\" 2>/dev/null";
    // The deleter is pclose, which a stream from popen needs in place of fclose; it also waits for
    // the interpreter to end.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    AppData app{};
    ASSERT_EQ(init_AppData(&app, "dictionary_test", "1", nullptr), 0);
    ASSERT_EQ(InitTagDef(&app, 0), 0);
    char buffer[512];
    int checked = 0;
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line(buffer);
        // fgets keeps the newline, which would otherwise become part of the name.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        // A line that ends in a tab because its name is empty splits into four fields, since
        // getline yields no field after the last separator. Such entries are passed over.
        if (fields.size() != 5) continue;
        const uint32_t tag = std::stoul(fields[0], nullptr, 16);
        SCOPED_TRACE(line);
        const velmor::TagEntry *entry = velmor::lookup_tag(&app, tag);
        ASSERT_NE(entry, nullptr);
        // pydicom writes "NONE" for items and delimiters, where our entries have an empty VR.
        EXPECT_EQ(entry->vr, fields[1] == "NONE" ? "" : fields[1]);
        EXPECT_EQ(entry->vm, fields[2]);
        EXPECT_EQ(entry->retired, fields[3] == "R");
        EXPECT_EQ(entry->name, fields[4]);
        ++checked;
    }
    // Released before the skip below, because GTEST_SKIP returns from the test at once.
    DoneTagDef(&app);
    done_AppData(&app);
    if (checked == 0) GTEST_SKIP() << "pydicom not available to " << python;
    // A floor on the count, so that output which breaks off early is not taken for full agreement.
    EXPECT_GT(checked, 4900);
}

TEST(DefinitionDirectory, VariableOverridesTheBuiltInDirectory) {
    velmor_testing::ScratchDir scratch("velmor_defs");
    ASSERT_TRUE(scratch.ok());
    const fs::path directory = scratch.path();
    {
        std::ofstream out(directory / "dicom.dic");
        out << "# a dictionary of two entries\n"
               "00100010\tLO\t1\t-\tCustomName\tCustom Name\n"
               "60xx0010\tUS\t1\t-\tOverlayRows\tOverlay Rows\n";
    }
    // Stays in force to the end of the test, because both the path calls and InitTagDef below
    // depend on it. The previous value then comes back.
    velmor_testing::ScopedEnv variable("VELMOR_DEF_PATH", directory.string());
    char path[256];
    // Filled with a nonzero byte, so a path written without its terminator would not pass as a
    // proper string.
    std::memset(path, 'x', sizeof path);
    EXPECT_EQ(getDICOMdeffilefromenvpath("dicom.dic", path, sizeof path), 0);
    EXPECT_EQ(fs::path(path), directory / "dicom.dic");
    // Too small a buffer: no path rather than a cut one.
    EXPECT_NE(getDICOMdeffilefromenvpath("dicom.dic", path, 8), 0);
    // The buffer still holds the path from the successful call, so this shows that a failure
    // clears it instead of leaving the old text.
    EXPECT_STREQ(path, "");
    // Files of the directory only: no fall-back to the built-in one.
    EXPECT_NE(getDICOMdeffilefromenvpath("defcodec.map", path, sizeof path), 0);
    EXPECT_STREQ(path, "");

    AppData app{};
    ASSERT_EQ(init_AppData(&app, "dictionary_test", "1", nullptr), 0);
    ASSERT_EQ(InitTagDef(&app, 0), 0);
    const Lookup found = look_up(&app, 0x00100010);
    // The standard gives PN for this tag, so LO proves that the answer comes from the file written
    // above.
    EXPECT_EQ(found.vr, VR_LO);
    EXPECT_EQ(found.name, "Custom Name");
    // The entry was written as 60xx0010 and is asked for in group 6012, so the loader expands
    // repeating groups from a custom file as well.
    EXPECT_EQ(look_up(&app, 0x60120010).name, "Overlay Rows");
    // Rows is in the shipped dictionary but not in this file: the custom one replaces it and is
    // not merged with it.
    EXPECT_NE(look_up(&app, 0x00280010).status, 0);
    DoneTagDef(&app);
    done_AppData(&app);
}

TEST(DefinitionDirectory, BuildTreeWithoutTheVariable) {
    // An empty optional removes the variable for this test, even if the environment running it had
    // set one.
    velmor_testing::ScopedEnv variable("VELMOR_DEF_PATH", std::nullopt);
    char path[256];
    ASSERT_EQ(getDICOMdeffilefromenvpath("dicom.dic", path, sizeof path), 0);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_EQ(fs::path(path).filename(), "dicom.dic");
    EXPECT_NE(getDICOMdeffilefromenvpath("no-such-file.def", path, sizeof path), 0);
    EXPECT_STREQ(path, "");
    // Null arguments must be refused with an error and not dereferenced, for the name as well as
    // for the buffer.
    EXPECT_NE(getDICOMdeffilefromenvpath(nullptr, path, sizeof path), 0);
    EXPECT_NE(getDICOMdeffilefromenvpath("dicom.dic", nullptr, 256), 0);
}

TEST(DefinitionDirectory, MissingOrBrokenDictionaryFailsCleanly) {
    velmor_testing::ScratchDir scratch("velmor_defs");
    ASSERT_TRUE(scratch.ok());
    const fs::path directory = scratch.path();
    AppData app{};
    ASSERT_EQ(init_AppData(&app, "dictionary_test", "1", nullptr), 0);
    {
    velmor_testing::ScopedEnv variable("VELMOR_DEF_PATH", directory.string());
    // The folder exists but is still empty, so the load must fail and not fall back to the shipped
    // dictionary.
    EXPECT_NE(InitTagDef(&app, 0), 0);  // no dicom.dic

    // Each text breaks one rule of the format: a file has entries, a tag has eight hexadecimal
    // digits, a line has six fields, and the VR is a known one.
    const char *broken[] = {
        "",                                               // no entries
        "0010001\tPN\t1\t-\tPatientName\tPatient's Name\n",  // short tag
        "00100010\tPN\t1\t-\tPatientName\n",              // five fields
        "00100010\tQQ\t1\t-\tPatientName\tPatient's Name\n",  // no such VR
        "0010g010\tPN\t1\t-\tPatientName\tPatient's Name\n",
    };
    for (const char *text : broken) {
        {
            // The stream has its own block, so it is flushed and closed before InitTagDef reads
            // the file. Truncating removes the previous broken text.
            std::ofstream out(directory / "dicom.dic", std::ios::trunc);
            out << text;
        }
        EXPECT_NE(InitTagDef(&app, 0), 0) << text;
    }
    }
    // A failed load leaves no dictionary behind, and the calls still answer.
    const char *vr_text = nullptr, *name = nullptr;
    int32_t vr = 0;
    // The status is ignored on purpose: what matters is that the outputs are filled. The override
    // has ended by this point, and the tag is one for which the shipped dictionary has no entry
    // either.
    getVRandName(&app, 0x12345678, &vr, &vr_text, &name);
    EXPECT_EQ(vr, VR_UNKNOWN);
    EXPECT_NE(vr_text, nullptr);
    EXPECT_NE(name, nullptr);
    // Releasing after failed loads must work too, since a caller may run the same cleanup whether
    // or not the load succeeded.
    DoneTagDef(&app);
    done_AppData(&app);
    EXPECT_NE(InitTagDef(nullptr, 0), 0);
}

// A program that loads the dictionary again and again (the Tcl extension at
// every open) parses the file once while it stays as it was; a changed file
// is read again.
TEST(DefinitionDirectory, AnUnchangedDictionaryIsParsedOnce) {
    velmor_testing::ScratchDir scratch("velmor_defs");
    ASSERT_TRUE(scratch.ok());
    const fs::path file = fs::path(scratch.path()) / "dicom.dic";
    // The stream closes when the lambda returns, so the whole file is on disk before the next load
    // looks at it.
    auto write = [&](const char *name) {
        std::ofstream out(file, std::ios::trunc);
        out << "00100010\tPN\t1\t-\tPatientName\t" << name << "\n";
    };
    write("First Name");
    velmor_testing::ScopedEnv variable("VELMOR_DEF_PATH", scratch.path());
    // Three records alive at once: a name pointer is its dictionary's entry.
    AppData apps[3] = {};
    const char *names[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The first two records load the same file and the third a rewritten one. The new name
        // also has another length, so the file differs in size and not just in its time of change,
        // which may be too coarse to tell quick writes apart.
        if (i == 2) write("Second Name, longer");
        ASSERT_EQ(init_AppData(&apps[i], "dictionary_test", "1", nullptr), 0);
        ASSERT_EQ(InitTagDef(&apps[i], 0), 0);
        // Asks for the name alone; the null pointers stand for outputs that are not wanted.
        getVRandName(&apps[i], 0x00100010, nullptr, nullptr, &names[i]);
    }
    EXPECT_STREQ(names[1], "First Name");
    // EXPECT_EQ on two char pointers compares addresses, not text. Equal text at different
    // addresses would mean a second parse.
    EXPECT_EQ(names[1], names[0]);  // the same entry: not parsed a second time
    EXPECT_STREQ(names[2], "Second Name, longer");
    // Released after the comparisons, because the name pointers lead into the dictionaries that
    // these records hold.
    for (AppData &app : apps) {
        DoneTagDef(&app);
        done_AppData(&app);
    }
}

TEST(SortCodes, SortsEveryLevelStably) {
    using velmor::new_node;
    ElementNode *root = velmor::new_root();
    ASSERT_NE(root, nullptr);
    ElementNode *sequence = new_node(0x0008, 0x1140);
    // The tree is built out of order on purpose: the top level starts as 00100020, 00100010,
    // 00081140, 00080060.
    for (uint16_t element : {0x0020, 0x0010}) velmor::append_child(root, new_node(0x0010, element));
    velmor::append_child(root, sequence);
    velmor::append_child(root, new_node(0x0008, 0x0060));
    ElementNode *items[2];
    // The loop variable is a reference to the pointer, so the new nodes are stored in items for
    // the checks below. Both have the same tag, which makes their order the test of stability.
    for (ElementNode *&item : items) {
        item = new_node(0xFFFE, 0xE000);
        velmor::append_child(sequence, item);
        velmor::append_child(item, new_node(0x0008, 0x1155));
        velmor::append_child(item, new_node(0x0008, 0x1150));
    }
    EXPECT_EQ(SortCodes(root), 0);
    std::vector<uint32_t> top;
    for (ElementNode *node = root->child; node; node = node->next) top.push_back(velmor::tag_key(node));
    // tag_key joins group and element into one number, so group 0008 comes before 0010 and the
    // elements are in order within each group.
    EXPECT_EQ(top, (std::vector<uint32_t>{0x00080060, 0x00081140, 0x00100010, 0x00100020}));
    // Two nodes with equal keys must keep the order in which they were appended.
    EXPECT_EQ(sequence->child, items[0]);
    EXPECT_EQ(items[0]->next, items[1]);
    for (ElementNode *item : items) {
        // The children were appended as 1155 then 1150, so this holds just if the sort goes down
        // through the sequence and into each item.
        EXPECT_EQ(item->child->element, 0x1150);
        EXPECT_EQ(item->child->next->element, 0x1155);
    }
    EXPECT_NE(SortCodes(nullptr), 0);
    // Frees the whole tree. The sequence and the items hang below root, so they must not be freed
    // separately or used afterwards.
    velmor::free_subtree(root);
}

// Callers that never called InitTagDef still get the default dictionary.
TEST(TagDictionaryDefault, LookupsWithoutInitTagDef) {
    int32_t vr = 99;
    // Even a null AppData is accepted here, and the default dictionary answers with US for Rows.
    EXPECT_EQ(getVR(nullptr, 0x00280010, &vr), 0);
    EXPECT_EQ(vr, VR_US);
    AppData app{};
    ASSERT_EQ(init_AppData(&app, "dictionary_test", "1", nullptr), 0);
    // The record is initialised but has no dictionary of its own. DoneTagDef is not called at the
    // end because InitTagDef never was.
    EXPECT_EQ(DOU_defXVRTypeByTags(&app, 0x0008, 0x1140, &vr), 0);
    EXPECT_EQ(vr, VR_SQ);
    done_AppData(&app);
}

}  // namespace
