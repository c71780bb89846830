// sivrek on a directory: pictures named after Instance Numbers, never over
// a file, one exact "files.lst" line per picture, stray files named and
// skipped without stopping the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "test_images.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

namespace {

using namespace velmor_testing;
using namespace sivrek_test;

// The names come in the order ls sorts them, which the expected vectors follow. With -A hidden
// names are listed too, so a temporary file left behind by a run fails an exact comparison.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const std::string &line : lines_of(run_program("ls", {"-A", dir}).out))
        if (!line.empty()) names.push_back(line);
    return names;
}

// A grey picture 3 wide and 2 high whose six pixels count up from `first`, so the grey values tell
// which object a picture came from. The number stays text, which lets a test give "7 " or an empty
// one.
ImageSpec numbered(uint8_t first, const std::string &number) {
    ImageSpec spec = grey8(2, 3, first);
    spec.instance_number = number;
    return spec;
}

// The pixels expected from numbered(first, ...): six values for 3 x 2. The cast wraps past 255, so
// a first value of 253 would give 253, 254, 255, 0, 1, 2.
std::string grey_of(uint8_t first, int count = 6) {
    std::string grey;
    for (int i = 0; i < count; ++i) grey += char(uint8_t(first + i));
    return grey;
}

// Each test gets its own fixture object and so its own pair of folders; names taken in one test
// cannot shift the numbering in another.
class DirectoryRun : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that was
    // not made.
    void SetUp() override {
        ASSERT_TRUE(in.ok() && out.ok());
    }
    // The assertion returns from this helper only: the test is marked as failed, but its body goes
    // on.
    void put(const std::string &name, const ImageSpec &spec) {
        ASSERT_TRUE(write_file(in.file(name), image_bytes(spec)));
    }
    ScratchDir in{"sivrek_in"};
    ScratchDir out{"sivrek_out"};
};

// One run over every naming case. Number 7 is free; "7 " also means 7 and moves on to 8; an empty
// number starts at 1; 3 is held by a file and gives 4; 12 is held by a link and gives 13. The
// colour object and the text file are skipped.
TEST_F(DirectoryRun, NamesListAndSkippedFiles) {
    VELMOR_SKIP_WITHOUT_PROGRAM("giftopnm");
    ImageSpec a = numbered(10, "7");
    // The list shows the centre cut to 40, not rounded to 41, and the width as the full 65536, one
    // more than 16 bits can hold.
    a.window_center = "40.9";
    a.window_width = "65536";
    put("a.dcm", a);
    put("b.dcm", numbered(20, "7 "));
    put("c.dcm", numbered(30, ""));
    put("d.dcm", numbered(40, "3"));
    ImageSpec rgb = numbered(50, "9");
    rgb.samples_per_pixel = 3;
    rgb.photometric = "RGB";
    // Three samples for each of the 6 pixels make 18 bytes, so the pixel data have the length a
    // colour frame needs.
    rgb.pixels.resize(18);
    put("e_rgb.dcm", rgb);
    put("f.dcm", numbered(60, "12"));
    ASSERT_TRUE(write_file(in.file("notes.txt"), "not an image\n"));
    // A subfolder is neither converted nor reported, and it is not among the 7 files the last
    // error line counts: six .dcm files and notes.txt.
    ASSERT_EQ(mkdir(in.file("sub").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(out.file("00000003.gif"), "someone else's picture"));
    // The link points at nothing, so a check that follows links would find the name free. It must
    // count as taken all the same, which is why f.dcm ends as 13.
    ASSERT_EQ(symlink("/nonexistent", out.file("00000012.gif").c_str()), 0);

    const RunResult run = run_sivrek({"-I" + in.path(), "-O" + out.path()});
    // Skipped files make the status non-zero even though five pictures were written.
    EXPECT_NE(run.status, 0);
    // Every skipped file is named with the reason, on the line after the text.
    const std::vector<std::string> err = lines_of(run.err);
    // Looks for the error text as a whole line and the file name with its colon at the start of
    // the next one. The bound i + 1 < size keeps err[i + 1] in range and also covers an empty
    // output.
    auto followed_by = [&](const std::string &text, const std::string &file) {
        for (size_t i = 0; i + 1 < err.size(); ++i)
            if (err[i] == text && err[i + 1].rfind(file + ":", 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(followed_by("Error in storing picture data.", in.file("e_rgb.dcm"))) << run.err;
    EXPECT_TRUE(followed_by("Error in opening DICOM object.", in.file("notes.txt"))) << run.err;
    // back() on an empty vector is undefined, so the test has to stop here when there was no error
    // output.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), in.path() + ": 2 of 7 files could not be converted and were skipped");
    EXPECT_EQ(run.err.find("sub"), std::string::npos);

    const std::string o = out.path() + "/";
    // The lines follow the order of the input names, not of the picture numbers. After the two
    // paths come width, height, bits and the number actually used, so b.dcm shows 8 although its
    // object says 7. A missing window leaves its two fields empty, but their tabs stay.
    EXPECT_EQ(read_file(out.file("files.lst")),
              o + "00000007.gif\t" + in.file("a.dcm") + "\t3\t2\t8\t7\t40\t65536\n" +
              o + "00000008.gif\t" + in.file("b.dcm") + "\t3\t2\t8\t8\t\t\n" +
              o + "00000001.gif\t" + in.file("c.dcm") + "\t3\t2\t8\t1\t\t\n" +
              o + "00000004.gif\t" + in.file("d.dcm") + "\t3\t2\t8\t4\t\t\n" +
              o + "00000013.gif\t" + in.file("f.dcm") + "\t3\t2\t8\t13\t\t\n");
    EXPECT_EQ(decoded(out.file("00000007.gif")), pgm(3, 2, grey_of(10)));
    EXPECT_EQ(decoded(out.file("00000008.gif")), pgm(3, 2, grey_of(20)));
    EXPECT_EQ(decoded(out.file("00000001.gif")), pgm(3, 2, grey_of(30)));
    EXPECT_EQ(decoded(out.file("00000004.gif")), pgm(3, 2, grey_of(40)));
    EXPECT_EQ(decoded(out.file("00000013.gif")), pgm(3, 2, grey_of(60)));
    EXPECT_EQ(read_file(out.file("00000003.gif")), "someone else's picture");
    // The full listing shows that no temporary file remains, that number 9 of the refused colour
    // object was not used, and that the dangling link 00000012.gif is still there.
    EXPECT_EQ(names_in(out.path()),
              (std::vector<std::string>{"00000001.gif", "00000003.gif", "00000004.gif",
                                        "00000007.gif", "00000008.gif", "00000012.gif",
                                        "00000013.gif", "files.lst"}));
}

// Without -O the pictures and the list go into the input folder. The first run makes GIF files 1
// and 2, the second finds them taken and makes 3 and 4, and the third makes PNG files 1 and 2,
// since a number is only taken together with its extension.
TEST_F(DirectoryRun, InPlaceRunSucceeds) {
    put("one.dcm", numbered(1, "1"));
    put("two.dcm", numbered(2, "2"));
    // The old list lies among the inputs but is no input itself: read as one, it would be reported
    // as a bad file and fail the run.
    ASSERT_TRUE(write_file(in.file("files.lst"), "an old list\n"));
    // The first run writes into the folder it reads; the later ones leave its
    // pictures out with -z and pass over their numbers.
    for (const std::vector<std::string> &switches :
         {std::vector<std::string>{}, {"-zgif"}, {"-fpng", "-zgif"}}) {
        // The folder is given with a trailing slash, yet the paths in the list must come out with
        // a single one.
        std::vector<std::string> arguments = {"-I" + in.path() + "/"};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        const RunResult run = run_sivrek(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    // Each run replaces the whole list, so only the two lines of the last run remain.
    EXPECT_EQ(read_file(in.file("files.lst")),
              in.file("00000001.png") + "\t" + in.file("one.dcm") + "\t3\t2\t8\t1\t\t\n" +
              in.file("00000002.png") + "\t" + in.file("two.dcm") + "\t3\t2\t8\t2\t\t\n");
    EXPECT_EQ(names_in(in.path()),
              (std::vector<std::string>{"00000001.gif", "00000001.png", "00000002.gif",
                                        "00000002.png", "00000003.gif", "00000004.gif",
                                        "files.lst", "one.dcm", "two.dcm"}));
    // The PNG signature starts with the byte 0x89 and these three letters. The escape ends before
    // the P because P is no hexadecimal digit.
    EXPECT_EQ(read_file(in.file("00000001.png")).substr(0, 4), "\x89PNG");
}

// The list is tried before any picture is made, so a run that cannot keep its list leaves nothing
// behind.
TEST_F(DirectoryRun, TheListFileMustBeWritable) {
    put("one.dcm", numbered(1, "1"));
    // A folder under the list's name blocks it for every user, whereas file permissions would not
    // stop root.
    ASSERT_EQ(mkdir(out.file("files.lst").c_str(), 0755), 0);
    const RunResult run = run_sivrek({"-I" + in.path(), "-O" + out.path()});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.rfind("Cannot create listfile: " + out.file("files.lst") + "\n", 0), 0u) << run.err;
    // An output folder that does not exist fails the run as well; it is not created.
    const RunResult missing = run_sivrek({"-I" + in.path(), "-O" + out.file("none")});
    EXPECT_NE(missing.status, 0);
    // Only the blocking folder is there, so neither run wrote a picture or made the folder "none".
    EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"files.lst"});
}

// Two cases in which the list must stay untouched: its name leads to an input, or the run has no
// picture to list.
TEST_F(DirectoryRun, TheListNeverReplacesAnInputOrAGoodList) {
    put("one.dcm", numbered(1, "1"));
    // A list that is a link to an input would replace it.
    ASSERT_EQ(symlink(in.file("one.dcm").c_str(), in.file("files.lst").c_str()), 0);
    RunResult run = run_sivrek({"-I" + in.path()});
    EXPECT_NE(run.status, 0);
    // Both the object's bytes and the folder's names are unchanged, so the run stopped before it
    // wrote a picture or replaced the link.
    EXPECT_EQ(read_file(in.file("one.dcm")), image_bytes(numbered(1, "1")));
    EXPECT_EQ(names_in(in.path()), (std::vector<std::string>{"files.lst", "one.dcm"}));
    // A run that converts nothing keeps the list it found.
    ASSERT_TRUE(write_file(in.file("two.dcm"), "not an image\n"));
    ASSERT_EQ(unlink(in.file("files.lst").c_str()), 0);
    // With the link and the good object gone, two.dcm is the only input left, and it cannot be
    // converted.
    ASSERT_EQ(unlink(in.file("one.dcm").c_str()), 0);
    ASSERT_TRUE(write_file(out.file("files.lst"), "the list of the run before\n"));
    run = run_sivrek({"-I" + in.path(), "-O" + out.path()});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(read_file(out.file("files.lst")), "the list of the run before\n");
}

// A folder run needs a folder it can read: anything else fails the run with
// the folder and why, and the old list stays. An empty folder is no failure.
TEST_F(DirectoryRun, AnInputFolderThatCannotBeReadFails) {
    put("a.dcm", numbered(1, "1"));
    // Mode 0 takes away the right to list the folder, which holds for ordinary users but not for
    // root.
    ASSERT_EQ(mkdir(in.file("closed").c_str(), 0), 0);
    ASSERT_EQ(mkdir(in.file("empty").c_str(), 0755), 0);
    const struct {
        const char *name;
        std::string folder;
        const char *why;  // null: the run succeeds
    } cases[] = {
        {"missing", in.file("nosuch"), "No such file or directory"},
        {"a file", in.file("a.dcm"), "Not a directory"},
        {"closed", in.file("closed"), geteuid() == 0 ? nullptr : "Permission denied"},
        {"empty", in.file("empty"), nullptr},
    };
    for (const auto &c : cases) {
        if (std::string(c.name) == "closed" && !c.why) continue;  // root reads any folder
        // Written afresh for each case, because a successful run on an empty folder replaces the
        // list with an empty one.
        ASSERT_TRUE(write_file(out.file("files.lst"), "the list of the run before\n"));
        const RunResult run = run_sivrek({"-I" + c.folder, "-O" + out.path(), "-v0"});
        // An empty folder gives a list of no lines, unlike a folder whose files all fail, which
        // keeps the old list.
        if (!c.why) {
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
            EXPECT_EQ(read_file(out.file("files.lst")), "") << c.name;
            continue;
        }
        EXPECT_NE(run.status, 0) << c.name;
        // The whole error output is compared, so the folder's failure must be the only thing
        // reported.
        EXPECT_EQ(run.err, "Error in commandline mode.\n" + c.folder + ": the input folder cannot be read: " +
                               c.why + "\n")
            << c.name;
        EXPECT_EQ(read_file(out.file("files.lst")), "the list of the run before\n") << c.name;
        EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"files.lst"}) << c.name;
    }
}

// The log is none of the files the run reads or writes: not a file of the
// input folder, not the list. It is refused before it is made, naming both
// files. A new log in the input folder is the run's own and is not read.
TEST_F(DirectoryRun, TheLogIsNeverAFileOfTheRun) {
    put("a.dcm", numbered(1, "1"));
    ASSERT_TRUE(write_file(out.file("files.lst"), "the list of the run before\n"));
    // Through this link in/alias/files.lst and out/files.lst are one file under two spellings,
    // which a comparison of the path texts would miss.
    ASSERT_EQ(symlink(out.path().c_str(), in.file("alias").c_str()), 0);
    // The refusal gives the log as it was typed, then the kind of file and the path the run itself
    // uses. In the last case the two paths differ although the file is the same.
    const struct {
        const char *name;
        std::string log, refusal;
    } cases[] = {
        {"a file of the folder", in.file("a.dcm"), in.file("a.dcm") + ": is the input file " + in.file("a.dcm")},
        {"the list", out.file("files.lst"), out.file("files.lst") + ": is the list file " + out.file("files.lst")},
        {"the list spelt another way", in.file("alias/files.lst"),
         in.file("alias/files.lst") + ": is the list file " + out.file("files.lst")},
    };
    for (const auto &c : cases) {
        const RunResult run = run_sivrek({"-I" + in.path(), "-O" + out.path(), "-l" + c.log});
        EXPECT_NE(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "Error in parsing command line parameters.\n" + c.refusal +
                               "; the log is not written over it\n")
            << c.name;
        // The log would have been written over one of these two files, so both must keep their
        // contents, and no picture may have been made either.
        EXPECT_EQ(read_file(in.file("a.dcm")), image_bytes(numbered(1, "1"))) << c.name;
        EXPECT_EQ(read_file(out.file("files.lst")), "the list of the run before\n") << c.name;
        EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"files.lst"}) << c.name;
    }
    // Leaves a.dcm as the only entry before the run that is meant to succeed.
    ASSERT_EQ(unlink(in.file("alias").c_str()), 0);
    const RunResult run = run_sivrek({"-I" + in.path(), "-O" + out.path(), "-l" + in.file("run.log"), "-v33"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The single line shows that the log, although it lies in the input folder, was not converted.
    EXPECT_EQ(read_file(out.file("files.lst")),
              out.file("00000001.gif") + "\t" + in.file("a.dcm") + "\t3\t2\t8\t1\t\t\n");
    // A skipped input is reported as its path followed by a colon, so "run.log:" in the log would
    // mean that the run had tried to read its own log.
    EXPECT_EQ(read_file(in.file("run.log")).find("run.log:"), std::string::npos) << read_file(in.file("run.log"));
}

// Objects that share an Instance Number each take the next name free from
// their number on, passing over the pictures of the run and the files that
// were there.
TEST_F(DirectoryRun, SharedInstanceNumbersTakeTheNextFreeNames) {
    // Five objects ask for 5. The first gets it; the others pass over 6 and 8, held by files that
    // were there, and take 7, 9, 10 and 11.
    for (int k = 0; k < 5; ++k) put("f" + std::to_string(k) + ".dcm", numbered(uint8_t(k * 6), "5"));
    // This object's own number 6 is taken by a file, and 7 to 11 are taken by then as well, so it
    // ends as 12.
    put("g.dcm", numbered(60, "6"));
    ASSERT_TRUE(write_file(out.file("00000006.gif"), "someone else's picture"));
    ASSERT_TRUE(write_file(out.file("00000008.gif"), "someone else's picture"));
    const RunResult run = run_sivrek({"-I" + in.path(), "-O" + out.path()});
    // A number already taken is no error: the run succeeds and the list shows the number used.
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string o = out.path() + "/";
    EXPECT_EQ(read_file(out.file("files.lst")),
              o + "00000005.gif\t" + in.file("f0.dcm") + "\t3\t2\t8\t5\t\t\n" +
              o + "00000007.gif\t" + in.file("f1.dcm") + "\t3\t2\t8\t7\t\t\n" +
              o + "00000009.gif\t" + in.file("f2.dcm") + "\t3\t2\t8\t9\t\t\n" +
              o + "00000010.gif\t" + in.file("f3.dcm") + "\t3\t2\t8\t10\t\t\n" +
              o + "00000011.gif\t" + in.file("f4.dcm") + "\t3\t2\t8\t11\t\t\n" +
              o + "00000012.gif\t" + in.file("g.dcm") + "\t3\t2\t8\t12\t\t\n");
    EXPECT_EQ(read_file(out.file("00000006.gif")), "someone else's picture");
    EXPECT_EQ(read_file(out.file("00000008.gif")), "someone else's picture");
}

// The stat calls of a run (every call of the stat family), counted by strace.
long stat_calls(const std::vector<std::string> &sivrek_arguments, const std::string &count_file) {
    // -f follows the program's threads and child processes, -c prints totals instead of single
    // calls, and -o keeps these totals out of the program's own error output.
    std::vector<std::string> arguments = {"-f", "-c", "-o", count_file, "-e", "trace=%%stat", sivrek_path()};
    arguments.insert(arguments.end(), sivrek_arguments.begin(), sivrek_arguments.end());
    RunOptions options;
    // A sanitized build's leak check cannot run under a tracer.
    const char *sanitizer_options = std::getenv("ASAN_OPTIONS");
    // The added setting comes last, so it wins over a detect_leaks already in the variable, while
    // the caller's other settings stay in force.
    options.env = {"VELMOR_DEF_PATH=" + definition_dir(),
                   std::string("ASAN_OPTIONS=") + (sanitizer_options ? sanitizer_options : "") + ":detect_leaks=0"};
    const RunResult run = run_program("strace", arguments, options);
    // -1 stands for a failed run; the callers ask for a count above 0, so it cannot pass as a low
    // one.
    if (run.status != 0) return -1;
    long calls = 0;
    // The summary's rows: % time, seconds, usecs/call, calls, [errors,] syscall.
    for (const std::string &row : lines_of(read_file(count_file))) {
        std::vector<std::string> words;
        std::istringstream stream(row);
        for (std::string word; stream >> word;) words.push_back(word);
        // The size test comes first because back() and words[0] need a word to look at. The rest
        // drops the heading, the dashed rules and the total. A row has 5 words, or 6 with an error
        // count; in both the fourth is the number of calls, such as 120 in "40.00 0.000100 1 120
        // 20 newfstatat".
        if (words.size() < 5 || words.back() == "total" || words[0].find('%') != std::string::npos ||
            words[0][0] == '-')
            continue;
        calls += std::stol(words[3]);
    }
    return calls;
}

// Objects sharing an Instance Number cost no more look-ups than objects with
// numbers of their own: a run stays linear in its files.
TEST_F(DirectoryRun, SharedInstanceNumbersStayLinear) {
    VELMOR_SKIP_WITHOUT_PROGRAM("strace");
    constexpr int kFiles = 200;
    ScratchDir shared("sivrek_shared"), distinct("sivrek_distinct");
    ASSERT_TRUE(shared.ok() && distinct.ok());
    for (int k = 0; k < kFiles; ++k) {
        // Adding 1000 gives all names the same length, f1000 to f1199, so their text order is also
        // their number order.
        const std::string name = "f" + std::to_string(1000 + k) + ".dcm";
        ASSERT_TRUE(write_file(shared.file(name), image_bytes(numbered(uint8_t(k), "5"))));
        // The distinct numbers run from 5 to 204, the very names that 200 objects sharing number 5
        // take one after another. Both runs therefore write the same set of names and differ only
        // in how they find them.
        ASSERT_TRUE(write_file(distinct.file(name), image_bytes(numbered(uint8_t(k), std::to_string(k + 5)))));
    }
    // Each run needs an output folder of its own, or the pictures of the first would take the
    // names of the second.
    ASSERT_EQ(mkdir(out.file("shared").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(out.file("distinct").c_str(), 0755), 0);
    // The count files go into the fixture's input folder, which neither of these runs reads.
    const long distinct_calls =
        stat_calls({"-I" + distinct.path(), "-O" + out.file("distinct")}, in.file("distinct.count"));
    const long shared_calls = stat_calls({"-I" + shared.path(), "-O" + out.file("shared")}, in.file("shared.count"));
    ASSERT_GT(distinct_calls, 0) << read_file(in.file("distinct.count"));
    ASSERT_GT(shared_calls, 0) << read_file(in.file("shared.count"));
    // The allowance is one extra call per file. A search that began again at 5 for each object
    // would pass over 0 + 1 + ... + 199 names, 19,900 in all, far above the 200 allowed.
    EXPECT_LE(shared_calls, distinct_calls + kFiles) << distinct_calls << " for distinct numbers";
    // The same pictures under the same names.
    EXPECT_EQ(names_in(out.file("shared")), names_in(out.file("distinct")));
}

// Both runs want the numbers 1 to 12 in the same folder at the same time. A name can be taken
// between choosing it and finishing the picture; commit_picture then gets EEXIST and goes on to
// the next name instead of replacing the other run's file.
TEST_F(DirectoryRun, TwoRunsIntoOneFolderLoseNoPicture) {
    VELMOR_SKIP_WITHOUT_PROGRAM("giftopnm");
    ScratchDir second("sivrek_in2");
    ASSERT_TRUE(second.ok());
    constexpr int kFiles = 12;
    std::vector<std::string> expected;
    for (int k = 0; k < kFiles; ++k) {
        // The first values are 0 to 66 in one folder and 100 to 166 in the other, in steps of 6,
        // so all 24 pictures differ and a lost one cannot be hidden by its twin.
        put("f" + std::to_string(k) + ".dcm", numbered(uint8_t(k * 6), std::to_string(k + 1)));
        ASSERT_TRUE(write_file(second.file("f" + std::to_string(k) + ".dcm"),
                               image_bytes(numbered(uint8_t(100 + k * 6), std::to_string(k + 1)))));
        expected.push_back(pgm(3, 2, grey_of(uint8_t(k * 6))));
        expected.push_back(pgm(3, 2, grey_of(uint8_t(100 + k * 6))));
    }
    RunResult first_run, second_run;
    // Each thread fills a result of its own, and both are read only after the joins, so no lock is
    // needed.
    std::thread a([&] { first_run = run_sivrek({"-I" + in.path(), "-O" + out.path()}); });
    std::thread b([&] { second_run = run_sivrek({"-I" + second.path(), "-O" + out.path()}); });
    a.join();
    b.join();
    EXPECT_EQ(first_run.status, 0) << first_run.err;
    EXPECT_EQ(second_run.status, 0) << second_run.err;
    std::vector<std::string> pictures;
    // Both runs write files.lst, and which list remains depends on timing, so it is left out of
    // the comparison.
    for (const std::string &name : names_in(out.path()))
        if (name != "files.lst") pictures.push_back(decoded(out.file(name)));
    // Which run gets which number changes from time to time. Sorting both sides compares the
    // pictures as a set of contents and leaves their names out.
    std::sort(pictures.begin(), pictures.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pictures, expected);
}

}  // namespace
