// The listing of a small hand-made file with every field on, written out by
// hand from the listing rules, and the field switches as a table of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "velmor_testing/case_name.h"
#include "lorvat_fixture.h"

namespace {

using namespace lorvat_test;

// Runs the lorvat program on small DICOM files written into a scratch directory and compares its
// listing with lines written out by hand. The tests around golden_fixture share these expected
// lines, so a change to the fixture or to the layout has to be carried into them, and into the
// line counts of the switch table as well. Other tests build their own data sets with DicomBytes
// and wrap them with dicom_file where a meta header is wanted: hidden and deeply nested sequences,
// encapsulated pixel data and a bare data set. The exit status is checked before the text, so a
// failed run shows its error output first.
const std::vector<std::string> golden_lines = {
    "DICOM File Meta Information Header (ExplicitVRLittleEndian)",
    "DICOM Data Set (ExplicitVRLittleEndian)",
    std::string(256, '0'),
    "DICM   # MetaHeader Information",
    "",
    "0002  0000  UL            4  92                        # File Meta Information Group Length",
    "0002  0001  OB            2  00\\01                     # File Meta Information Version",
    "0002  0002  UI           26  1.2.840.10008.5.1.4.1.1.20     # Media Storage SOP Class UID",
    "0002  0003  UI            8  1.2.3.4                   # Media Storage SOP Instance UID",
    "0002  0010  UI           20  1.2.840.10008.1.2.1       # Transfer Syntax UID",
    "0008  0010  SH            2  RC                        # Recognition Code",
    "0008  0060  CS            2  NM                        # Modality",
    "0009  0010  LO            8  ACME 1.0                  # Private Creator",
    "0009  1001  UN            6  secret                    # Private Element",
    "0010  0010  PN            8  Doe^Jane                  # Patient's Name",
    "0028  0010  US            2  256                       # Rows",
    "0028  0011  US            2  256                       # Columns",
    "0028  0100  US            2  16                        # Bits Allocated",
    "0028  0106  US or SS      2  0                         # Smallest Image Pixel Value",
    "0028  1101  US\\US or SS\\US      6  256\\0\\16            # Red Palette Color Lookup Table "
    "Descriptor",
    "0054  0016  SQ           -1                            # Radiopharmaceutical Information "
    "Sequence",
    "  FFFE  E000               -1                          # Item",
    "    0018  1071  DS            4  1.5                   # Radiopharmaceutical Volume",
    "    0054  0300  SQ           24                        # Radionuclide Code Sequence",
    "      FFFE  E000               16                      # Item",
    "        0008  0100  SH            8  C-111A1           # Code Value",
    "7FE0  0010  OW        131072  Data in file golden.dcm, offset=0x1C4(452), "
    "length=0x20000(131072)    # Pixel Data",
};

// Runs to the end of the longer list, so a missing or an extra line is reported too, under its
// number counted from 1. The checks do not stop at the first difference, which shows whether one
// line or all that follow are off.
void expect_lines(const std::vector<std::string> &actual, const std::vector<std::string> &expected) {
    for (size_t i = 0; i < expected.size() || i < actual.size(); ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "<missing>",
                  i < expected.size() ? expected[i] : "<none>")
            << "line " << i + 1;
    }
}

// Several expected numbers depend on one another. The 256 zeros are the 128 preamble bytes in
// hexadecimal. The group length 92 is 14 + 34 + 16 + 28, the sizes of the four meta elements after
// it. The inner item's 16 bytes are an 8-byte element header and 8 bytes of value, and its
// sequence's 24 add the 8-byte item header. The 131072 bytes of pixels are 256 x 256 x 2. The file
// name is part of the expected pixel data line as well.
TEST(GoldenListing, EveryFieldOn) {
    ScratchDir dir;
    write_file(dir.file("golden.dcm"), golden_fixture());
    const RunResult run = run_lorvat(dir, {"-igolden.dcm"});
    ASSERT_EQ(run.status, 0) << run.err;
    expect_lines(lines_of(run.out), golden_lines);
}

// Here the options stand apart from their values, while EveryFieldOn joins them as "-igolden.dcm";
// both forms must give the same listing. With -o nothing may reach the standard output.
TEST(GoldenListing, ListingFileHoldsTheSameText) {
    ScratchDir dir;
    write_file(dir.file("golden.dcm"), golden_fixture());
    const RunResult run = run_lorvat(dir, {"-i", "golden.dcm", "-o", "golden.lst"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    expect_lines(lines_of(read_file(dir.file("golden.lst"))), golden_lines);

    // Written again over the old listing, leaving no temporary file behind.
    write_file(dir.file("golden.lst"), "old listing");
    ASSERT_EQ(run_lorvat(dir, {"-i", "golden.dcm", "-o", "golden.lst"}).status, 0);
    expect_lines(lines_of(read_file(dir.file("golden.lst"))), golden_lines);
    std::vector<std::string> names;
    // Names starting with a dot are left out of the check.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename());
    // directory_iterator returns entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"golden.dcm", "golden.lst"}));
}

// A preamble of zeros is listed as hexadecimal digits, one with readable text as that text alone,
// without the bytes that fill it up to 128.
TEST(GoldenListing, PreambleWithTextIsWrittenAsText) {
    ScratchDir dir;
    write_file(dir.file("golden.dcm"), golden_fixture("VELMOR TEST PREAMBLE"));
    const RunResult run = run_lorvat(dir, {"-igolden.dcm"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // Guards the indexing below: a shorter listing ends the test here instead of reading past the
    // vector.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "VELMOR TEST PREAMBLE");
    EXPECT_EQ(lines[3], "DICM   # MetaHeader Information");
}

// One row per switch set: the expected line of Rows (0028,0010), and whether
// the unknown private element and the retired one are listed. Words that name
// no field, or "-" with one letter, change nothing.
struct SwitchCase {
    // Passed as separate arguments after -f; an empty list leaves -f without words, and all fields
    // stay on.
    std::vector<std::string> words;
    // The complete line, trailing blanks included, as it is searched for between two line ends.
    std::string rows_line;
    // False only where "-un" is among the words; it decides between 27 and 25 expected lines.
    bool hidden_listed;
};

class FieldSwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(FieldSwitchTable, SwitchesColumnsOff) {
    const SwitchCase &c = GetParam();
    ScratchDir dir;
    write_file(dir.file("golden.dcm"), golden_fixture());
    std::vector<std::string> arguments = {"-igolden.dcm", "-f"};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    const RunResult run = run_lorvat(dir, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = run.out;
    // The line ends on both sides force a match of the whole line, so a column left over at either
    // end makes the search fail.
    EXPECT_NE(out.find("\n" + c.rows_line + "\n"), std::string::npos) << out;
    // "-un" drops exactly the retired (0008,0010) and the unknown (0009,1001);
    // "-de" the empty line after "DICM".
    bool description_off = false;
    for (const std::string &word : c.words) description_off = description_off || word == "-de";
    // The full listing has 27 lines: five up to the empty one, then 22 elements and items. "-un"
    // takes away two and "-de" one, so the case with six switches, "-de" among them but not "-un",
    // expects 26.
    const size_t expected_lines = (c.hidden_listed ? 27u : 25u) - (description_off ? 1u : 0u);
    EXPECT_EQ(lines_of(out).size(), expected_lines) << out;
}

// Switching the group off leaves its two separating blanks, while the element goes together with
// one pair of blanks; with both off the line therefore starts with two blanks. The other columns
// close up to the left and the # stays at offset 55. With all columns off, an element line at the
// top level is just two blanks.
INSTANTIATE_TEST_SUITE_P(
    Switches, FieldSwitchTable,
    ::testing::Values(
        SwitchCase{{}, "0028  0010  US            2  256                       # Rows", true},
        SwitchCase{{"-gc"}, "  0010  US            2  256                           # Rows", true},
        SwitchCase{{"-GC"}, "  0010  US            2  256                           # Rows", true},
        SwitchCase{{"-Gc"}, "  0010  US            2  256                           # Rows", true},
        SwitchCase{{"-ec"}, "0028  US            2  256                             # Rows", true},
        SwitchCase{{"-gc", "-ec"}, "  US            2  256                                 # Rows",
                   true},
        SwitchCase{{"-vr"}, "0028  0010      2  256                                 # Rows", true},
        SwitchCase{{"-vl"}, "0028  0010  US        256                              # Rows", true},
        SwitchCase{{"-vf"}, "0028  0010  US            2                            # Rows", true},
        SwitchCase{{"-de"}, "0028  0010  US            2  256  ", true},
        SwitchCase{{"-un"}, "0028  0010  US            2  256                       # Rows", false},
        SwitchCase{{"-gc", "-ec", "-vr", "-vl", "-vf", "-de"}, "  ", true},
        SwitchCase{{"-xx", "-g"}, "0028  0010  US            2  256                       # Rows",
                   true}),
    [](const ::testing::TestParamInfo<SwitchCase> &info) {
        // gtest needs a distinct name for each case, so the index is handed over with the words,
        // and the case without words gets a text of its own.
        std::string words;
        for (const std::string &word : info.param.words) words += word + " ";
        return velmor_testing::case_name(info.index, words.empty() ? "no words" : words);
    });

TEST(FieldSwitches, DescriptionOffDropsTheMetaHeaderNote) {
    ScratchDir dir;
    write_file(dir.file("golden.dcm"), golden_fixture());
    const RunResult run = run_lorvat(dir, {"-igolden.dcm", "-f", "-de"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "DICM");
    // Without a description the line is not filled up to the # column; it ends with the two blanks
    // that follow the value.
    EXPECT_EQ(lines[4], "0002  0000  UL            4  92  ");
    // Holds only as long as no value in the fixture contains a # itself.
    EXPECT_EQ(run.out.find('#'), std::string::npos);
}

TEST(FieldSwitches, HiddenSequenceStillListsItsItems) {
    // A private sequence the dictionary does not know: "-un" hides its line
    // but lists its items and their elements, indented by their depth.
    DicomBytes set;
    set.explicit_padded(0x0009, 0x0010, "LO", "ACME 1.0");
    const size_t sequence = set.begin_sequence(0x0009, 0x1010, false);
    const size_t item = set.begin_item(false);
    set.explicit_us(0x0028, 0x0010, {8});
    // The inner item is closed before the sequence around it, and each end call gets the mark and
    // the same false flag as its begin call.
    set.end_item(item, false);
    set.end_sequence(sequence, false);
    ScratchDir dir;
    write_file(dir.file("hidden.dcm"),
               dicom_file("", "1.2.840.10008.5.1.4.1.1.20", "1.2.3.4", "1.2.840.10008.1.2.1",
                          set.str()));
    const RunResult run = run_lorvat(dir, {"-ihidden.dcm", "-f", "-un"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("0009  1010"), std::string::npos) << run.out;
    // The item's length 10 is the 8-byte header of Rows and its 2-byte value. The two blanks
    // before the item and the four before Rows show that the hidden sequence still counts as a
    // level.
    EXPECT_NE(run.out.find("\n  FFFE  E000               10  "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n    0028  0010  US            2  8  "), std::string::npos)
        << run.out;
}

}  // namespace

namespace {

using namespace lorvat_test;

TEST(Listing, EncapsulatedPixelDataShowsOB) {
    DicomBytes set;
    set.explicit_us(0x0028, 0x0010, {2});
    set.explicit_us(0x0028, 0x0011, {2});
    set.explicit_us(0x0028, 0x0100, {8});
    // The fragments hold filler and no real JPEG data, and the run must succeed all the same:
    // listing the file must not depend on decoding its pixels.
    set.encapsulated_pixels({std::string(6, '\x11'), std::string(4, '\x22')});
    ScratchDir dir;
    write_file(dir.file("jpeg.dcm"), dicom_file("", "1.2.840.10008.5.1.4.1.1.7", "1.2.3",
                                                "1.2.840.10008.1.2.4.70", set.str()));
    const RunResult run = run_lorvat(dir, {"-ijpeg.dcm"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 2u);
    // The meta header is explicit little endian even when the data set is encapsulated, so the two
    // header lines name different syntaxes.
    EXPECT_EQ(lines[0], "DICOM File Meta Information Header (ExplicitVRLittleEndian)");
    EXPECT_EQ(lines[1], "DICOM Data Set (Encapsulated)");
    // Pixel data has the highest tag in this file, so its line is the last one.
    EXPECT_EQ(lines.back().rfind("7FE0  0010  OB      ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("Data in file jpeg.dcm, offset=0x"), std::string::npos);
}

TEST(Listing, DataSetWithoutMetaHeader) {
    // A bare data set, as ACR-NEMA-style writers leave it: no preamble and
    // no "DICM" line, the meta header's transfer syntax unknown.
    DicomBytes set;
    set.explicit_padded(0x0008, 0x0060, "CS", "NM");
    set.explicit_us(0x0028, 0x0010, {4});
    ScratchDir dir;
    write_file(dir.file("bare.dcm"), set.str());
    const RunResult run = run_lorvat(dir, {"-ibare.dcm"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // Two header lines and two elements: without a preamble the preamble line, the "DICM" line and
    // the empty line after it all disappear. The data set's syntax has to be recognised from its
    // bytes, as no meta header names it.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0], "DICOM File Meta Information Header (Unknown/Not present)");
    EXPECT_EQ(lines[1], "DICOM Data Set (ExplicitVRLittleEndian)");
    EXPECT_EQ(lines[2], "0008  0060  CS            2  NM                        # Modality");
    EXPECT_EQ(lines[3], "0028  0010  US            2  4                         # Rows");
}

// On Linux /dev/full can be opened, but writing to it fails for lack of space. The error therefore
// appears only when the listing is written out, and must still reach the exit status.
TEST(Listing, ListingThatCannotBeWrittenFails) {
    ScratchDir dir;
    write_file(dir.file("golden.dcm"), golden_fixture());
    const RunResult run = run_lorvat(dir, {"-igolden.dcm", "-o/dev/full"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("/dev/full: cannot write the listing"), std::string::npos) << run.err;
}

}  // namespace

namespace {

using namespace lorvat_test;

TEST(Listing, DeeplyNestedSequencesIndentByDepth) {
    // 30 sequences each holding one item: the innermost element sits at
    // sequence depth 30 and item depth 30, 120 blanks in.
    constexpr int levels = 30;
    DicomBytes set;
    std::vector<std::pair<size_t, size_t>> marks;
    for (int level = 0; level < levels; ++level) {
        // On even levels the sequence has an undefined length and the item a defined one, on odd
        // levels the other way round, so both forms are nested inside each other.
        const size_t sequence = set.begin_sequence(0x0054, 0x0016, level % 2 == 0);
        marks.emplace_back(sequence, set.begin_item(level % 2 == 1));
    }
    set.explicit_us(0x0028, 0x0010, {3});
    // Closes from the innermost level outwards, since a defined length has to cover everything
    // nested inside it. The parity tests must mirror those of the opening loop, or a level would
    // be closed in the wrong form.
    for (int level = levels - 1; level >= 0; --level) {
        set.end_item(marks[level].second, level % 2 == 1);
        set.end_sequence(marks[level].first, level % 2 == 0);
    }
    ScratchDir dir;
    write_file(dir.file("deep.dcm"), dicom_file("", "1.2.840.10008.5.1.4.1.1.20", "1.2.3",
                                                "1.2.840.10008.1.2.1", set.str()));
    const RunResult run = run_lorvat(dir, {"-ideep.dcm", "-f", "-de"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Four blanks per level, two for the sequence and two for the item, make 120 for 30 levels.
    EXPECT_NE(run.out.find("\n" + std::string(4 * levels, ' ') + "0028  0010  US            2  3  \n"),
              std::string::npos)
        << run.out;
    // The innermost item lies inside 30 sequences but only 29 items, which gives 60 + 58 = 118
    // blanks.
    EXPECT_NE(run.out.find("\n" + std::string(4 * levels - 2, ' ') + "FFFE  E000"),
              std::string::npos);
}

}  // namespace
