// Codec parameters: PNG settings from a parameter string and back to text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "velmor_testing/case_name.h"
#include "velmor1.h"

namespace {

// Checks the path of PNG codec parameters: a string such as "c=9,i=1" is parsed into a PNGPrivate
// by setPNGPrivate, and getPNGOptStr turns such a record back into text.
// passCmdlineParametersToCodec finds a record by library name in an AppData, so those tests first
// initialise one and register local records in it. The parsing cases are table rows that give the
// result code and the record expected afterwards, including the state that a failing call leaves
// behind.
struct SettingsCase {
    const char *parameters;
    int32_t result;
    PNGPrivate expected;  // mode, filter flags, third field, compression level, interlace
};

class PngSettings : public ::testing::TestWithParam<SettingsCase> {};

// The record is compared after failures too, because a refused value stays in it: "c=12,i=1"
// returns -3 with the level at 12, and i=1 is not applied.
TEST_P(PngSettings, ParseIntoTheRecord) {
    const SettingsCase &c = GetParam();
    PNGPrivate settings{9, 9, 9, 9, 9};  // every call starts from the defaults
    EXPECT_EQ(setPNGPrivate(&settings, c.parameters), c.result);
    EXPECT_EQ(settings.mode, c.expected.mode);
    EXPECT_EQ(settings.filter_flags, c.expected.filter_flags);
    // Compared with 0 and not with the case's third field: the 9 it started with has to be
    // overwritten on every path, also for null and empty strings.
    EXPECT_EQ(settings.reserved, 0);
    EXPECT_EQ(settings.compression_level, c.expected.compression_level);
    EXPECT_EQ(settings.interlace, c.expected.interlace);
}

constexpr PNGPrivate kDefaults{0, 128, 0, 4, 0};

// A filter index is stored as flags (3 gives 32, 6 gives 248), but a refused index stays as typed,
// so "f=7" leaves 7. Numbers too large for the field stop at 32767 before the range check, so
// 99999 cannot wrap into a valid level. An unknown letter such as z changes nothing and still
// returns 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngSettings,
    ::testing::Values(SettingsCase{nullptr, 0, kDefaults}, SettingsCase{"", 0, kDefaults},
                      SettingsCase{"c=9,i=1", 0, {0, 128, 0, 9, 1}},
                      SettingsCase{"f=3", 0, {0, 32, 0, 4, 0}},
                      SettingsCase{"f=0", 0, {0, 0, 0, 4, 0}},
                      SettingsCase{"f=6", 0, {0, 248, 0, 4, 0}},
                      SettingsCase{"f=7", -3, {0, 7, 0, 4, 0}},
                      SettingsCase{"m=1", -3, {1, 128, 0, 4, 0}},
                      SettingsCase{"m=x", -2, kDefaults},
                      SettingsCase{"m=0", 0, kDefaults},
                      SettingsCase{"c=5, i=1", 0, kDefaults},  // scan error: nothing changes
                      SettingsCase{"f=", -3, kDefaults},       // 128 is no index 0..6
                      SettingsCase{"c=", 0, kDefaults},
                      SettingsCase{"c=12,i=1", -3, {0, 128, 0, 12, 0}},
                      SettingsCase{"i=2", -3, {0, 128, 0, 4, 2}},
                      SettingsCase{"c=-1", -3, {0, 128, 0, -1, 0}},
                      SettingsCase{"c= 7", 0, kDefaults},  // blank after '=' ends the value
                      SettingsCase{"c=7x", 0, {0, 128, 0, 7, 0}},
                      SettingsCase{"C=3,I=1", 0, {0, 128, 0, 3, 1}},
                      SettingsCase{"c=99999", -3, {0, 128, 0, 32767, 0}},
                      SettingsCase{"z=1", 0, kDefaults}),
    [](const ::testing::TestParamInfo<SettingsCase> &info) {
        const char *parameters = info.param.parameters;
        // The pointer is tested before it is dereferenced, since the first case carries a null
        // string.
        return velmor_testing::case_name(info.index, !parameters ? "null" : *parameters ? parameters : "empty");
    });

TEST(PngOptionText, FormatsTheFilterIndex) {
    struct Case {
        PNGPrivate settings;
        const char *expected;
    };
    // The flags 100 match no filter index and come out as f=8, outside the 0..6 that parsing
    // accepts, so such text does not lead back to the same record.
    for (const Case &c : {Case{kDefaults, "m=0\tf=5\tc=4\ti=0"},
                          Case{{0, 128, 0, 9, 1}, "m=0\tf=5\tc=9\ti=1"},
                          Case{{0, 0, 0, 4, 0}, "m=0\tf=0\tc=4\ti=0"},
                          Case{{0, 248, 0, 4, 0}, "m=0\tf=6\tc=4\ti=0"},
                          Case{{0, 100, 0, 4, 0}, "m=0\tf=8\tc=4\ti=0"}}) {
        char *text = getPNGOptStr(&c.settings, ";", nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
        std::free(text);
    }
    EXPECT_EQ(getPNGOptStr(nullptr, nullptr, nullptr), nullptr);
}

// The registered records are local variables of the tests, so the release callback must not pass
// them to free.
int16_t free_nothing(void *) { return 0; }

// ASSERT_EQ leaves only this helper when registration fails; the calling test goes on.
void register_library(AppData *app, const char *name, void *record) {
    CodecLibraryDescriptor library;
    // Clearing the descriptor leaves the members not set below at zero, and it supplies the
    // terminator that strncpy omits when a name fills the sizeof - 1 characters it may copy.
    std::memset(&library, 0, sizeof library);
    std::strncpy(library.name, name, sizeof library.name - 1);
    library.library_private = record;
    library.free_private = free_nothing;
    ASSERT_EQ(RegisterCodecLibrary(app, &library), 0);
}

// The destructor also runs when an assertion ends a test early. Records declared after an App end
// before it does, which is why free_nothing leaves them untouched.
struct App {
    AppData app{};
    App() { init_AppData(&app, "velmor1_tests", "1.0", nullptr); }
    ~App() { done_AppData(&app); }
};

TEST(PassParameters, ReachesThePngLibraryWhereverItIsRegistered) {
    // With "PNG" registered second, the lookup has to go past a library that does not match. The
    // names "png" and "Png" show that case is ignored.
    for (const bool png_first : {true, false}) {
        App app;
        PNGPrivate png{};
        int other = 0;
        if (png_first) register_library(&app.app, "PNG", &png);
        register_library(&app.app, "other", &other);
        if (!png_first) register_library(&app.app, "PNG", &png);

        EXPECT_EQ(passCmdlineParametersToCodec(&app.app, "png", "c=9,i=1"), 0);
        EXPECT_EQ(png.compression_level, 9);
        EXPECT_EQ(png.interlace, 1);
        // The settings' own result does not reach the caller.
        EXPECT_EQ(passCmdlineParametersToCodec(&app.app, "Png", "c=12"), 0);
        EXPECT_EQ(png.compression_level, 12);
    }
}

TEST(PassParameters, NamesWithoutAUsableLibrary) {
    App app;
    // A library registered without a private record gives the same -1 as an unknown name, while a
    // null name counts as nothing to do and returns 0.
    register_library(&app.app, "empty", nullptr);
    EXPECT_EQ(passCmdlineParametersToCodec(&app.app, nullptr, "c=1"), 0);
    EXPECT_EQ(passCmdlineParametersToCodec(&app.app, "png", "c=1"), -1);
    EXPECT_EQ(passCmdlineParametersToCodec(&app.app, "empty", "c=1"), -1);
    // JPEGLS is found and accepts any text, but its record has to stay as it was.
    int record = 0;
    register_library(&app.app, "JPEGLS", &record);
    EXPECT_EQ(passCmdlineParametersToCodec(&app.app, "jpegls", "anything"), 0);
    EXPECT_EQ(record, 0);
}

}  // namespace
