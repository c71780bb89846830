// quenby's switches, its refusal to write over its own inputs, and the header
// printer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "convert.h"
#include "header_printer.h"
#include "quenby_fixture.h"
#include "velmor_testing/scoped_env.h"

using namespace quenby_test;
using velmor_testing::file_exists;
using velmor_testing::read_file;
using velmor_testing::ScratchDir;

namespace {

// Nearly all tests here run the quenby executable as a child process and judge it from outside, by
// its exit status, its standard error stream and the files it leaves. Those that need a study
// write the small one into a scratch folder made for that case alone, so no case depends on
// another. A written DICOM file is read back by pydicom and the conversion script, not by quenby's
// own code. The header printer test is the exception: it calls the library inside the test process
// and must set up and tear down the application data itself.
struct OptionCase {
    const char *name;
    std::vector<std::string> switches;
    int status;             // 0 or non-zero (1)
    // "" skips the check; it does not demand an empty stream.
    const char *err_part;   // part of the standard error stream, or ""
    // Without a meta header the file names no syntax, so the -mon case leaves this empty.
    const char *ts_uid;     // data set transfer syntax written, or ""
    // Like pixel_data, looked at only when the run is expected to succeed.
    bool meta_header;
    bool pixel_data;
};

// The transfer syntax, meta header and pixel data of a written file, as pydicom sees them.
std::string describe(const std::string &path) {
    // force=True is needed for the -mon file, which has no preamble and would otherwise be
    // rejected by pydicom. The answer is one line such as "1.2.840.10008.1.2 meta pixels", or "
    // nometa pixels" when no syntax is named. The status is not checked here: a failed read prints
    // no such line, and the caller's searches then fail.
    const auto run = velmor_testing::run_program(
        velmor_testing::python(),
        {"-c",
         "import sys, pydicom\n"
         "d = pydicom.dcmread(sys.argv[1], force=True)\n"
         "meta = 'meta' if getattr(d, 'preamble', None) is not None else 'nometa'\n"
         "print(d.file_meta.TransferSyntaxUID if 'TransferSyntaxUID' in d.file_meta else '', meta,\n"
         "      'pixels' if 'PixelData' in d else 'nopixels')\n",
         path});
    return run.out;
}

TEST(QuenbyOptions, WriteSettingsFromTheCommandLine) {
    // "-moex" passes because only the character after 'o' is looked at, while "-mie" fails because
    // its argument "ie" does not start with 'o'. "-doc" is a valid switch to the scanner and is
    // refused after the option loop, so it gives its own message and not the usage text.
    const OptionCase cases[] = {
        {"defaults -moe -doi", {}, 0, "", "1.2.840.10008.1.2", true, true},
        {"-dob", {"-dob"}, 0, "", "1.2.840.10008.1.2.2", true, true},
        {"-doe -moi", {"-doe", "-moi"}, 0, "", "1.2.840.10008.1.2.1", true, true},
        {"-moex works as -moe", {"-moex"}, 0, "", "1.2.840.10008.1.2", true, true},
        {"-mon", {"-mon"}, 0, "", "", false, true},
        {"-p", {"-p"}, 0, "Pixel data not written", "1.2.840.10008.1.2", true, false},
        {"-E is accepted", {"-Eanything"}, 0, "", "1.2.840.10008.1.2", true, true},
        {"-doc", {"-doc"}, 1, "No encapsulated format support was enabled at compile time.", "", false, false},
        {"-mox", {"-mox"}, 1, "Usage:", "", false, false},
        {"-dox", {"-dox"}, 1, "Usage:", "", false, false},
        {"-m without o", {"-mie"}, 1, "Usage:", "", false, false},
        {"-d without o", {"-di"}, 1, "Usage:", "", false, false},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("quenby");
        write_small_study(dir);
        std::vector<std::string> arguments = c.switches;
        arguments.push_back("-i" + dir.file("s.hdr"));
        arguments.push_back("-o" + dir.file("out.dcm"));
        // Shows warnings, which the -p case looks for.
        arguments.push_back("-v2");
        const auto run = run_quenby(arguments);
        // Only success against failure is compared; the exact non-zero status is free.
        EXPECT_EQ(run.status != 0, c.status != 0) << run.err;
        if (*c.err_part) {
            EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
        }
        if (c.status != 0) {
            // A refused command line must leave no output, so there is nothing for describe to
            // read.
            EXPECT_FALSE(file_exists(dir.file("out.dcm")));
            continue;
        }
        const std::string seen = describe(dir.file("out.dcm"));
        // The added space ends the match: "1.2.840.10008.1.2" alone would also be found in
        // "1.2.840.10008.1.2.1" and let a wrong syntax pass.
        EXPECT_NE(seen.find(std::string(c.ts_uid) + " "), std::string::npos) << seen;
        // The leading space keeps "meta" from matching inside "nometa"; the next check does the
        // same for "pixels" and "nopixels".
        EXPECT_NE(seen.find(c.meta_header ? " meta " : " nometa "), std::string::npos) << seen;
        EXPECT_NE(seen.find(c.pixel_data ? " pixels" : " nopixels"), std::string::npos) << seen;
        // A file without pixel data has no frames to compare, and one without a meta header does
        // not name its syntax, so both are left out.
        if (c.pixel_data && c.meta_header) {
            EXPECT_EQ(check_conversion(dir.file("out.dcm"), dir.file("s.hdr")), "");
        }
    }
}

// The examples of the README's quenby section, run as written on the small
// study: one whose comment promises a warning shows it, a "silent" one
// prints nothing.
TEST(QuenbyReadme, ExamplesDoWhatTheirCommentsSay) {
    const std::string readme = read_file(QUENBY_README);
    const size_t section = readme.find("## Interfile to DICOM: quenby");
    ASSERT_NE(section, std::string::npos);
    int examples = 0;
    // The text runs from the heading to the end of the README, so a quenby example in a later
    // section is run and counted too.
    for (const std::string &line : velmor_testing::lines_of(readme.substr(section))) {
        // An example is a line indented by exactly four spaces that starts with the program's
        // name.
        if (line.rfind("    quenby ", 0) != 0) continue;
        SCOPED_TRACE(line);
        const size_t hash = line.find('#');
        // Each example must carry a comment, since the comment decides what is checked below.
        ASSERT_NE(hash, std::string::npos);
        const std::string comment = line.substr(hash);
        ScratchDir dir("quenby");
        write_small_study(dir);
        std::vector<std::string> arguments;
        std::istringstream words(line.substr(0, hash));
        std::string word;
        // Dropped because run_quenby supplies the path of the built executable.
        words >> word;  // the program
        while (words >> word) {
            // Only these exact words are redirected into the scratch folder; other words go
            // through unchanged. Words are split at white space, so quoting in an example would
            // not be understood.
            if (word == "-istudy.h33") word = "-i" + dir.file("s.hdr");
            if (word == "-ostudy.dcm") word = "-o" + dir.file("out.dcm");
            arguments.push_back(word);
        }
        const auto run = run_quenby(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // A comment with neither "warning" nor "silent" asks only for a zero status.
        if (comment.find("warning") != std::string::npos) {
            EXPECT_NE(run.err, "");
        }
        if (comment.find("silent") != std::string::npos) {
            EXPECT_EQ(run.err, "");
        }
        ++examples;
    }
    // Guards against a loop that matched nothing and so passed; adding or removing a README
    // example means changing this number.
    EXPECT_EQ(examples, 3);
}

// -doc ends the run before the required names are looked at.
TEST(QuenbyOptions, EncapsulatedRefusedEvenWithoutNames) {
    const auto run = run_quenby({"-doc"});
    EXPECT_NE(run.status, 0);
    // The whole stream is compared, so neither a usage text nor a complaint about the missing
    // names may follow.
    EXPECT_EQ(run.err, "No encapsulated format support was enabled at compile time.\n");
}

// The output is never one of the run's inputs: not the header, not its image
// data, not the log, also when reached through a link. A log named like the
// output is refused before it is made.
TEST(QuenbyOutput, NeverWrittenOverItsInputs) {
    struct Case {
        const char *name;
        const char *output;  // in the scratch folder
        bool log;
        const char *named;   // what the reason names
        // The reason for the three cases that fail at storing; the log case replaces it because it
        // already fails at the command line.
        const char *text = "Error while storing DICOM object.\n";
    } cases[] = {
        {"the header", "s.hdr", false, "the Interfile header"},
        {"the image data", "s.img", false, "the image data file"},
        {"a link to the image data", "link.img", false, "the image data file"},
        {"the log", "run.log", true, "is the output file", "Error while parsing command line parameters.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("quenby");
        write_small_study(dir);
        ASSERT_EQ(::symlink(dir.file("s.img").c_str(), dir.file("link.img").c_str()), 0);
        // Taken before the run, so that a refusal that comes only after a file was emptied or
        // changed is caught below.
        const std::string header = read_file(dir.file("s.hdr")), data = read_file(dir.file("s.img"));
        std::vector<std::string> arguments = {"-i" + dir.file("s.hdr"), "-o" + dir.file(c.output)};
        // Here -l and -o name the same path, which does not exist yet.
        if (c.log) arguments.push_back("-l" + dir.file("run.log"));
        const auto run = run_quenby(arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // The output is named as it was given: for the link, by the link's name and not its
        // target's.
        EXPECT_NE(run.err.find(dir.file(c.output)), std::string::npos) << run.err;
        EXPECT_EQ(read_file(dir.file("s.hdr")), header);
        EXPECT_EQ(read_file(dir.file("s.img")), data);
    }
}

// The log is none of the files the run reads or writes: it is refused before
// it is made, with a line naming both files, and nothing is emptied.
TEST(QuenbyLog, NeverAFileOfTheRun) {
    const struct {
        const char *name;
        const char *log;       // in the scratch folder
        const char *refusal;   // after the log's name
    } cases[] = {
        {"the header", "s.hdr", ": is the input file s.hdr"},
        {"the image data", "s.img", ": is the image data file ./s.img"},
        {"a link to the image data", "link.img", ": is the image data file ./s.img"},
        {"the output", "old.dcm", ": is the output file old.dcm"},
        {"the output spelt another way", "./old.dcm", ": is the output file old.dcm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("quenby");
        write_small_study(dir);
        ASSERT_EQ(::symlink("s.img", dir.file("link.img").c_str()), 0);
        // The output must exist beforehand with known contents, or emptying it would not show.
        ASSERT_TRUE(velmor_testing::write_file(dir.file("old.dcm"), "old contents"));
        const std::string header = read_file(dir.file("s.hdr")), data = read_file(dir.file("s.img"));
        // Runs inside the scratch folder with relative names, so the messages hold no changing
        // path and can be compared whole.
        const auto run = run_quenby({"-is.hdr", "-oold.dcm", std::string("-l") + c.log}, dir.path());
        EXPECT_NE(run.status, 0);
        // For the link the second line reads "link.img: is the image data file ./s.img; the log is
        // not written over it".
        EXPECT_EQ(run.err, std::string("Error while parsing command line parameters.\n") + c.log + c.refusal +
                               "; the log is not written over it\n");
        EXPECT_EQ(read_file(dir.file("s.hdr")), header);
        EXPECT_EQ(read_file(dir.file("s.img")), data);
        EXPECT_EQ(read_file(dir.file("old.dcm")), "old contents");
    }
}

// A failed run leaves an existing output as it was and no new file.
TEST(QuenbyOutput, FailedRunKeepsTheOldOutput) {
    ScratchDir dir("quenby");
    write_small_study(dir);
    ASSERT_TRUE(velmor_testing::write_file(dir.file("old.dcm"), "old contents"));
    // Five bytes, where the header asks for 2 images of 3 x 2 samples of 2 bytes, 24 in all.
    ASSERT_TRUE(velmor_testing::write_file(dir.file("s.img"), "short"));
    const auto run = run_quenby({"-i" + dir.file("s.hdr"), "-o" + dir.file("old.dcm")});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Error while checking INTERFILE.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("holds 5 bytes"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("old.dcm")), "old contents");
    // The full listing also catches a temporary file left behind.
    EXPECT_EQ(velmor_testing::names_in(dir.path()), (std::vector<std::string>{"old.dcm", "s.hdr", "s.img"}));
}

// The header printer: keys with values, the selected branches only, energy
// window keys with their index.
TEST(QuenbyHeaderPrinter, PrintsTheSelectedBranches) {
    ScratchDir dir("quenby");
    // Three lines must not be printed: "flood corrected" has no value, "number of images/energy
    // window" belongs to the static branch of a tomographic study, and "start angle" to the
    // acquired branch of a reconstructed one.
    ASSERT_TRUE(velmor_testing::write_file(
        dir.file("h.hdr"),
        "!INTERFILE :=\n"
        "!GENERAL IMAGE DATA :=\n"
        "!type of data := Tomographic\n"
        "number of energy windows := 2\n"
        "energy window [1] := TC99M\n"
        "energy window lower level [1] := 126\n"
        "energy window [2] := SCATTER\n"
        "flood corrected := \n"
        "!STATIC STUDY (General) :=\n"
        "number of images/energy window := 9\n"
        "!SPECT STUDY (general) :=\n"
        "number of detector heads := 2\n"
        "!process status := Reconstructed\n"
        "!SPECT STUDY (acquired data) :=\n"
        "start angle := 180\n"
        "!SPECT STUDY (reconstructed data) :=\n"
        "!number of slices := 13\n"
        "Radius := 150\n"
        "!END OF INTERFILE :=\n"));
    IAppData iapp{};
    init_IAppData(&iapp, "quenby", "2.3", nullptr);
    // Set before the definitions are loaded; run_quenby does this for child processes, but here
    // the library runs in the test itself.
    velmor_testing::ScopedEnv def("VELMOR_DEF_PATH", velmor_testing::definition_dir());
    ASSERT_EQ(InitINTERFILEdef(&iapp), 0);
    InterfileNode *tree = nullptr;
    ASSERT_EQ(readinterfileheader(&iapp, &tree, dir.file("h.hdr").c_str()), 0);
    testing::internal::CaptureStdout();
    // The printer gets iapp and not the tree, so the header must have been read with this same
    // iapp first.
    quenby::printInterfileTree(&iapp);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Printed keys lose their "!" and the space before the index.
    EXPECT_EQ(printed,
              "type of data := Tomographic\n"
              "number of energy windows := 2\n"
              "energy window[1] := TC99M\n"
              "energy window lower level[1] := 126\n"
              "energy window[2] := SCATTER\n"
              "number of detector heads := 2\n"
              "process status := Reconstructed\n"
              "number of slices := 13\n"
              "Radius := 150\n");
    // Released in the reverse order of the set-up, once the printed text has been copied.
    doneinterfile(&tree);
    DoneINTERFILEdef(&iapp);
    done_IAppData(&iapp);
}

}  // namespace
