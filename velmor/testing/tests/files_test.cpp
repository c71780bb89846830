// Files as bytes, lines of a text, and the test environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"

using namespace velmor_testing;

TEST(Files, WriteAndReadBytesWhole) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    // Zero bytes, a line feed and 0xFF would be lost or changed if the content were handled as C
    // strings or text.
    const std::vector<uint8_t> bytes = {0, 1, 0xFF, '\n', 0};
    ASSERT_TRUE(write_file(scratch.file("b"), bytes));
    EXPECT_EQ(read_bytes(scratch.file("b")), bytes);
    // Shorter than the first content, so bytes left over from it would show.
    ASSERT_TRUE(write_file(scratch.file("b"), std::string("ab")));
    EXPECT_EQ(read_file(scratch.file("b")), "ab");
    // An absent file reads the same as an empty one; file_exists tells them apart.
    EXPECT_EQ(read_file(scratch.file("absent")), "");
    // Folders on the way are not created, so the write fails.
    EXPECT_FALSE(write_file(scratch.file("no/such/folder"), std::string("x")));
}

TEST(Files, ExistsSeesDanglingLinks) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    // The link's target is never made, so only the link itself can be found.
    ASSERT_EQ(::symlink("nowhere", scratch.file("dangling").c_str()), 0);
    EXPECT_TRUE(file_exists(scratch.file("dangling")));
    EXPECT_FALSE(file_exists(scratch.file("nowhere")));
}

TEST(Files, NamesInListsADirectorySorted) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    // Written out of order, so the sorting is put to the test; the hidden name checks that dot
    // files are listed too.
    for (const char *name : {"b", ".hidden", "a"}) ASSERT_TRUE(write_file(scratch.file(name), ""));
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{".hidden", "a", "b"}));
    EXPECT_EQ(names_in(scratch.file("absent")), std::vector<std::string>{});
}

TEST(Files, LinesOfDropOnlyTheLineFeed) {
    // The carriage return stays in its line, and the empty line between two line feeds is kept.
    EXPECT_EQ(lines_of("a\r\nb\n\nc"), (std::vector<std::string>{"a\r", "b", "", "c"}));
    EXPECT_EQ(lines_of("a\n"), std::vector<std::string>{"a"});
    EXPECT_EQ(lines_of(""), std::vector<std::string>{});
}

TEST(Environment, SampleDirIsEmptyWhenTheFolderIsAbsent) {
    // The empty string counts as set, so the folder configured into the build must not take its
    // place.
    for (const char *absent : {"/nonexistent-velmor-samples", ""}) {
        ScopedEnv samples("VELMOR_SAMPLE_DIR", std::string(absent));
        EXPECT_EQ(sample_dir(), "") << "VELMOR_SAMPLE_DIR=\"" << absent << "\"";
    }
}

TEST(Environment, DefinitionsLieInTheSourceTree) {
    EXPECT_EQ(definition_dir(), source_dir() + "/velmor/data");
    EXPECT_TRUE(file_exists(definition_dir())) << definition_dir();
    // Sets the variable despite the object's name, so the result does not depend on the Python
    // configured into the build.
    ScopedEnv python_unset("VELMOR_PYTHON", std::string("/usr/bin/python3"));
    EXPECT_EQ(python(), "/usr/bin/python3");
}

TEST(Environment, SkipsWithoutAProgram) {
    VELMOR_SKIP_WITHOUT_PROGRAM("velmor-kit-no-such-program");
    // Reached only when the line above did not leave the test.
    FAIL() << "a missing program did not skip the test";
}
