// The verbosity mask "-v[<E>[<F>]]": high nibble stderr level, low nibble log level.
#include <gtest/gtest.h>

#include "velmor_testing/case_name.h"
#include "toolframe/verbosity.h"

namespace {

struct MaskCase {
    const char *argument;
    uint16_t mask_before;
    bool clear_first;
    int errors;
    uint16_t mask_after;
};

class VerbosityMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(VerbosityMask, ReadsDigitsIntoNibbles) {
    const MaskCase &c = GetParam();
    uint16_t mask = c.mask_before;
    EXPECT_EQ(toolframe::parse_verbosity_mask(c.argument, mask, c.clear_first), c.errors)
        << "argument \"" << c.argument << "\"";
    EXPECT_EQ(mask, c.mask_after) << "argument \"" << c.argument << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, VerbosityMask,
    ::testing::Values(MaskCase{"3", 0, false, 0, 0x33},   // F defaults to E
                      MaskCase{"31", 0, false, 0, 0x31},
                      MaskCase{"0", 0x33, false, 0, 0x00},
                      MaskCase{"9", 0, false, 0, 0x99},   // every digit is accepted
                      MaskCase{"13", 0, false, 0, 0x13},
                      MaskCase{"312", 0, false, 0, 0x31}, // characters after F are ignored
                      MaskCase{"", 0x21, false, 1, 0x21}, // empty: error, mask stays
                      MaskCase{"x", 0x21, false, 1, 0x21},
                      MaskCase{"3x", 0, false, 1, 0x30},  // F not a digit: error
                      MaskCase{"x", 0x21, true, 1, 0x00}, // sivrek clears before reading E
                      MaskCase{"", 0x21, true, 1, 0x21}),
    [](const ::testing::TestParamInfo<MaskCase> &info) {
        const MaskCase &c = info.param;
        return velmor_testing::case_name(info.index, std::string("v") + c.argument + (c.clear_first ? " cleared" : ""));
    });

TEST(VerbosityMask, NullArgumentIsAnError) {
    uint16_t mask = 0x22;
    EXPECT_EQ(toolframe::parse_verbosity_mask(nullptr, mask), 1);
    EXPECT_EQ(mask, 0x22);
}

}  // namespace
