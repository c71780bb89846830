// String lists, statistics lines, temporary names and the chronometer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "velmor1.h"

namespace {

// Exercises the plain C-style helpers through their public calls, each on a local object taken
// through init, use and free or stop. The string list, statistics and name table tests pin down
// exact texts, return codes and who owns the memory. The chronometer tests use real sleeps with
// tolerant bounds, then capture standard output to check the warnings for calls made out of order.
TEST(StringList, CopiesAndFrees) {
    StringList list;
    initStringList(&list);
    std::string text = "first";
    EXPECT_EQ(addStringToList(&list, text.c_str()), 0);
    // Changing the source after the add shows that the list holds its own copy: entry 0 must still
    // read "first".
    text = "changed";
    EXPECT_EQ(addStringToList(&list, "second"), 0);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.strings[0], "first");
    EXPECT_STREQ(list.strings[1], "second");
    freeStringList(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.strings, nullptr);
    EXPECT_EQ(addStringToList(nullptr, "x"), -2);
}

TEST(Statistics, ErrorWithoutTheFirstTwoTexts) {
    Statistics record;
    initStatistics(&record);
    EXPECT_STREQ(getStatisticsStr(&record), "STAT error");
    // The error text is not stored in the record, so line stays null and there is nothing to free.
    EXPECT_EQ(record.line, nullptr);
    record.text1 = "a";
    EXPECT_STREQ(getStatisticsStr(&record), "STAT error");
    freeStatistics(&record);
}

TEST(Statistics, FormatsOneTabSeparatedLine) {
    struct Case {
        const char *text3, *text4, *text5;
        int32_t long1;
        float float1;
        int32_t int4;
        const char *expected;
    };
    // Fields left alone print as their initial -1. Floats have two decimals and are padded to five
    // characters, so 3.14159 gives " 3.14" while 1234.5 simply grows to "1234.50". Null texts
    // leave empty columns but keep their tabs.
    for (const Case &c :
         {Case{"c", "d", "e", -1, -1.0f, -1,
               "a\tb\tc\td\t-1\t-1\t-1\t-1\t-1.00\t-1.00\t-1\t-1\t-1\t-1\te\n"},
          Case{"c", "d", "e", 123456, 3.14159f, 7,
               "a\tb\tc\td\t123456\t-1\t-1\t-1\t 3.14\t-1.00\t-1\t-1\t-1\t7\te\n"},
          Case{nullptr, nullptr, nullptr, -1, 1234.5f, -1,
               "a\tb\t\t\t-1\t-1\t-1\t-1\t1234.50\t-1.00\t-1\t-1\t-1\t-1\t\n"}}) {
        Statistics record;
        initStatistics(&record);
        record.text1 = "a";
        record.text2 = "b";
        record.text3 = c.text3;
        record.text4 = c.text4;
        record.text5 = c.text5;
        record.long1 = c.long1;
        record.float1 = c.float1;
        record.int4 = c.int4;
        const char *line = getStatisticsStr(&record);
        EXPECT_STREQ(line, c.expected);
        // The returned text is the record's own buffer, so it must not be used after
        // freeStatistics.
        EXPECT_EQ(line, record.line);
        EXPECT_STREQ(getStatisticsStr(&record), c.expected);  // a second line replaces the first
        freeStatistics(&record);
        EXPECT_EQ(record.line, nullptr);
    }
}

TEST(TemporaryNames, NumberedFromZero) {
    char *table = MTN_Init(3);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(MTN_GetEntryN(table, 0), "~~0000~~.tmp");
    EXPECT_STREQ(MTN_GetEntryN(table, 1), "~~0001~~.tmp");
    EXPECT_STREQ(MTN_GetEntryN(table, 2), "~~0002~~.tmp");
    // Entries lie back to back, 12 characters plus the terminator each, so entry 2 starts at 2 *
    // 13 = 26.
    EXPECT_EQ(MTN_GetEntryN(table, 2), table + 26);
    MTN_Free(table);

    // The largest accepted count: numbering from zero, its last entry 9999 just fits the four
    // digits.
    table = MTN_Init(10000);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(MTN_GetEntryN(table, 9999), "~~9999~~.tmp");
    MTN_Free(table);
    MTN_Free(nullptr);
}

TEST(TemporaryNames, CountsOutsideTheFourDigitsAreRefused) {
    for (const int32_t n : {0, -1, 10001, 100000}) EXPECT_EQ(MTN_Init(n), nullptr) << n;
}

TEST(Chronometer, MeasuresWallClockTime) {
    Chronometer chrono;
    CHRONO_init(&chrono);
    EXPECT_FLOAT_EQ(CHRONO_read(&chrono), 0.0f);
    CHRONO_start(&chrono);
    // Sleeping uses no processor time: a processor clock would stay near 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const float running = CHRONO_read(&chrono);
    // The lower bound leaves 10 ms of slack below the 120 ms sleep; the wide upper bound tolerates
    // a busy machine.
    EXPECT_GE(running, 0.11f);
    EXPECT_LT(running, 5.0f);
    CHRONO_stop(&chrono);
    const float stopped = CHRONO_read(&chrono);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Once stopped, the reading is frozen, whatever time passes.
    EXPECT_FLOAT_EQ(CHRONO_read(&chrono), stopped);
    // A second run adds to the first.
    CHRONO_start(&chrono);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CHRONO_stop(&chrono);
    EXPECT_GE(CHRONO_read(&chrono), stopped + 0.04f);
    // About 0.17 s has accumulated by now, so a value below 0.05 shows that restart does not
    // return the old total.
    EXPECT_LT(CHRONO_restart(&chrono), 0.05f);
}

TEST(Chronometer, WarningsGoToStandardOutput) {
    Chronometer chrono;
    CHRONO_init(&chrono);
    CHRONO_start(&chrono);
    const int32_t start = chrono.start;
    ::testing::internal::CaptureStdout();
    CHRONO_start(&chrono);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "chronometer already on!");
    // The redundant start only warns; the running measurement keeps its starting point.
    EXPECT_EQ(chrono.start, start);

    CHRONO_stop(&chrono);
    ::testing::internal::CaptureStdout();
    CHRONO_stop(&chrono);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "chronometer not started !");

    // Zeroed but never passed to CHRONO_init, which the calls below must detect. Reading it gives
    // -1, a value no elapsed time can have.
    Chronometer fresh{};
    ::testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(CHRONO_read(&fresh), -1.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "chronometer not initialized !");

    ::testing::internal::CaptureStdout();
    CHRONO_start(&fresh);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "chronometer not init'd !");

    ::testing::internal::CaptureStdout();
    // A null message prints nothing, so the captured text holds only the second call's, unaltered.
    CHRONO_warn(nullptr);
    CHRONO_warn("as is\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "as is\n");
}

}  // namespace
