// Application record, log levels and masks, paths and byte order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "velmor.h"
#include "velmor_testing/scratch_dir.h"

namespace {

// Checks the helpers that need no DICOM object: the application record's set-up and release, log
// filtering and the aborting exit, path splitting and joining, and byte reversal. Tests that need
// a record make their own, and a log started on it stays in its log_handle until log_end clears
// that field. The log file is read back whole after log_end; a file that cannot be opened reads as
// an empty text, which would fail the comparison.
std::string read_file(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(AppData, VersionLineFitsAndReleaseIsIdempotent) {
    AppData app;
    char line[68];
    ASSERT_EQ(init_AppData(&app, "lorvat", "2.3", line), 0);
    EXPECT_STREQ(line, "lorvat version 2.3");
    EXPECT_EQ(app.log_handle, nullptr);
    EXPECT_EQ(app.codec_library_count, 0);
    done_AppData(&app);
    done_AppData(&app);

    // The name alone is far longer than the 68 byte buffer, so a line written without a bound
    // would run past its end.
    const std::string long_name(200, 'n');
    ASSERT_EQ(init_AppData(&app, long_name.c_str(), "1", line), 0);
    EXPECT_LT(std::string(line).size(), 64u);
    done_AppData(&app);
}

TEST(Log, MaskFiltersStderrAndFileSeparately) {
    const velmor_testing::ScratchDir scratch;
    const std::string path = scratch.file("velmor_log.txt");
    AppData app;
    init_AppData(&app, "t", "1", nullptr);
    // 0x13: errors on stderr, everything in the file.
    LogHandle log = log_start(&app, path.c_str(), "t", 0x13, 0, 0, nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(app.log_handle, log);
    testing::internal::CaptureStderr();
    log_message(log, "an error", LOG_ERROR);
    log_message(log, "a warning", LOG_WARNING);
    log_message(log, "some information", LOG_INFO);
    // The high digit governs stderr and the low one the file. Going from 0x13 to 0x21 lets
    // warnings through to stderr and cuts the file down to errors, so the second warning is shown
    // but not stored.
    log_mask(log, 0x21);
    log_message(log, "a second warning", LOG_WARNING);
    log_message(log, "a second error", LOG_ERROR);
    const std::string shown = testing::internal::GetCapturedStderr();
    log_end(&app.log_handle, &app);
    EXPECT_EQ(app.log_handle, nullptr);
    EXPECT_EQ(shown, "an error\na second warning\na second error\n");
    EXPECT_EQ(read_file(path), "an error\na warning\nsome information\na second error\n");
    done_AppData(&app);
    std::remove(path.c_str());
}

TEST(LogDeathTest, AbortExitsNonZeroWithOrWithoutHandle) {
    EXPECT_EXIT(log_abort(nullptr, "Error while opening DICOM object."),
                ::testing::ExitedWithCode(1), "Error while opening DICOM object.");
    EXPECT_EXIT(log_abort(nullptr, ""), ::testing::ExitedWithCode(1), "");
    // The block runs in a child process that ends in log_abort, so the record and the log are not
    // released here. Mask 0x00 must not swallow the last message.
    EXPECT_EXIT(
        {
            AppData app;
            init_AppData(&app, "t", "1", nullptr);
            log_start(&app, nullptr, "t", 0x00, 0, 0, nullptr);
            log_abort(app.log_handle, "shown although the mask is 0");
        },
        ::testing::ExitedWithCode(1), "shown although the mask is 0");
}

TEST(Paths, DirnameAndConcat) {
    struct { const char *path, *directory; } cases[] = {
        {"/data/study/out.gif", "/data/study"}, {"out.gif", "."}, {"/x", "/"}, {"a/b/", "a/b"},
    };
    // A trailing slash is dropped without going up a level: "a/b/" gives "a/b", not "a". The root
    // keeps its slash, as "/x" gives "/".
    for (const auto &c : cases) EXPECT_STREQ(velmor_dirname(c.path), c.directory) << c.path;

    struct { const char *directory, *name, *path; } joins[] = {
        {"/data", "x.tmp", "/data/x.tmp"}, {"/data/", "x.tmp", "/data/x.tmp"},
        {"/", "x", "/x"}, {"", "x", "x"}, {".", "x", "./x"},
    };
    for (const auto &j : joins) {
        char *path = path_concat(j.directory, j.name, 0);
        EXPECT_STREQ(path, j.path);
        // The joined path is allocated for the caller, who releases it with free.
        std::free(path);
    }
}

TEST(ByteOrder, SwapbytesReversesEachWidth) {
    EXPECT_EQ(bigendian(), 0);  // the toolkit is built for x86_64
    uint8_t two[] = {0x12, 0x34};
    swapbytes(two, 2);
    EXPECT_EQ(two[0], 0x34);
    EXPECT_EQ(two[1], 0x12);
    uint8_t four[] = {1, 2, 3, 4};
    swapbytes(four, 4);
    EXPECT_EQ(four[0], 4);
    EXPECT_EQ(four[3], 1);
    uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    swapbytes(eight, 8);
    EXPECT_EQ(eight[0], 8);
    EXPECT_EQ(eight[7], 1);
}

}  // namespace
