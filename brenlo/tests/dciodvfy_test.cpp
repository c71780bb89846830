// dicom3tools' dciodvfy on every converted fixture: each error it reports
// must be one this fixture is known to give, for the reason written beside
// it; any other error fails.
#include <gtest/gtest.h>

#include <sstream>

#include "brenlo_run.h"

using namespace brenlo_test;
using velmor_testing::ScratchDir;

namespace {

// An entry matches when its text occurs anywhere in the error line, so a short text such as
// "Module=<NM" lets through the errors of every module whose name begins with NM. The reason is
// for the reader alone: the test neither compares nor prints it.
struct Allowed {
    const char *error;   // text within dciodvfy's error line
    const char *reason;  // why the converted file has it
};

// ACR-NEMA holds no laterality; the General Series module asks for it (Type 2C).
const Allowed kLaterality = {"Element=<Laterality>", "ACR-NEMA files hold no laterality"};
// The meta information carries (0002,0100), which asks for (0002,0102).
const Allowed kPrivateInformation = {"Element=<PrivateInformation>",
                                     "(0002,0100) is written without (0002,0102)"};
// Text beginning with "attribute <" matches only lines that put that word before the name, so an
// "Element=<PixelAspectRatio>" error would still fail.
const Allowed kAspectRatio = {"attribute <PixelAspectRatio>",
                              "the completion adds the aspect ratio beside Pixel Spacing"};
// Listed for the ct16, mr16 and nm8odd families only; the same error on any other fixture fails.
const Allowed kFrameOfReference = {"Module=<FrameOfReference>", "ACR-NEMA has no frame of reference"};

// The fixture is a stem to which the test adds the type and extension. The list says what may
// appear, not what must: an allowed error that no longer turns up fails nothing.
struct VerifyCase {
    const char *fixture;
    std::vector<Allowed> allowed;
};

// Returns a reference to one list that lives until the program ends, so the cases can be read at
// any time after the call.
const std::vector<VerifyCase> &verify_cases() {
    // Built at the first call. The shared entries it copies hold only pointers to literals and are
    // constant-initialised, so no order of static initialisation matters.
    static const std::vector<VerifyCase> cases = {
        {"ct16", {kLaterality, kPrivateInformation, kAspectRatio, kFrameOfReference}},
        {"ct16v1", {kLaterality, kPrivateInformation, kAspectRatio, kFrameOfReference}},
        {"mr16", {kLaterality, kPrivateInformation, kAspectRatio, kFrameOfReference}},
        {"nm8odd",
         {kLaterality, kPrivateInformation, kAspectRatio,
          {"Module=<NM", "the NM modules' detector, isotope, multi-frame and orientation data have no "
                         "ACR-NEMA source"},
          {"Module=<MultiFrame>", "an NM image is a multi-frame image; ACR-NEMA has one frame"},
          {"in NM Images - attribute <ImageType>", "NM image type values have no ACR-NEMA source"}}},
        {"cr16mono1", {kLaterality, kPrivateInformation, kAspectRatio}},
        {"dr16", {kLaterality, kPrivateInformation, kAspectRatio}},
        {"us8", {{"Information Object Not found", "dciodvfy does not know the retired US image class"}}},
        {"none16",
         {kLaterality, kPrivateInformation,
          {"Element=<PatientOrientation>", "optional elements are left out of this fixture"}}},
        {"ot32", {kLaterality, kPrivateInformation}},
        {"ct16zero", {kLaterality, kPrivateInformation, kAspectRatio, kFrameOfReference}},
    };
    return cases;
}

// An empty fixture class; it only carries the VerifyCase to the test body through GetParam().
class Verify : public ::testing::TestWithParam<VerifyCase> {};

// Runs once per fixture, converting its three files into a scratch directory of its own.
TEST_P(Verify, OnlyKnownErrors) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dciodvfy");
    const VerifyCase &c = GetParam();
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    // One allowed list serves all three types: "ct16" stands for ct16_type0.acr, ct16_type2.acr
    // and ct16_type3.acr.
    for (int order : {0, 2, 3}) {
        const std::string input = copy_fixture(dir, std::string(c.fixture) + "_type" + std::to_string(order) + ".acr");
        const std::string output = input + ".dcm";
        // A failed conversion ends this fixture's test at once, since there would be no output to
        // verify.
        ASSERT_EQ(run_brenlo({"-i", input, "-o", output}).status, 0);
        const RunResult verify = velmor_testing::run_program("dciodvfy", {output});
        // Both streams are searched, so it does not matter which one the errors are printed on.
        std::istringstream lines(verify.out + verify.err);
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 can match only at the start, so this is a prefix test;
            // warnings and other lines are passed over.
            if (line.rfind("Error", 0) != 0) continue;
            bool known = false;
            for (const Allowed &allowed : c.allowed) known = known || line.find(allowed.error) != std::string::npos;
            // EXPECT rather than ASSERT, so one run lists every unknown error of all three types.
            EXPECT_TRUE(known) << c.fixture << " type " << order << ": " << line;
        }
    }
}

// Names each test after its fixture instead of a number, as in
// Fixtures/Verify.OnlyKnownErrors/ct16. GoogleTest wants these names unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, Verify, ::testing::ValuesIn(verify_cases()),
                         [](const auto &info) { return std::string(info.param.fixture); });

}  // namespace
