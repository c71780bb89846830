// The command line of tarvik: every exit status and message of its options,
// usage errors, and the checks made before any file is created.
#include <gtest/gtest.h>

#include "run_program.h"

namespace tarvik {
namespace {

using testing::file_exists;
using testing::run_program;
using testing::fixture;
using testing::read_file;
using testing::run_tarvik;
using testing::ScratchDir;

// Compared byte for byte with standard output, spelling and line breaks included, so a change to
// the program's help text has to be made here too.
const char HELP[] =
    "This program converts the given DICOM NM IOD into interfile.\n"
    "The program converts only the following NM studies:\n"
    "  Static,\n  Dynamic,\n  Gated,\n  Tomographic,\n  Gated Tomographic\n\n"
    "The program argouments are: \n"
    "   tarvik -i<file> -o<file> [-d<num>] [-h|-H]\n"
    "     where -i file, input DICOM NM IOD\n"
    "           -o file, output interfile header\n"
    "           -d num, detector number\n"
    "           -h or H, this help text\n\n"
    "The program create the header file and the image file in the\n"
    "same directory with the same file name. The only difference is\n"
    "the file extensions.\n\n"
    "With -d <num> parameter you can select the proper detector. It is\n"
    "needed because in the DICOM NM IOD (Static, Dynamic, Gated) can be\n"
    "use more than one detector and in the interfile there is no detector\n"
    "cycle in these studies.\n\n";

// The one message for numbers on either side of the accepted range 1 to 65535.
const char DETECTOR[] = "Error: detector number must be greater than 1.\n";

// The message opens with the path of the program, so the expected text is put together from
// TARVIK_PROGRAM.
std::string usage() {
    return std::string(TARVIK_PROGRAM) +
           "\nUsage:\ntarvik\t\t -i<file> -o<file> [-d<num>] [-h|-H]\n"
           "Error while parsing command line parameters.\n"
           "Type:\n  tarvik -h\n  to get more help!\n";
}

TEST(CommandLine, TableOfOutcomes) {
    ScratchDir dir;
    const std::string in = fixture("static_ile.dcm");
    // The rows share this path without any cleanup between them, because none of them may create
    // it.
    const std::string out = dir.file("out.hdr");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        // These hold the expected text of the two output streams. In the loop below, c.out is that
        // text while plain out is the header path.
        std::string out, err;
    };
    // Options take effect in the order given: "-h -d0" prints the help and exits 0, "-d0 -h" stops
    // at the detector with 255. The detector numbers are picked to catch a cut to 16 bits before
    // the range check: 65537 would turn into 1 and -1 into 65535, both valid, and 99999999999 does
    // not even fit 32 bits.
    const Case cases[] = {
        {"help", {"-h"}, 0, HELP, ""},
        {"upper-case help", {"-H"}, 0, HELP, ""},
        {"help before a bad detector", {"-h", "-d0"}, 0, HELP, ""},
        {"bad detector before help", {"-d0", "-h"}, 255, "", DETECTOR},
        {"detector 0", {"-i", in, "-o", out, "-d0"}, 255, "", DETECTOR},
        {"detector 65536", {"-i", in, "-o", out, "-d65536"}, 255, "", DETECTOR},
        {"detector -1", {"-i", in, "-o", out, "-d-1"}, 255, "", DETECTOR},
        {"detector 65537", {"-i", in, "-o", out, "-d65537"}, 255, "", DETECTOR},
        {"detector far out of range", {"-i", in, "-o", out, "-d99999999999"}, 255, "", DETECTOR},
        {"no arguments", {}, 255, "", usage()},
        {"missing -o", {"-i", in}, 255, "", usage()},
        {"missing -i", {"-o", out}, 255, "", usage()},
        {"extra word", {"-i" + in, "-o" + out, "third"}, 255, "", usage()},
        {"-o without its argument", {"-i", in, "-o"}, 255, "", usage()},
    };
    for (const Case &c : cases) {
        auto r = run_tarvik(c.args);
        EXPECT_EQ(r.status, c.status) << c.name;
        // Both streams are compared in full, so help must leave standard error empty and an error
        // must leave standard output empty.
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(file_exists(out)) << c.name << ": nothing may be created";
    }
}

// Each row ends up naming a.hdr as the header, in whatever form the options are written, so one
// set of file checks serves them all.
TEST(CommandLine, AcceptedForms) {
    ScratchDir dir;
    const std::string in = fixture("static_ile.dcm");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        // Rows that give no status expect success. The row for detector 65535 expects 255, yet
        // both output files must still exist after it.
        int status = 0;
    } cases[] = {
        {"separate words", {"-i", in, "-o", dir.file("a.hdr")}},
        {"upper-case letters", {"-I" + in, "-O" + dir.file("a.hdr")}},
        {"detector 1", {"-i", in, "-o", dir.file("a.hdr"), "-d1"}},
        // Accepted, but the study has no frame of detector 65535 to write.
        {"detector 65535", {"-i", in, "-o", dir.file("a.hdr"), "-D65535"}, 255},
        {"non-numeric detector keeps 1", {"-i", in, "-o", dir.file("a.hdr"), "-dabc"}},
        {"unknown option ignored", {"-x", "-i", in, "-o", dir.file("a.hdr")}},
        {"repeated -o replaces", {"-i", in, "-o", dir.file("b.hdr"), "-o", dir.file("a.hdr")}},
    };
    for (const Case &c : cases) {
        // Removed before each run, so that a header left by the row before cannot satisfy the
        // check below.
        std::remove(dir.file("a.hdr").c_str());
        auto r = run_tarvik(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_TRUE(file_exists(dir.file("a.hdr"))) << c.name;
        EXPECT_TRUE(file_exists(dir.file("a.img"))) << c.name;
        // Matters for the row with two -o options: the first name must be dropped before anything
        // is created under it.
        EXPECT_FALSE(file_exists(dir.file("b.hdr"))) << c.name;
    }
}

// Here the command line itself is valid and the run fails on its files: first an input that does
// not exist, then a header in a directory "no" that the test never makes.
TEST(CommandLine, RunFailures) {
    ScratchDir dir;
    struct Case {
        const char *name;
        std::vector<std::string> args;
        // There is no status field because both rows must exit with 255.
        std::string err;
    } cases[] = {
        {"unreadable input", {"-i", dir.file("missing.dcm"), "-o", dir.file("x.hdr")},
         "Error while opening DICOM object.\n" + dir.file("missing.dcm") +
             ": No such file or directory\n"},
        {"header not creatable", {"-i", fixture("static_ile.dcm"), "-o", dir.file("no/x.hdr")},
         "Could not create output header file.\nProgram exit.\n"},
    };
    for (const Case &c : cases) {
        auto r = run_tarvik(c.args);
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(file_exists(dir.file("x.hdr"))) << c.name;
    }
}

TEST(CommandLine, MissingDictionaryFailsTheRunButConverts) {
    // Without its tag dictionary the run still writes what it can, but a
    // conversion without the dictionary is not reported as a success.
    ScratchDir dir;
    // env sets VELMOR_DEF_PATH for this one run, pointing it at the scratch directory, where the
    // test has put no dictionary.
    auto r = run_program("/usr/bin/env",
                          {"VELMOR_DEF_PATH=" + dir.path(), TARVIK_PROGRAM, "-i",
                           fixture("static_ele.dcm"), "-o", dir.file("x.hdr")});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(testing::has_lines_in_order(
        r.err, {"Error while parsing DICOM Tag definition files.\n"}))
        << r.err;
    // The bad status must come from the dictionary alone, so no message about the image may
    // appear.
    EXPECT_FALSE(testing::has_image_message(r.err)) << r.err;
    EXPECT_TRUE(file_exists(dir.file("x.hdr")));
    EXPECT_TRUE(file_exists(dir.file("x.img")));
}

TEST(CommandLine, OutputsNeverOverwriteEachOtherOrTheInput) {
    ScratchDir dir;
    // The same study is stored under two names. With "-o study.hdr" the image name becomes
    // study.img and falls on the input; in.dcm serves the rows where the header name does.
    const std::string as_image = dir.file("study.img");
    const std::string as_dcm = dir.file("in.dcm");
    for (const std::string &copy : {as_image, as_dcm})
        ASSERT_TRUE(velmor_testing::write_file(copy, read_file(fixture("static_ile.dcm"))));
    // Read back once before the runs, as the reference that both copies are compared with after
    // each row.
    const std::string original = testing::read_file(as_dcm);
    // Paths such as "./in.dcm" differ from the input's as text but name the same file, so
    // comparing strings would not be enough to refuse them. The message still quotes each path as
    // it was given, and "./study" shows that the image name gets .img when the header has no
    // extension.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"header named like its image", {"-i", as_dcm, "-o", dir.file("x.img")},
         "Error: The header file " + dir.file("x.img") + " would also be the image file.\n"},
        {"header is the input", {"-i", as_dcm, "-o", as_dcm},
         "Error: The header file " + as_dcm + " is the input file " + as_dcm + ".\n"},
        {"header is the input by another path", {"-i", as_dcm, "-o", dir.file("./in.dcm")},
         "Error: The header file " + dir.file("./in.dcm") + " is the input file " + as_dcm +
             ".\n"},
        {"image is the input", {"-i", as_image, "-o", dir.file("study.hdr")},
         "Error: The image file " + as_image + " is the input file " + as_image + ".\n"},
        {"image is the input by another path", {"-i", as_image, "-o", dir.file("./study")},
         "Error: The image file " + dir.file("./study.img") + " is the input file " + as_image +
             ".\n"},
    };
    for (const Case &c : cases) {
        auto r = run_tarvik(c.args);
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        // The refusal must come before a file is opened for writing, since opening could already
        // empty the input. Both copies must be unchanged, and none of the other names a row could
        // have produced may exist.
        EXPECT_EQ(testing::read_file(as_dcm), original) << c.name;
        EXPECT_EQ(testing::read_file(as_image), original) << c.name;
        EXPECT_FALSE(file_exists(dir.file("x.img"))) << c.name;
        EXPECT_FALSE(file_exists(dir.file("study.hdr"))) << c.name;
        EXPECT_FALSE(file_exists(dir.file("in.img"))) << c.name;
    }
}

}  // namespace
}  // namespace tarvik
