// A file of two ACR-NEMA messages back to back lists as the first message,
// each element once, and "-v2" shows the warning that only the first is read.
#include <map>

#include "lorvat_fixture.h"

namespace {

using namespace lorvat_test;

struct MessagesCase {
    const char *name;
    // The bytes of one message; empty skips the case (no sample folder).
    std::string (*message)();
};

std::string made_message() { return acr_nema_message("DOE^JANE", 100, true).str(); }

std::string sample_message() {
    if (sample_dir().empty()) return {};
    return read_file(sample_dir() + "/acrnema/CT_Implicit_Little_Headless_Retired.dcm");
}

void PrintTo(const MessagesCase &c, std::ostream *os) { *os << c.name; }

class TwoMessages : public ::testing::TestWithParam<MessagesCase> {};

TEST_P(TwoMessages, ListedOnceWithAWarning) {
    const std::string message = GetParam().message();
    if (message.empty()) GTEST_SKIP() << "the sample folder (VELMOR_SAMPLE_DIR) is absent";
    ScratchDir dir;
    // The same name for both, which the pixel data line shows.
    ASSERT_TRUE(write_file(dir.file("two.ima"), message));
    const RunResult one = run_lorvat(dir, {"-itwo.ima"});
    ASSERT_TRUE(write_file(dir.file("two.ima"), message + message));
    const RunResult two = run_lorvat(dir, {"-itwo.ima", "-v2"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, one.out);
    EXPECT_NE(two.err.find("two.ima: another message begins at offset " + std::to_string(message.size()) +
                           " with (0008,0000); only the first is read"),
              std::string::npos)
        << two.err;
    std::map<std::string, int> tags;
    for (const std::string &line : lines_of(two.out))
        if (line.size() > 10 && line[4] == ' ' && line[5] == ' ') ++tags[line.substr(0, 10)];
    EXPECT_GT(tags.size(), 5u);
    for (const auto &[tag, count] : tags) EXPECT_EQ(count, 1) << tag;
}

INSTANTIATE_TEST_SUITE_P(Files, TwoMessages,
                         ::testing::Values(MessagesCase{"made", made_message},
                                           MessagesCase{"sample", sample_message}),
                         [](const ::testing::TestParamInfo<MessagesCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
