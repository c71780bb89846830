// Reading the field switch text.
#include <gtest/gtest.h>

#include "velmor_testing/case_name.h"
#include "field_switches.h"

namespace {

using lorvat::FieldSwitches;
using lorvat::isFieldEnabled;
using lorvat::parseFieldSwitches;

// Checks how a switch text such as "-gc-ec" turns listing fields off. A table of texts goes
// through parseFieldSwitches, and isFieldEnabled is then asked about the seven field codes, so a
// case also fails when a field it does not name goes off. Further tests cover unknown codes and
// the length bound of SwitchText, which collects the words before they are parsed.
struct TextCase {
    const char *text;
    const char *off;  // two-letter codes switched off, concatenated
};

class SwitchText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SwitchText, SwitchesNamedFieldsOff) {
    const TextCase &c = GetParam();
    const FieldSwitches switches = parseFieldSwitches(c.text);
    const std::string off = c.off;
    for (const char *code : {"GC", "EC", "VR", "VL", "VF", "DE", "UN"}) {
        // The codes in off are two letters each, so only a match at an even position is a real
        // code and not the end of one joined to the start of the next.
        const bool expected_off = off.find(code) != std::string::npos && off.find(code) % 2 == 0;
        EXPECT_EQ(isFieldEnabled(switches, code), expected_off ? 0 : 1)
            << "text \"" << c.text << "\" code " << code;
    }
}

// A "-" takes the two characters after it, whatever they are. In "--gc" the first one takes "-g",
// which names no field, and the "c" left over starts nothing, so GC stays on.
INSTANTIATE_TEST_SUITE_P(
    Texts, SwitchText,
    ::testing::Values(TextCase{"", ""}, TextCase{"-gc", "GC"}, TextCase{"-GC", "GC"},
                      TextCase{"-Gc", "GC"}, TextCase{"-gc-ec", "GCEC"},
                      TextCase{"-vr-vl-vf", "VRVLVF"}, TextCase{"-de-un", "DEUN"},
                      TextCase{"-xx-gcc", "GC"},    // the walk goes on after two letters
                      TextCase{"gc", ""},           // no "-": nothing
                      TextCase{"-g", ""},           // fewer than two letters
                      TextCase{"-vlx-", "VL"}, TextCase{"--gc", ""}),
    [](const ::testing::TestParamInfo<TextCase> &info) {
        return velmor_testing::case_name(info.index, *info.param.text ? info.param.text : "empty");
    });

TEST(SwitchText, CodesOutsideTheTableAreOff) {
    const FieldSwitches switches = parseFieldSwitches("");
    EXPECT_EQ(isFieldEnabled(switches, "  "), 0);
    EXPECT_EQ(isFieldEnabled(switches, "XX"), 0);
    EXPECT_EQ(isFieldEnabled(switches, ""), 0);
    EXPECT_EQ(isFieldEnabled(switches, nullptr), 0);
}

TEST(SwitchText, WordsPastTheBoundAreDropped) {
    lorvat::SwitchText text;
    for (int i = 0; i < 85; ++i) text.append_word("-xx");
    // 85 words of three characters are exactly 255, the most the text holds, so the next word
    // finds no room.
    EXPECT_EQ(text.text().size(), 255u);
    text.append_word("-gc");
    EXPECT_EQ(text.text().size(), 255u);
    lorvat::SwitchText almost;
    for (int i = 0; i < 84; ++i) almost.append_word("-xx");
    almost.append_word("-gcde");  // 252 + 5 > 255: dropped whole
    almost.append_word("-gc");    // fits exactly
    EXPECT_EQ(almost.text().size(), 255u);
    // The 84 words leave three characters free. GC being off shows that a word is still accepted
    // after a longer one was dropped.
    EXPECT_EQ(isFieldEnabled(parseFieldSwitches(almost.text()), "GC"), 0);
    EXPECT_EQ(isFieldEnabled(parseFieldSwitches(almost.text()), "DE"), 1);
}

}  // namespace
