// The completion lists on a DICOM object built in the test: what each list
// adds, moves, empties and warns about, and the value rules they use.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "completion.h"
#include "velmor_testing/environment.h"

using namespace brenlo;

namespace {

// An empty DICOM object with the tag dictionary loaded.
class Built {
public:
    // Setup runs to the end even when the dictionary fails to load, because a constructor returns
    // nothing. The failure is kept in loaded_ and shows up through ok(), which each test asserts
    // before it touches the object.
    Built() {
        init_AppData(&app_, "brenlo_tests", "1.0", nullptr);
        loaded_ = InitTagDef(&app_, 0) == 0;
        init_IOObject(&io_);
        DO_openObject(&io_);
    }
    // Tears down in the reverse order of the constructor: the object first, then the tag
    // dictionary, then the application data that the dictionary calls were given.
    ~Built() {
        DO_closeObject(&io_);
        DoneTagDef(&app_);
        done_AppData(&app_);
    }
    bool ok() const { return loaded_ && io_.object; }
    Target target() { return Target{&app_, io_.object}; }
    void text(uint16_t group, uint16_t element, const std::string &value) {
        add_text(target(), group, element, value);
    }
    void number(uint16_t group, uint16_t element, uint16_t value) { add_u16(target(), group, element, value); }
    // The value as text; none when the element is absent.
    std::optional<std::string> value(uint16_t group, uint16_t element) {
        FoundValue found(io_.object, group, element);
        if (!found.found()) return std::nullopt;
        // A present element without a value gives "", not nullopt, so a test can tell an element
        // that was emptied from one that was removed.
        if (!found.has_value()) return std::string();
        // Built from pointer and length, so zero bytes inside the value and padding blanks at its
        // end are kept. The overlay test compares the four bytes 01 00 01 00 this way.
        return std::string(static_cast<const char *>(found.element().value), found.element().length);
    }
    std::optional<uint16_t> u16(uint16_t group, uint16_t element) {
        return FoundValue(io_.object, group, element).first_u16();
    }

private:
    AppData app_{};
    IOObject io_{};
    bool loaded_ = false;
};

// Runs a list and returns what it wrote to the error stream.
std::string complete(Built &built, Modality modality, const char *nm_letter = nullptr) {
    testing::internal::CaptureStderr();
    complete_modality(built.target(), modality, nm_letter);
    return testing::internal::GetCapturedStderr();
}

// An optional without a value, equal to what Built::value returns for a missing element and
// different from an optional holding "".
const std::optional<std::string> kAbsent;

struct Expectation {
    uint16_t group, element;
    std::optional<std::string> value;  // kAbsent, "" for empty, or the bytes
};

// One run of a list. The name becomes part of the test's name, modality is both written to
// (0008,0060) and used to choose the list, and given is added before the list runs. The warnings
// are the whole error output, so their order and line ends count; "" means that nothing may be
// written.
struct ListCase {
    const char *name;
    const char *modality;
    std::vector<std::pair<std::pair<uint16_t, uint16_t>, std::string>> given;
    std::vector<Expectation> expected;
    const char *warnings;
};

const std::vector<ListCase> &list_cases() {
    // Values are compared byte for byte, so blanks that pad to an even length are part of the
    // expectation. The CT cases turn on this: image number "1" gives LOCALIZER, while "1 " or no
    // number gives AXIAL. They also show the two plane warnings: a value moved from (0020,0035) or
    // (0020,0030) asks to check it against the equipment, and with nothing to move the text asks
    // for the element to be added.
    static const std::vector<ListCase> cases = {
        {"ct_moves_acr_plane_and_scan",
         "CT",
         {{{0x0020, 0x0035}, "1\\0\\0\\0\\1\\0 "}, {{0x0020, 0x0030}, "1\\2\\3 "}, {{0x0018, 0x0020}, "SE"},
          {{0x0008, 0x0050}, "ACC1"}, {{0x0018, 0x5100}, "HFS "}, {{0x0020, 0x0013}, "1"}},
         {{0x0020, 0x0037, "1\\0\\0\\0\\1\\0 "}, {0x0020, 0x0035, kAbsent}, {0x0020, 0x0032, "1\\2\\3 "},
          {0x0020, 0x0030, kAbsent}, {0x0018, 0x0022, "SE"}, {0x0018, 0x0020, kAbsent},
          {0x0008, 0x0050, ""}, {0x0018, 0x5100, ""}, {0x0018, 0x0050, ""}, {0x0018, 0x0060, ""},
          {0x0008, 0x0008, "ORIGINAL\\PRIMARY\\LOCALIZER"}, {0x0028, 0x1052, "0 "}, {0x0028, 0x1053, "1 "},
          {0x0010, 0x0010, ""}, {0x0010, 0x0020, ""}, {0x0010, 0x0030, ""}, {0x0010, 0x0040, ""},
          {0x0008, 0x0020, ""}, {0x0008, 0x0030, ""}, {0x0008, 0x0090, ""},
          {0x0020, 0x000D, "1.2.840.10008.Study.Instance.UID"},
          {0x0020, 0x000E, "1.2.840.10008.Series.Instance.UID"}, {0x0020, 0x0010, "1 "},
          {0x0020, 0x0011, "1 "}, {0x0008, 0x0070, "ORMAV-PACS"}, {0x0028, 0x0004, "MONOCHROME2 "}},
         "  Warning: (0020,0037) respect to equipment!\n  Warning: (0020,0032) respect to equipment!\n"},
        {"ct_without_image_number_or_plane",
         "CT",
         {{{0x0008, 0x0070}, "VELMOR"}},
         {{0x0008, 0x0008, "ORIGINAL\\PRIMARY\\AXIAL"}, {0x0020, 0x0013, "1 "}, {0x0008, 0x0070, "VELMOR"},
          {0x0020, 0x0037, kAbsent}},
         "  Add (0020,0037) group element!\n  Add (0020,0032) group element!\n"},
        {"ct_image_number_read_blank_padded",
         "CT",
         {{{0x0020, 0x0013}, "1 "}},
         {{0x0008, 0x0008, "ORIGINAL\\PRIMARY\\AXIAL"}, {0x0020, 0x0013, "1 "}},
         "  Add (0020,0037) group element!\n  Add (0020,0032) group element!\n"},
        {"mr_keeps_scanning_sequence",
         "MR",
         {{{0x0018, 0x0020}, "SE"}, {{0x0018, 0x0022}, "SP"}, {{0x0018, 0x0023}, "2D"}},
         {{0x0018, 0x0020, "SE"}, {0x0018, 0x0022, ""}, {0x0018, 0x0023, ""}, {0x0018, 0x0021, "NONE"},
          {0x0008, 0x0008, "ORIGINAL\\PRIMARY"}, {0x0018, 0x5100, ""}},
         "  Add (0020,0037) group element!\n  Add (0020,0032) group element!\n"
         "Correct (0008, 0008) group element!\n"},
        {"mr_without_scanning_sequence",
         "MR",
         {{{0x0008, 0x0008}, "ORIGINAL\\PRIMARY\\OTHER"}},
         {{0x0008, 0x0008, "ORIGINAL\\PRIMARY\\OTHER"}},
         "  Add (0020,0037) group element!\n  Add (0020,0032) group element!\n"
         "  Add (0018,0020) group element!\n"},
        {"cr_empties_series_values",
         "CR",
         {{{0x0018, 0x0015}, "CHEST "}, {{0x0018, 0x5101}, "PA"}},
         {{0x0018, 0x0015, ""}, {0x0018, 0x5101, ""}, {0x0020, 0x0037, kAbsent}},
         ""},
        {"us_writes_region_warnings",
         "US",
         {{{0x0008, 0x0008}, "ORIGINAL\\PRIMARY"}},
         {{0x0008, 0x0008, ""}},
         "  Add (0018,6018) group element!\n  Add (0018,601A) group element!\n"
         "  Add (0018,601C) group element!\n  Add (0018,601E) group element!\n"
         "  Add (0018,6024) group element!\n  Add (0018,6026) group element!\n"
         "  Add (0018,602C) group element!\n  Add (0018,602E) group element!\n"
         "Correct (0008, 2124) group element!\nCorrect (0008, 212A) group element!\n"},
        {"ot_secondary_capture",
         "OT",
         {},
         {{0x0008, 0x0064, "WSD "}},
         "Correct (0008, 0064) group element!\n  Add (0018,1012) group element!\n"
         "  Add (0018,1014) group element!\n"},
        {"nm_adds_no_plane",
         "NM",
         {},
         {{0x0020, 0x0037, kAbsent}, {0x0008, 0x0008, kAbsent}, {0x0018, 0x5100, kAbsent}},
         ""},
    };
    return cases;
}

// Carries only the case. The object is built in the test body, where a failed ASSERT_TRUE can end
// the test.
class ListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListTable, AddsMovesEmptiesAndWarns) {
    const ListCase &c = GetParam();
    Built built;
    ASSERT_TRUE(built.ok());
    built.text(0x0008, 0x0060, c.modality);
    for (const auto &[tag, value] : c.given) built.text(tag.first, tag.second, value);
    // The list runs while this comparison's argument is evaluated, so the line must stay after the
    // given values and before the loop that reads the results.
    EXPECT_EQ(complete(built, modality_of(c.modality)), c.warnings);
    // Only the tags named in the case are looked at; other elements that the list adds pass
    // unnoticed until they are put in expected.
    for (const Expectation &e : c.expected) {
        const auto got = built.value(e.group, e.element);
        EXPECT_EQ(got, e.value) << std::hex << e.group << "," << e.element;
    }
}

// The names come from the case table, and GoogleTest accepts only letters, digits and underscores
// there, without duplicates.
INSTANTIATE_TEST_SUITE_P(Lists, ListTable, ::testing::ValuesIn(list_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Completion, ImagePixelDefaultsAndPhotometricInterpretation) {
    Built plain;
    ASSERT_TRUE(plain.ok());
    plain.text(0x0028, 0x0004, "RGB ");
    complete(plain, Modality::nm);
    EXPECT_EQ(plain.value(0x0028, 0x0004), "MONOCHROME2 ");  // replaced, as the completion does
    EXPECT_EQ(plain.u16(0x0028, 0x0002), 1);
    EXPECT_EQ(plain.u16(0x0028, 0x0100), 16);
    EXPECT_EQ(plain.u16(0x0028, 0x0101), 16);
    // The high bit counts from zero, so 16 stored bits give 15.
    EXPECT_EQ(plain.u16(0x0028, 0x0102), 15);
    EXPECT_EQ(plain.u16(0x0028, 0x0103), 1);

    Built palette;
    ASSERT_TRUE(palette.ok());
    // The palette entry alone selects PALETTE COLOR, as no photometric interpretation is given.
    // The 8 bits allocated set next must survive, where the object above received the default of
    // 16.
    palette.number(0x0028, 0x1101, 256);
    palette.number(0x0028, 0x0100, 8);
    complete(palette, Modality::nm);
    EXPECT_EQ(palette.value(0x0028, 0x0004), "PALETTE COLOR ");
    EXPECT_EQ(palette.u16(0x0028, 0x0100), 8);

    // Forcing MONOCHROME2 on a MONOCHROME1 image would invert it.
    Built inverted;
    ASSERT_TRUE(inverted.ok());
    inverted.text(0x0028, 0x0004, "MONOCHROME1 ");
    complete(inverted, Modality::cr);
    EXPECT_EQ(inverted.value(0x0028, 0x0004), "MONOCHROME1 ");
}

TEST(Completion, NmTypeLetterChangesNothing) {
    Built tomo, dynamic;
    ASSERT_TRUE(tomo.ok() && dynamic.ok());
    // Each letter gets its own object, since a run alters the one it is given. The outputs are
    // compared with each other, not with a fixed text.
    EXPECT_EQ(complete(tomo, Modality::nm, "T"), complete(dynamic, Modality::nm, "D"));
    for (uint16_t element : {0x0002, 0x0004, 0x0100, 0x0101, 0x0102, 0x0103})
        EXPECT_EQ(tomo.value(0x0028, element), dynamic.value(0x0028, element));
}

TEST(Completion, OverlayGroupsFromTheFirstGroupOn) {
    Built built;
    ASSERT_TRUE(built.ok());
    // The image's 5 rows and 4 columns are expected again in both overlay groups, which start with
    // nothing but their data element.
    built.number(0x0028, 0x0010, 5);
    built.number(0x0028, 0x0011, 4);
    built.number(0x0028, 0x0100, 16);
    built.number(0x6000, 0x3000, 0x0F0A);
    built.number(0x6002, 0x3000, 0x1234);
    complete(built, Modality::ot);
    for (uint16_t group : {0x6000, 0x6002}) {
        EXPECT_EQ(built.u16(group, 0x0010), 5) << std::hex << group;
        EXPECT_EQ(built.u16(group, 0x0011), 4);
        EXPECT_EQ(built.value(group, 0x0040), "R ");
        // The origin 1\1 as two 16-bit words, low byte first. The length 4 is needed because a
        // string made from the bare literal would stop at the first zero byte.
        EXPECT_EQ(built.value(group, 0x0050), std::string("\x01\x00\x01\x00", 4));
        EXPECT_EQ(built.u16(group, 0x0100), 16);
    }

    // Overlays that do not start at 6000 get no completion.
    Built later;
    ASSERT_TRUE(later.ok());
    later.number(0x6002, 0x3000, 1);
    later.number(0x6004, 0x3000, 1);
    complete(later, Modality::ot);
    EXPECT_EQ(later.value(0x6002, 0x0010), kAbsent);
    EXPECT_EQ(later.value(0x6004, 0x0040), kAbsent);
}

// The ratio is written with its padding blank, as aspect_ratio_text returns it.
struct RatioCase {
    const char *spacing;
    const char *ratio;  // "" when none is added
};

TEST(Completion, AspectRatioFromPixelSpacing) {
    // The expected ratios are whole numbers, scaled by a power of ten but not reduced: 0.5\0.25
    // times 100 is 50\25, not 2\1, and 0.1\0.3 times 10 is 1\3. Equal spacings need no ratio. A
    // single number, a missing or unreadable part, a negative value, nan and numbers too large,
    // such as 3000000000 against the signed 32-bit limit of 2147483647, give "".
    const RatioCase cases[] = {
        {"0.5\\0.25", "50\\25 "}, {"2\\3", "2\\3 "},    {"0.5\\0.5", ""},  {"0.5 ", ""},
        {"abc\\1", ""},           {"1\\", ""},          {"-1\\2", ""},     {"nan\\1", ""},
        {"1e300\\1", ""},         {"0.1\\0.3 ", "1\\3 "}, {"3000000000\\1", ""},
    };
    for (const RatioCase &c : cases) EXPECT_EQ(aspect_ratio_text(c.spacing), c.ratio) << c.spacing;

    // The same rule through a whole list: the spacing in (0028,0030) must arrive as a ratio in
    // (0028,0034).
    Built built;
    ASSERT_TRUE(built.ok());
    built.text(0x0028, 0x0030, "0.5\\0.25");
    complete(built, Modality::mr);
    EXPECT_EQ(built.value(0x0028, 0x0034), "50\\25 ");
}

}  // namespace
