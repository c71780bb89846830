// The command line and command files: statuses, messages, the log, files
// that must not be written over one another, and the files that are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "brenlo_run.h"

using namespace brenlo_test;
using velmor_testing::file_exists;
using velmor_testing::read_file;
using velmor_testing::ScratchDir;
using velmor_testing::write_file;

namespace {

// The text run_switch_mode prints after a usage error, compared byte for byte. Its second line
// starts with two tabs where the one in print_help has a single tab, so the help text does not
// contain it.
const char *const kUsage =
    "Usage: brenlo [-r] [-n <S|D|G|T|R>] -i <inputfile> -o <outputfile>\n\t\t       [-l <logfile>] [-h]\n";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// One command line and what it must lead to. The words IN, OUT, FOLDER and MISSING are replaced by
// paths in the scratch folder of the case; other arguments are passed as they stand.
struct SwitchCase {
    const char *name;
    std::vector<std::string> arguments;  // "IN" and "OUT" stand for a good input and an output
    int status;
    // This text has to occur somewhere in the error stream, not fill it. MISSING or FOLDER in it
    // becomes the path the program was given.
    std::string error_has;
    bool converts;
};

TEST(Switches, StatusesAndMessages) {
    // Status 2 marks a command line that cannot be understood, status 1 a missing file name or a
    // failed conversion. In help_after_error the unknown -x is counted first, yet -h returns 0
    // before the count is looked at. In nm_word the capital switches and a whole word after -N are
    // accepted, as only its T is checked.
    const SwitchCase cases[] = {
        {"nothing", {}, 1, "No input file specified\n", false},
        {"no_output", {"-i", "IN"}, 1, "No outputfile specified\n", false},
        {"output_only", {"-o", "OUT"}, 1, "No input file specified\n", false},
        {"converts", {"-i", "IN", "-o", "OUT", "-n", "T"}, 0, "ACR succesfully converted to DICOM object.\n", true},
        {"nm_word", {"-I", "IN", "-O", "OUT", "-N", "Tomo"}, 0, "*** brenlo program ended at ", true},
        {"bad_nm_letter", {"-i", "IN", "-o", "OUT", "-n", "X"}, 2,
         std::string("Character 'X' is not supported.\n") + kUsage, false},
        {"left_over", {"-i", "IN", "-o", "OUT", "extra"}, 2, kUsage, false},
        {"unknown_switch", {"-x", "-i", "IN", "-o", "OUT"}, 2, kUsage, false},
        {"missing_value", {"-i", "IN", "-o"}, 2, kUsage, false},
        {"help_after_error", {"-x", "-h"}, 0, "This program converts ACR-NEMA file into DICOM 3.0 fileformat. \n", false},
        {"help", {"-H", "-i", "IN"}, 0, "\t -h: this help.\n", false},
        {"missing_input", {"-i", "MISSING", "-o", "OUT"}, 1, "Error at opening MISSING ACR-NEMA file.\n", false},
        {"output_is_folder", {"-i", "IN", "-o", "FOLDER"}, 1,
         "Fatal error at writing DICOM file: FOLDER\n*** brenlo program ended in correctly ***\n", false},
    };
    // Each case gets its own folder, so an out.dcm found afterwards can only come from this run.
    for (const SwitchCase &c : cases) {
        ScratchDir dir("brenlo");
        ASSERT_TRUE(dir.ok());
        const std::string input = copy_fixture(dir, "ct16_type2.acr", "in.acr");
        ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
        std::vector<std::string> arguments;
        std::string expected_error = c.error_has;
        for (const std::string &a : c.arguments) {
            std::string value = a == "IN" ? input : a == "OUT" ? dir.file("out.dcm") : a == "FOLDER" ? dir.file("folder") : a == "MISSING" ? dir.file("missing.acr") : a;
            // The expected message is changed only when this argument is the placeholder itself:
            // for missing_input, "Error at opening MISSING" then names the full path that was
            // passed after -i.
            for (const char *word : {"MISSING", "FOLDER"}) {
                const size_t at = expected_error.find(word);
                if (at != std::string::npos && a == word) expected_error.replace(at, std::strlen(word), value);
            }
            arguments.push_back(value);
        }
        const RunResult run = run_brenlo(arguments);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, expected_error)) << c.name << "\n" << run.err;
        // Checked in both directions: a case that must not convert must not leave an output file
        // either.
        EXPECT_EQ(file_exists(dir.file("out.dcm")), c.converts) << c.name;
        // The standard output stream shows the conversion, also when its file cannot be written.
        const bool converted = c.converts || std::string(c.name) == "output_is_folder";
        // The line on standard output appears once a conversion has got as far as writing. Cases
        // that stop earlier must leave that stream empty, and output_is_folder is the one failing
        // case that prints it.
        EXPECT_EQ(run.out, converted ? "DEBUG: 0002 0016\n" : "") << c.name;
    }
}

// Pins the order and the exact wording of the messages around a conversion, with no log given.
TEST(Switches, BannersInOrder) {
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "us8_type2.acr", "in.acr");
    const std::string output = dir.file("out.dcm");
    const RunResult run = run_brenlo({"-i", input, "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    // The log name prints as "(null)" when -l is absent. The expected text goes on into the first
    // warning, so an extra line between the file names and the warnings would fail the test.
    const std::string head = "The command line was:\n  brenlo -i " + input + " -o " + output +
                             " -l (null)\nInput file name:  " + input + "\nOutput file name: " + output +
                             "\nLog file name:    (null)\n\nWarning messages:\n  Add (0018,6018) group element!\n";
    // rfind with position 0 matches only at the start of the text. What follows the words "started
    // at" is not compared, and the check below picks up again at the " ***" that ends this banner.
    EXPECT_EQ(run.err.rfind("*** brenlo program started at ", 0), 0u) << run.err;
    EXPECT_TRUE(contains(run.err, " ***\n" + head)) << run.err;
    EXPECT_TRUE(contains(run.err, "Correct (0008, 212A) group element!\n\nACR succesfully converted to DICOM object.\n"
                                  "*** brenlo program ended at "))
        << run.err;
}

// With a log the error stream must stay empty. A log that cannot be created does not fail the
// conversion: the messages go to the error stream instead and name the path.
TEST(Switches, LogTakesTheMessagesAndAnUncreatableLogIsReported) {
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "ct16_type2.acr", "in.acr");
    const RunResult logged = run_brenlo({"-i", input, "-o", dir.file("a.dcm"), "-l", dir.file("run.log")});
    EXPECT_EQ(logged.status, 0);
    EXPECT_EQ(logged.err, "");
    EXPECT_TRUE(contains(read_file(dir.file("run.log")), "ACR succesfully converted to DICOM object.\n"));

    // The folder "no" does not exist, so no file can be created under this path.
    const std::string nowhere = dir.file("no/such/folder.log");
    const RunResult unlogged = run_brenlo({"-i", input, "-o", dir.file("b.dcm"), "-l", nowhere});
    EXPECT_EQ(unlogged.status, 0) << unlogged.err;
    EXPECT_TRUE(contains(unlogged.err, nowhere)) << unlogged.err;
    EXPECT_TRUE(contains(unlogged.err, "ACR succesfully converted to DICOM object.\n")) << unlogged.err;
    EXPECT_TRUE(file_exists(dir.file("b.dcm")));
}

// A failed write must leave the earlier output file as it was, and not empty or half replaced.
TEST(Switches, UnwritableOutputKeepsTheOldFile) {
    // Root may write to a folder whatever its mode, so the run would succeed and the checks below
    // would fail for no fault of the converter.
    if (::geteuid() == 0) GTEST_SKIP() << "run as root: a read-only folder does not stop root";
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "ct16_type2.acr", "in.acr");
    ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0755), 0);
    write_file(dir.file("locked/out.dcm"), "old");
    // Without write permission on the folder no file can be created, renamed or removed in it,
    // while reading still works. The mode is set back right after the run, before the checks, so
    // that the folder can be cleared even when one of them fails.
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    const RunResult run = run_brenlo({"-i", input, "-o", dir.file("locked/out.dcm")});
    ::chmod(dir.file("locked").c_str(), 0755);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "Fatal error at writing DICOM file: "));
    EXPECT_EQ(read_file(dir.file("locked/out.dcm")), "old");
}

// Files whose pixel data no DICOM reader would decode as converted.
TEST(Refusals, NamedWithTheReasonNothingWritten) {
    // Each reason is a part of the message that refusal_reason builds, so a change of wording
    // there has to be made here too.
    const struct {
        const char *fixture;
        const char *reason;
    } cases[] = {
        {"refuse_packed12.acr", "12 bits allocated"},
        {"refuse_compressed.acr", "compression code \"HUFF\""},
        {"refuse_frames.acr", "holds 2 frames"},
        {"refuse_short.acr", "pixel data hold 38 bytes"},
        {"refuse_two_images.acr", "holds 2 images back to back"},
        {"refuse_no_pixels.acr", "holds no pixel data (7FE0,0010)"},
        {"refuse_empty_pixels.acr", "pixel data (7FE0,0010) are empty"},
        {"refuse_no_rows.acr", "holds no Rows (0028,0010)"},
        {"refuse_no_columns.acr", "holds no Columns (0028,0011)"},
        {"refuse_zero_rows.acr", "Rows (0028,0010) is 0"},
        {"refuse_zero_columns.acr", "Columns (0028,0011) is 0"},
    };
    for (const auto &c : cases) {
        ScratchDir dir("brenlo");
        ASSERT_TRUE(dir.ok());
        const std::string input = copy_fixture(dir, c.fixture, "in.acr");
        const std::string before = read_file(input);
        const RunResult run = run_brenlo({"-i", input, "-o", dir.file("out.dcm")});
        EXPECT_EQ(run.status, 1) << c.fixture;
        // The message has to name the input file in front of the reason.
        EXPECT_TRUE(contains(run.err, input + ": ")) << run.err;
        EXPECT_TRUE(contains(run.err, c.reason)) << run.err;
        EXPECT_FALSE(file_exists(dir.file("out.dcm"))) << c.fixture;
        // A pixel copy of in.acr would be named _n.acr, with the first character replaced. A
        // refused file must not leave one behind.
        EXPECT_FALSE(file_exists(dir.file("_n.acr"))) << c.fixture;
        EXPECT_EQ(read_file(input), before);
    }
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    // The compression code "NONE" means plain pixel data, so this file must convert although the
    // element is present.
    const RunResult none = run_brenlo({"-i", fixture("accept_none_compression.acr"), "-o", dir.file("out.dcm")});
    EXPECT_EQ(none.status, 0) << none.err;
}

// Broken input must end with status 1 and a message, and never with a crash or an output file.
TEST(Refusals, HostileFilesEndWithAMessage) {
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string whole = read_file(fixture("ct16_type0.acr"));
    // An element's head takes 8 bytes (group, element and length), so a file of 6 bytes ends
    // inside the first one. The cut of 7 bytes at the end leaves the elements before the pixel
    // data whole.
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty.acr", ""},
        {"cut_in_head.acr", whole.substr(0, 6)},
        {"cut_in_value.acr", whole.substr(0, 40)},
        {"cut_in_pixels.acr", whole.substr(0, whole.size() - 7)},
        {"noise.acr", std::string(64, '\x7f')},
    };
    for (const auto &[name, bytes] : files) {
        write_file(dir.file(name), bytes);
        const RunResult run = run_brenlo({"-i", dir.file(name), "-o", dir.file(name + ".dcm")});
        EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
        // A signal other than 0 would mean that the program was killed, for example by a bad
        // memory access, instead of returning.
        EXPECT_EQ(run.signal, 0) << name;
        // The fixed text, then why, naming the file.
        const std::string opening = "Error at opening " + dir.file(name) + " ACR-NEMA file.\n" + dir.file(name);
        // The file name stands twice: in the fixed first line, and again at the start of the next
        // line, where the reason follows.
        EXPECT_TRUE(contains(run.err, opening)) << name << "\n" << run.err;
        EXPECT_FALSE(file_exists(dir.file(name + ".dcm"))) << name;
    }
}

// No file of a run is written over another one.
TEST(Clashes, SameFileUnderTwoRolesIsRefusedBeforeAnythingIsWritten) {
    // Where the log clashes with the output, out.dcm does not exist yet, so the clash has to be
    // found from the paths alone, even when one is spelt with "./". The symbolic link is the
    // opposite case: the names differ, but both lead to the input.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"output_is_input", {"-i", "in.acr", "-o", "in.acr"}},
        {"log_is_input", {"-i", "in.acr", "-o", "out.dcm", "-l", "in.acr"}},
        {"log_is_output", {"-i", "in.acr", "-o", "out.dcm", "-l", "out.dcm"}},
        {"log_is_output_spelt_another_way", {"-i", "in.acr", "-o", "out.dcm", "-l", "./out.dcm"}},
        {"output_links_to_input", {"-i", "in.acr", "-o", "link.dcm"}},
    };
    for (const auto &c : cases) {
        ScratchDir dir("brenlo");
        ASSERT_TRUE(dir.ok());
        const std::string input = copy_fixture(dir, "ct16_type2.acr", "in.acr");
        copy_fixture(dir, "ct16_type3.acr", "sw.acr");
        copy_fixture(dir, "ct16_type3.acr", "_w.acr");
        ASSERT_EQ(::symlink("in.acr", dir.file("link.dcm").c_str()), 0);
        const std::string before = read_file(input);
        const std::string copy_before = read_file(dir.file("_w.acr"));
        std::vector<std::string> arguments;
        // Switches pass unchanged, and each other word becomes a path in the scratch folder.
        for (const std::string &a : c.arguments) arguments.push_back(a[0] == '-' ? a : dir.file(a));
        const RunResult run = run_brenlo(arguments);
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, "are the same file")) << c.name << "\n" << run.err;
        // The start banner must be absent: the clash is found before the conversion begins, and so
        // before a log could be opened over the input.
        EXPECT_FALSE(contains(run.err, "*** brenlo program started")) << c.name;
        EXPECT_EQ(read_file(input), before) << c.name;
        EXPECT_EQ(read_file(dir.file("_w.acr")), copy_before) << c.name;
        EXPECT_FALSE(file_exists(dir.file("out.dcm"))) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// Command files: one conversion per line.
class CommandFile : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on both inputs
    // being in place.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        good = copy_fixture(dir, "ct16_type2.acr", "a.acr");
        other = copy_fixture(dir, "mr16_type0.acr", "b.acr");
    }
    // Writes the command file anew and runs it, so a test may call this several times. The extra
    // word after the @ argument must have no effect on the run.
    RunResult run(const std::string &text) {
        write_file(dir.file("list.cmd"), text);
        return run_brenlo({"@" + dir.file("list.cmd"), "ignored"});
    }
    // Builds one line without its line end, which the caller adds as "\n" or "\r\n". The input is
    // a full path, the output a name inside the scratch folder, and rest must bring its own
    // leading blank.
    std::string line(const std::string &input, const std::string &output, const std::string &rest = "") {
        return "-i " + input + " -o " + dir.file(output) + rest;
    }
    ScratchDir dir{"brenlo"};
    std::string good, other;
};

// The second line names no log, so its messages must still go to the log of the first.
TEST_F(CommandFile, EveryLineConvertsAndTheLogStaysAcrossLines) {
    // The lines end in "\r\n". A carriage return kept as part of the last word would give the
    // second output another name, and 2.dcm would not be found.
    const RunResult result = run(line(good, "1.dcm", " -l " + dir.file("run.log")) + "\r\n" +
                                 line(other, "2.dcm") + "\r\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(file_exists(dir.file("1.dcm")));
    EXPECT_TRUE(file_exists(dir.file("2.dcm")));
    EXPECT_EQ(result.out, "DEBUG: 0002 0016\nDEBUG: 0002 0016\n");
    const std::string log = read_file(dir.file("run.log"));
    // The second input's name is searched for only behind the first end banner, which shows that
    // the log was continued and not started again.
    const size_t first_end = log.find("*** brenlo program ended at ");
    ASSERT_NE(first_end, std::string::npos) << log;
    EXPECT_NE(log.find("Input file name:  " + other, first_end), std::string::npos) << log;
}

// The status covers the whole run: a success on the last line does not hide an earlier failure.
TEST_F(CommandFile, AFailedLineFailsTheRunAndLaterLinesStillRun) {
    const RunResult result = run(line(dir.file("missing.acr"), "1.dcm") + "\n" + line(good, "2.dcm") + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "Error at opening " + dir.file("missing.acr") + " ACR-NEMA file.\n"));
    EXPECT_TRUE(file_exists(dir.file("2.dcm")));
}

// The long line begins with a complete conversion, so cutting it at the limit would still write
// long.dcm. It must be refused as a whole, and the line after it must be read from its own
// beginning.
TEST_F(CommandFile, ALineOverOneMebibyteIsRefusedWhole) {
    const std::string long_line = line(good, "long.dcm", " " + std::string(1u << 20, 'x'));
    const RunResult result = run(long_line + "\n" + line(good, "after.dcm") + "\n");
    EXPECT_EQ(result.status, 1);
    // Only the first 300 characters go into the failure text, in case the message repeats the long
    // line.
    EXPECT_TRUE(contains(result.err, "line 1 is longer than")) << result.err.substr(0, 300);
    EXPECT_FALSE(file_exists(dir.file("long.dcm")));
    EXPECT_TRUE(file_exists(dir.file("after.dcm")));
}

TEST_F(CommandFile, LineRulesOfTheWords) {
    // Command files follow other rules than the switches: a value glued to -i is not recognized,
    // where getopt would take it, and an -o at the line's end gives an empty name that fails on
    // writing, where switch mode reports a usage error. An empty line or one that starts with a
    // blank counts as having no input.
    const struct {
        const char *name;
        std::string text;
        int status;
        const char *error_has;
        const char *written;  // output file expected, or ""
    } cases[] = {
        {"empty_line_ends_the_run", line(good, "1.dcm") + "\n\n" + line(good, "2.dcm") + "\n", 1,
         "No input file specified\n", "1.dcm"},
        {"value_glued_to_switch", "-i" + good + " -o " + dir.file("1.dcm") + "\n", 1, "No input file specified\n", ""},
        {"leading_blank", " " + line(good, "1.dcm") + "\n", 1, "No input file specified\n", ""},
        {"no_output", "-i " + good + "\n", 1, "No outputfile specified\n", ""},
        {"later_input_wins", "-o " + dir.file("1.dcm") + " -i " + dir.file("missing.acr") + " -i " + good + "\n", 0,
         "", "1.dcm"},
        {"output_at_line_end", "-i " + good + " -o\n", 1, "Fatal error at writing DICOM file: \n", ""},
        {"tabs_separate", "-i\t" + good + "\t-o\t" + dir.file("1.dcm") + "\n", 0, "", "1.dcm"},
        {"output_is_command_file", "-i " + good + " -o " + dir.file("list.cmd") + "\n", 1, "are the same file", ""},
    };
    for (const auto &c : cases) {
        ::unlink(dir.file("1.dcm").c_str());
        const RunResult result = run(c.text);
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
        // An empty error_has is found in any text, so those cases rest on the status and the
        // output file.
        EXPECT_TRUE(contains(result.err, c.error_has)) << c.name << "\n" << result.err;
        // The cases share one scratch folder, which is why 1.dcm is removed before each run: a
        // file left by the case before would satisfy or break this check.
        if (*c.written) EXPECT_TRUE(file_exists(dir.file(c.written))) << c.name;
        else EXPECT_FALSE(file_exists(dir.file("1.dcm"))) << c.name;
    }
}

// A log is never a file an earlier line read or wrote, and nothing a line
// writes is an earlier line's log: such a line is refused and the next runs.
// An earlier line's log may be named again.
TEST_F(CommandFile, LogsNeverMeetFilesOfEarlierLines) {
    copy_fixture(dir, "ct16_type3.acr", "sw.acr");  // its pixel copy is _w.acr
    // The role in the current line comes first and the role in the earlier line second. Both
    // strings must outlive the table, which holds only pointers to their characters.
    const std::string earlier_output = "the log file and the output file of an earlier line are the same file";
    const std::string earlier_log = "the output file and the log file of an earlier line are the same file";
    // Each refused case has a good first line and a last line that must be turned down. The
    // "_another_way" cases spell the same path with "/./", so comparing the names as text would
    // miss them. In output_is_earlier_log the log has already moved on to 3.log, yet run.log stays
    // protected.
    const struct {
        const char *name;
        std::string text;
        const char *refusal;  // "": every line converts
        const char *kept;     // a file of an earlier line that must keep its bytes
    } cases[] = {
        {"log_is_earlier_output", line(good, "1.dcm") + "\n" + line(other, "2.dcm", " -l " + dir.file("1.dcm")) + "\n",
         earlier_output.c_str(), "1.dcm"},
        {"log_is_earlier_output_spelt_another_way",
         line(good, "1.dcm") + "\n" + line(other, "2.dcm", " -l " + dir.path() + "/./1.dcm") + "\n",
         earlier_output.c_str(), "1.dcm"},
        {"log_is_earlier_input", line(good, "1.dcm") + "\n" + line(other, "2.dcm", " -l " + good) + "\n",
         "the log file and the input file of an earlier line are the same file", "a.acr"},
        {"log_is_earlier_pixel_copy",
         line(dir.file("sw.acr"), "1.dcm") + "\n" + line(other, "2.dcm", " -l " + dir.file("_w.acr")) + "\n",
         "the log file and the pixel data copy of an earlier line are the same file", "_w.acr"},
        {"output_is_log_in_force", line(good, "1.dcm", " -l " + dir.file("run.log")) + "\n" + line(other, "run.log") + "\n",
         earlier_log.c_str(), ""},
        {"output_is_log_in_force_spelt_another_way",
         line(good, "1.dcm", " -l " + dir.file("run.log")) + "\n" + "-i " + other + " -o " + dir.path() + "/./run.log\n",
         earlier_log.c_str(), ""},
        {"output_is_earlier_log",
         line(good, "1.dcm", " -l " + dir.file("run.log")) + "\n" + line(other, "3.dcm", " -l " + dir.file("3.log")) +
             "\n" + line(other, "run.log") + "\n",
         earlier_log.c_str(), ""},
        {"log_named_again", line(good, "1.dcm", " -l " + dir.file("run.log")) + "\n" +
                                line(other, "2.dcm", " -l " + dir.file("run.log")) + "\n",
         "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *name : {"1.dcm", "2.dcm", "3.dcm", "run.log", "3.log", "_w.acr"})
            ::unlink(dir.file(name).c_str());
        // In log_is_earlier_input this file is the one named as the log, and opening it for
        // messages would destroy it.
        const std::string input_before = read_file(good);
        const RunResult result = run(c.text);
        // Where the refusal is written depends on the log in force at that line, so the error
        // stream and both logs are searched together.
        const std::string all_messages = result.err + read_file(dir.file("run.log")) + read_file(dir.file("3.log"));
        if (!*c.refusal) {
            EXPECT_EQ(result.status, 0) << all_messages;
            EXPECT_TRUE(file_exists(dir.file("2.dcm")));
            continue;
        }
        EXPECT_EQ(result.status, 1) << all_messages;
        EXPECT_TRUE(contains(all_messages, c.refusal)) << all_messages;
        // In the cases with a clashing log this is the refused line's own output: the line must
        // stop before it converts anything.
        EXPECT_FALSE(file_exists(dir.file("2.dcm")));
        EXPECT_EQ(read_file(good), input_before);
        if (std::string(c.kept) == "1.dcm") {
            // A DICOM file has a preamble of 128 bytes followed by "DICM". Log messages written
            // over the file would have replaced both.
            EXPECT_EQ(read_file(dir.file("1.dcm")).substr(128, 4), "DICM");
        }
        if (std::string(c.kept) == "_w.acr") {
            // The first line's DICOM file reads its pixels from the copy.
            const std::string copy = read_file(dir.file("_w.acr"));
            EXPECT_FALSE(copy.empty());
            // The program's banners start with these words, so finding them would mean that the
            // copy had been used as the log.
            EXPECT_FALSE(contains(copy, "*** brenlo"));
        }
        // The log keeps what the lines before wrote into it.
        if (contains(c.name, "log_in_force") || contains(c.name, "earlier_log")) {
            EXPECT_TRUE(contains(read_file(dir.file("run.log")), "*** brenlo program started at")) << c.name;
        }
    }
}

TEST_F(CommandFile, UnreadableCommandFile) {
    // The second name is a folder, which can often be opened for reading and fails only when it is
    // read. Both must give the same message.
    for (const std::string &name : {dir.file("absent.cmd"), dir.path()}) {
        const RunResult result = run_brenlo({"@" + name});
        EXPECT_EQ(result.status, 1) << name;
        // The whole error stream is compared, so no banner or other message may appear beside this
        // line.
        EXPECT_EQ(result.err, "Cannot open command file: " + name + "\n");
    }
}

}  // namespace
