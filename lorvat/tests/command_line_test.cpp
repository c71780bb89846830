// The command-line frame as a user meets it through lorvat: usage, help and
// version, verbosity masks with the log file, argument files, "-o" and "-f".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "velmor_testing/case_name.h"
#include "lorvat_fixture.h"

namespace {

using namespace lorvat_test;

// Must match the text that listObject logs, letter for letter; the mask tests search for it on
// both the error stream and in the log file.
const char listed_message[] = "DICOM object elements listed.";

// The version line as "-V" prints it (its content is the core library's).
std::string version_line(const ScratchDir &dir) {
    // The version goes to the error stream. Its newline is removed because usage() adds its own
    // after the version.
    const RunResult run = run_lorvat(dir, {"-V"});
    std::string line = run.err;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// The text expected on standard output for help and on the error stream for a bad command line. It
// names the executable by the path the tests run it with.
std::string usage(const std::string &version) {
    return version + "\nUsage:\n  " + lorvat_executable() +
           " [-?|h] [-V] -i<file> [-o<file>] [-v[<E>[<F>]]] [-l<file>] [@<file>] [-f<flags>]\n";
}

// Gives each test its own scratch directory with a valid input file in it. The tests pass bare
// names such as "golden.dcm", so the program has to run with that directory as its current one.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir.file("golden.dcm"), golden_fixture()); }
    ScratchDir dir;
};

// "-V" succeeds without an input name, before an unknown option and stray words, and after a valid
// "-i".
TEST_F(CommandLine, VersionEndsTheRunWhateverFollows) {
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"-V"}, {"-V", "-q", "left", "over"},
          {"-igolden.dcm", "-V", "-v"}}) {
        const RunResult run = run_lorvat(dir, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        // The first newline is also the last character, so the output is exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
        EXPECT_NE(run.err.find("lorvat"), std::string::npos) << run.err;
    }
}

// The "-q" after the help option would be a usage error by itself; status 0 and an empty error
// stream show that help ends the run before it is read.
TEST_F(CommandLine, HelpGoesToStandardOutput) {
    const std::string version = version_line(dir);
    for (const char *word : {"-h", "-?"}) {
        const RunResult run = run_lorvat(dir, {word, "-q"});
        EXPECT_EQ(run.status, 0) << word;
        EXPECT_EQ(run.err, "") << word;
        // rfind with position 0 can match only at the start, so this tests a prefix: the usage
        // text must open the help.
        EXPECT_EQ(run.out.rfind(usage(version) + "Switches:\n  -V \tprint version information "
                                                   "and exit\n",
                                0),
                  0u)
            << run.out;
        EXPECT_NE(run.out.find("  -un\tdo not print attributes of Retired and Unknown types\n"),
                  std::string::npos);
        const std::string last = "If <F> is omitted <E> is used instead.\n";
        // Compares the tail, so nothing may follow this sentence in the help.
        EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
    }
}

// One bad command line; "why" also becomes the name of the test.
struct UsageCase {
    const char *why;
    std::vector<std::string> arguments;
};

// CommandLine supplies the directory and the input file, WithParamInterface supplies GetParam().
class UsageErrors : public CommandLine, public ::testing::WithParamInterface<UsageCase> {};

// The error stream must equal the usage text exactly, so a further message before or after it
// fails the test as well.
TEST_P(UsageErrors, ShowUsageAndFail) {
    const std::string version = version_line(dir);
    const RunResult run = run_lorvat(dir, GetParam().arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, usage(version));
}

// Most cases name the valid input file, so that the failure comes from the one bad word and not
// from a missing input. "@." names the scratch directory itself as an argument file. The last two
// cases put the bad word after "-f", where lorvat scans the words in its own loop and has to
// report errors too.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageErrors,
    ::testing::Values(UsageCase{"no input name", {}},
                      UsageCase{"no input name, other options", {"-olist.txt", "-v3"}},
                      UsageCase{"word left over", {"-igolden.dcm", "second.dcm"}},
                      UsageCase{"unknown option", {"-igolden.dcm", "-q"}},
                      UsageCase{"-i without its name", {"-i"}},
                      UsageCase{"empty mask", {"-igolden.dcm", "-v", ""}},
                      UsageCase{"mask not a digit", {"-igolden.dcm", "-vx"}},
                      UsageCase{"second mask digit not a digit", {"-igolden.dcm", "-v3x"}},
                      UsageCase{"unreadable argument file", {"-igolden.dcm", "@missing_arguments.txt"}},
                      UsageCase{"argument file that is a directory", {"-igolden.dcm", "@."}},
                      UsageCase{"unreadable argument file among the switches",
                                {"-igolden.dcm", "-f", "-gc", "@missing_arguments.txt"}},
                      UsageCase{"word left over after the switches", {"-igolden.dcm", "-f", "-gc",
                                                                      "extra"}}),
    [](const ::testing::TestParamInfo<UsageCase> &info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "empty mask"
        // becomes "empty_mask". Two texts that differ only in other characters would give the same
        // name, which it refuses.
        std::string name;
        for (char c : std::string(info.param.why)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The mask's high digit is the level shown on the standard error stream, the
// low digit the level written to the "-l" file; the listing's message is
// information (level 3).
struct MaskCase {
    const char *argument;  // null: no "-v"
    bool on_stderr;
    bool in_log_file;
};

class VerbosityMask : public CommandLine, public ::testing::WithParamInterface<MaskCase> {};

// The listing goes to a file, so the run's messages are what is examined here. Comparing "found"
// with the expected value checks absence as strictly as presence.
TEST_P(VerbosityMask, FiltersMessagesByLevel) {
    const MaskCase &c = GetParam();
    std::vector<std::string> arguments = {"-igolden.dcm", "-olist.txt", "-lrun.log"};
    if (c.argument) arguments.push_back(std::string("-v") + c.argument);
    const RunResult run = run_lorvat(dir, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find(listed_message) != std::string::npos, c.on_stderr) << run.err;
    const std::string log = read_file(dir.file("run.log"));
    EXPECT_EQ(log.find(listed_message) != std::string::npos, c.in_log_file) << log;
}

// A message passes when its level is not above the digit. With "31" the level 3 message passes the
// 3 for the error stream but not the 1 for the log file. A single digit counts for both, so "2"
// hides the message in both places. The case without "-v" shows that both default levels are below
// 3.
INSTANTIATE_TEST_SUITE_P(Masks, VerbosityMask,
                         ::testing::Values(MaskCase{nullptr, false, false},
                                           MaskCase{"3", true, true},    // 0x33
                                           MaskCase{"31", true, false},  // 0x31
                                           MaskCase{"13", false, true},  // 0x13
                                           MaskCase{"0", false, false},
                                           MaskCase{"2", false, false},
                                           MaskCase{"93", true, true}),
                         [](const ::testing::TestParamInfo<MaskCase> &info) {
                             const char *argument = info.param.argument;
                             // The null test has to come first: adding a null pointer to a
                             // std::string is undefined.
                             return velmor_testing::case_name(info.index, argument ? std::string("v") + argument : "without v");
                         });

TEST_F(CommandLine, LogFileHoldsTheErrorThatEndsTheRunWhenTheMaskLetsErrorsThrough) {
    // The message that ends a failed run is an error (level 1): the log file
    // holds it when the mask's low digit is 1 or more.
    const struct {
        const char *mask;
        bool in_log_file;
    } cases[] = {{"-v01", true}, {"-v3", true}, {"-v30", false}, {"-v0", false}};
    for (const auto &c : cases) {
        // The cases share one log name. Without the removal, the error logged under "-v3" could
        // still be in the file when "-v30" expects none.
        std::remove(dir.file("run.log").c_str());
        const RunResult run = run_lorvat(dir, {"-imissing.dcm", "-lrun.log", c.mask});
        EXPECT_NE(run.status, 0) << c.mask;
        const std::string log = read_file(dir.file("run.log"));
        EXPECT_EQ(log.find("Error while opening DICOM object.") != std::string::npos, c.in_log_file)
            << c.mask << ": " << log;
    }
}

// Spaces and line ends both separate words in the argument file, and "-f" inside it takes the
// words that follow as switches. With group and element codes off, the line of the US element
// starts at its VR, followed by length 2 and value 256.
TEST_F(CommandLine, ArgumentFileExpandsInPlace) {
    write_file(dir.file("args.txt"), "-igolden.dcm\n-olist.txt -f\n-gc -ec\n");
    const RunResult run = run_lorvat(dir, {"@args.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(read_file(dir.file("list.txt")).find("\n  US            2  256  "),
              std::string::npos);
}

// The fallback counts as success, so the status is 0. The first header line and the last text
// searched for show that the listing itself reached standard output.
TEST_F(CommandLine, ListingFileThatCannotBeCreatedFallsBackToStandardOutput) {
    const RunResult run = run_lorvat(dir, {"-igolden.dcm", "-ono/such/dir/list.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("DICOM File Meta Information Header (ExplicitVRLittleEndian)\n", 0),
              0u);
    EXPECT_NE(run.out.find("# Pixel Data\n"), std::string::npos);
}

// Mode 0444 takes away the owner's write permission. The run must leave the old content alone and
// still deliver the listing on standard output.
TEST_F(CommandLine, ReadOnlyListingFileIsKept) {
    // Root may write any file, so the fallback shows only for other users.
    if (geteuid() == 0) GTEST_SKIP() << "running as root: every file is writable";
    write_file(dir.file("locked.txt"), "kept");
    ASSERT_EQ(chmod(dir.file("locked.txt").c_str(), 0444), 0);
    const RunResult run = run_lorvat(dir, {"-igolden.dcm", "-olocked.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("locked.txt")), "kept");
    EXPECT_NE(run.out.find("# Pixel Data\n"), std::string::npos);
}

// The truncated element is 11 bytes: tag (0002,0010), VR "UI", the length C8 00, which is 200 in
// little-endian order, and only three bytes of value. The count 11 is needed because the zeros
// inside would otherwise end the string early. The literal is split before "1.2" because "\01"
// would be read as one octal escape.
TEST_F(CommandLine, UnreadableInputFails) {
    // A meta element whose value runs past the end of the file.
    write_file(dir.file("truncated.dcm"),
               std::string(128, '\0') + "DICM" + std::string("\x02\0\x10\0UI\xC8\0" "1.2", 11));
    write_file(dir.file("empty.dcm"), "");
    write_file(dir.file("existing.txt"), "kept");
    for (const char *name : {"-imissing.dcm", "-itruncated.dcm", "-iempty.dcm"}) {
        const RunResult run = run_lorvat(dir, {name, "-olist.txt"});
        EXPECT_NE(run.status, 0) << name;
        EXPECT_NE(run.err.find("Error while opening DICOM object."), std::string::npos) << run.err;
        // Standard output stays empty because the header lines are written only after the import
        // has succeeded.
        EXPECT_EQ(run.out, "");
        const RunResult kept = run_lorvat(dir, {name, "-oexisting.txt"});
        EXPECT_NE(kept.status, 0);
        EXPECT_EQ(read_file(dir.file("existing.txt")), "kept");  // never opened
    }
}

// "./golden.dcm" and "golden.dcm" differ as text but name one file, so comparing the names alone
// would not pass this test. The content is compared with a copy read before the run.
TEST_F(CommandLine, LogIsNeverWrittenOverTheInput) {
    const std::string before = read_file(dir.file("golden.dcm"));
    const RunResult run = run_lorvat(dir, {"-igolden.dcm", "-l./golden.dcm", "-v3"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("./golden.dcm: is the input file"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("golden.dcm")), before);
}

// The same rule for "-o", kept by the check in listObjectFile, which runs after the import and
// before the output is opened.
TEST_F(CommandLine, ListingIsNeverWrittenOverTheInput) {
    const std::string before = read_file(dir.file("golden.dcm"));
    const RunResult run = run_lorvat(dir, {"-igolden.dcm", "-o./golden.dcm"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("./golden.dcm: is the input file"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("golden.dcm")), before);
}

TEST_F(CommandLine, ListingIsNeverWrittenOverTheLog) {
    // The same name, and another name of the same file (a link), before and
    // after the file exists: the log is refused before it is made, so the
    // file is neither emptied nor replaced.
    ASSERT_EQ(symlink("run.log", dir.file("link.log").c_str()), 0);
    // On the first pass link.log points to a name that does not exist yet, so the two names must
    // be recognised as one file without a file to examine.
    for (const bool exists : {false, true}) {
        if (exists) write_file(dir.file("run.log"), "an old log\n");
        for (const char *listing : {"-orun.log", "-olink.log"}) {
            const RunResult run = run_lorvat(dir, {"-igolden.dcm", listing, "-lrun.log", "-v3"});
            EXPECT_NE(run.status, 0) << listing;
            // listing + 2 skips the "-o", so the message must show the listing's name as it was
            // typed: "link.log" for the link, not the name it points to.
            EXPECT_NE(run.err.find("Error while parsing command line parameters.\nrun.log: is the output file " +
                                   std::string(listing + 2) + "; the log is not written over it\n"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(read_file(dir.file("run.log")), exists ? "an old log\n" : "") << listing;
            // read_file gives an empty text for a missing file as well as for an empty one, so
            // only this check shows that no log was created.
            EXPECT_EQ(velmor_testing::file_exists(dir.file("run.log")), exists) << listing;
        }
    }
}

// 85 words of three characters fill the 255 exactly, so in the first run the remaining "-xx" and
// the final "-gc" are dropped. "-xx" names no field and only takes up room.
TEST_F(CommandLine, SwitchTextIsBounded) {
    // 100 words of three characters: those past 255 characters are dropped,
    // so a "-gc" at the end has no effect, while one within the bound has.
    std::vector<std::string> arguments = {"-igolden.dcm", "-f"};
    for (int i = 0; i < 100; ++i) arguments.push_back("-xx");
    std::vector<std::string> late = arguments;
    late.push_back("-gc");
    RunResult run = run_lorvat(dir, late);
    ASSERT_EQ(run.status, 0) << run.err;
    // The group code 0028 still opens the line, so the late "-gc" was not read.
    EXPECT_NE(run.out.find("\n0028  0010  US "), std::string::npos);

    std::vector<std::string> early = {"-igolden.dcm", "-f", "-gc"};
    for (int i = 0; i < 100; ++i) early.push_back("-xx");
    run = run_lorvat(dir, early);
    ASSERT_EQ(run.status, 0) << run.err;
    // With "-gc" first, the group column is gone and the line opens with the element code.
    EXPECT_NE(run.out.find("\n  0010  US "), std::string::npos);
}

TEST_F(CommandLine, SwitchesGroupedAfterF) {
    // "-fgc" reads as "-f" followed by "-gc".
    const RunResult run = run_lorvat(dir, {"-igolden.dcm", "-fgc"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n  0010  US "), std::string::npos) << run.out;
}

// "-f-gc-ec" reaches the parser as the one word "-gc-ec", where it finds a dash at 0 and another
// at 3. The second and third cases expect the same line, since joined and separate flags must mean
// the same. The last case mixes upper and lower case and removes group and VR, which leaves the
// element code followed by the length 2.
TEST_F(CommandLine, SwitchesWrittenOntoF) {
    // The usage line shows the flags as "-f<flags>": "-f-gc" is "-f -gc".
    struct Case {
        std::vector<std::string> words;
        const char *rows_line;  // how the line of (0028,0010) starts
    };
    const Case cases[] = {
        {{"-f-gc"}, "\n  0010  US "},
        {{"-f-gc-ec"}, "\n  US "},
        {{"-f-gc", "-ec"}, "\n  US "},
        {{"-f-GC", "-vr"}, "\n  0010      2 "},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"-igolden.dcm"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        const RunResult run = run_lorvat(dir, arguments);
        ASSERT_EQ(run.status, 0) << c.words[0] << ": " << run.err;
        EXPECT_NE(run.out.find(c.rows_line), std::string::npos) << c.words[0] << "\n" << run.out;
    }
}

}  // namespace
