// The Interfile reader, check and translator through the C interface: key
// spellings, bad headers and what becomes of wide samples.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "velmor.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

using velmor_testing::ScratchDir;
using velmor_testing::write_file;

namespace {

// A static study of two 3 x 2 images of 16-bit big-endian samples.
const char *const kBaseHeader =
    "!INTERFILE :=\n"
    "!imaging modality := nucmed\n"
    "!GENERAL DATA :=\n"
    "!data offset in bytes := 0\n"
    "!name of data file := d.img\n"
    "patient name := DOE^JANE\n"
    "!GENERAL IMAGE DATA :=\n"
    "!type of data := Static\n"
    "!total number of images := 2\n"
    "imagedata byte order := BIGENDIAN\n"
    "!STATIC STUDY (General) :=\n"
    "number of images/energy window := 2\n"
    "!matrix size [1] := 3\n"
    "!matrix size [2] := 2\n"
    "!number format := unsigned integer\n"
    "!number of bytes per pixel := 2\n"
    "!END OF INTERFILE :=\n";

// Only the first occurrence of from is changed. A from that isn't in the text adds a test failure,
// so a case can't quietly run on an unchanged header when kBaseHeader is edited. It is EXPECT and
// not ASSERT because ASSERT returns without a value, which a function returning a string can't do.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// What the core made of a header: the status of each step and its reason.
struct Outcome {
    // A step that isn't reached keeps -1. As convert() goes on only after a 0, compile == 0 means
    // that all three steps passed, and a refusal at any step leaves compile non-zero.
    int16_t read = -1, check = -1, compile = -1;
    std::string error;
    uint16_t rows = 0, columns = 0, bits = 0, representation = 0;
    std::string frames;
};

// The value is copied in the byte order of the host. An absent element and one shorter than 2
// bytes both give 0, so a test that expects 0 can't tell them from a stored 0.
uint16_t us_value(DicomObject *object, uint16_t group, uint16_t element) {
    DicomElement e{};
    e.group = group;
    e.element = element;
    if (DO_searchForElement(object, &e) != 0) return 0;
    uint16_t value = 0;
    if (e.length >= 2) std::memcpy(&value, e.value, 2);
    D_Free(&e);
    return value;
}

// The length bounds the text, so no NUL terminator is relied on. An absent element gives
// "(absent)", which keeps it apart from one with an empty value.
std::string text_value(DicomObject *object, uint16_t group, uint16_t element) {
    DicomElement e{};
    e.group = group;
    e.element = element;
    if (DO_searchForElement(object, &e) != 0) return "(absent)";
    std::string text(static_cast<const char *>(e.value), e.length);
    D_Free(&e);
    return text;
}

// Runs the steps in the order they depend on each other: the definitions are set up first, then
// the header is read into a tree, the tree is checked, and QUENBY_compile fills a fresh object
// from it. Failures are recorded in the outcome instead of ending the test, so good and bad
// headers share this path and everything set up here is released on each of them.
Outcome convert(const std::string &header_path) {
    Outcome outcome;
    AppData app{};
    init_AppData(&app, "test", "2.3", nullptr);
    InitTagDef(&app, 0);
    IAppData iapp{};
    init_IAppData(&iapp, "test", "2.3", nullptr);
    EXPECT_EQ(InitINTERFILEdef(&iapp), 0);
    InterfileNode *tree = nullptr;
    outcome.read = readinterfileheader(&iapp, &tree, header_path.c_str());
    if (outcome.read == 0) outcome.check = checkinterfileheader(tree);
    // After a failed read check is still -1, so this one condition also keeps an unread tree away
    // from the compile step.
    if (outcome.check == 0) {
        IOObject io;
        init_IOObject(&io);
        DO_openObject(&io);
        outcome.compile = QUENBY_compile(&app, io.object, tree);
        // The elements are looked up only in an object that compiled. After a refusal rows,
        // columns, bits and representation stay 0 and frames stays empty.
        if (outcome.compile == 0) {
            outcome.rows = us_value(io.object, 0x0028, 0x0010);
            outcome.columns = us_value(io.object, 0x0028, 0x0011);
            outcome.bits = us_value(io.object, 0x0028, 0x0100);
            outcome.representation = us_value(io.object, 0x0028, 0x0103);
            outcome.frames = text_value(io.object, 0x0028, 0x0008);
        }
        DO_closeObject(&io);
    }
    // The reason is copied into the outcome while iapp is still set up; the calls below take down
    // the tree and then iapp itself.
    outcome.error = interfile_error(&iapp);
    doneinterfile(&tree);
    // The reader also leaves the tree in iapp.tree. Freeing it through the local pointer has to
    // clear that second pointer too, or iapp would go on pointing at freed nodes. This is checked
    // after failed reads as well.
    EXPECT_EQ(iapp.tree, nullptr);
    DoneINTERFILEdef(&iapp);
    done_IAppData(&iapp);
    DoneTagDef(&app);
    done_AppData(&app);
    return outcome;
}

// A header and 24 bytes of image data in a scratch folder.
Outcome convert_text(const std::string &header, const std::string &data = std::string(24, '\1')) {
    // The default data fits the base header exactly: 2 images of 3 x 2 samples of 2 bytes are 24
    // bytes. A case that changes the matrix, the image count, the offset or the sample size
    // changes how many bytes are needed. The files are named h.hdr and d.img because the base
    // header names d.img and the bad header cases look for h.hdr in the reason.
    ScratchDir dir("interfile");
    EXPECT_TRUE(write_file(dir.file("h.hdr"), header));
    EXPECT_TRUE(write_file(dir.file("d.img"), data));
    return convert(dir.file("h.hdr"));
}

// One edit of kBaseHeader: from must occur in it word for word, blanks and bang included, and to
// takes its place.
struct SpellingCase {
    const char *name;
    const char *from;
    const char *to;
};

// Every spelling below reads as the base header does.
TEST(InterfileSpelling, KeysAndValuesIgnoreCaseBlanksAndBang) {
    // Each edit must leave a study of 2 rows, 3 columns and 2 frames, since the loop below expects
    // the same numbers for all cases. For example "+3.000000e+00" must still give 3 columns, and
    // with the total removed the 2 frames come from "number of images/energy window := 2".
    const SpellingCase cases[] = {
        {"no blanks", "!matrix size [1] := 3", "matrix size[1]:=3"},
        {"upper case, runs of blanks", "!matrix size [2] := 2", "  !MATRIX   SIZE  [ 2 ]   :=   2  "},
        {"tab before the value", "!number format := unsigned integer", "!number format :=\tUNSIGNED Integer"},
        {"no bang", "!type of data := Static", "type of data := static"},
        {"comment lines", "!GENERAL DATA :=", ";\n  ; a comment := not a key\n!GENERAL DATA :="},
        {"a semicolon inside a value", "patient name := DOE^JANE", "patient name := DOE;JANE"},
        {"a line without :=", "!GENERAL DATA :=", "this line has no assignment\n!GENERAL DATA :="},
        {"a message after END", "!END OF INTERFILE :=", "!END OF INTERFILE := written by tarvik"},
        {"unknown keys", "!GENERAL DATA :=", "NUD/activity := 0\n!GENERAL DATA :="},
        {"no total: the sections count", "!total number of images := 2\n", ""},
        {"data starting block", "!data offset in bytes := 0\n", "!data starting block := 0\n"},
        {"default byte order", "imagedata byte order := BIGENDIAN\n", ""},
        {"little endian", "imagedata byte order := BIGENDIAN", "imagedata byte order := littleendian"},
        {"whole numbers written as reals", "!matrix size [1] := 3", "!matrix size [1] := +3.000000e+00"},
    };
    for (const SpellingCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = convert_text(replaced(kBaseHeader, c.from, c.to));
        // The reason is printed on failure. ASSERT leaves the whole test here, so the cases after
        // a failing one don't run.
        ASSERT_EQ(outcome.compile, 0) << outcome.error;
        // Matrix size [1] is the number of columns and [2] the number of rows. The base header
        // uses 3 and 2, so swapping them would show.
        EXPECT_EQ(outcome.rows, 2);
        EXPECT_EQ(outcome.columns, 3);
        EXPECT_EQ(outcome.frames, "2");
    }
    // Line ends of CR LF, as medcon writes them.
    std::string crlf;
    // Each line feed becomes CR LF and other characters are copied. Both arms are made strings
    // because the conditional needs one common type.
    for (char ch : std::string(kBaseHeader)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(convert_text(crlf).compile, 0);
}

// The replacement is a std::string and not a C string because one case carries a NUL byte, where a
// C string would end.
struct BadCase {
    const char *name;
    const char *from;
    std::string to;
    const char *reason;  // part of the reason given
};

TEST(InterfileBadHeader, RefusedWithAReasonNamingTheKey) {
    // Each edit breaks one thing and leaves the rest of the header valid, so the reason can only
    // be about that. In the mixed cases the new line is added before the end while the first one
    // stays, so the header states both 3 and 4 columns. With offset 1 the short file case needs 1
    // + 24 = 25 bytes of a file of 24. The NUL case gives its length, 24, because the literal
    // would otherwise be cut after DOE.
    const BadCase cases[] = {
        {"negative matrix size", "!matrix size [1] := 3", "!matrix size [1] := -3", "\"matrix size [1]\" \"-3\" is negative"},
        {"fractional matrix size", "!matrix size [2] := 2", "!matrix size [2] := 2.5", "\"matrix size [2]\" \"2.5\" is not a whole number"},
        {"non-numeric matrix size", "!matrix size [1] := 3", "!matrix size [1] := three", "\"matrix size [1]\" \"three\" is not a number"},
        {"matrix size out of range", "!matrix size [1] := 3", "!matrix size [1] := 65536", "is out of range"},
        {"matrix size 0", "!matrix size [1] := 3", "!matrix size [1] := 0", "\"matrix size [1]\" is 0"},
        {"missing matrix size", "!matrix size [2] := 2\n", "", "\"matrix size [2]\" is missing"},
        {"mixed matrix sizes", "!END OF INTERFILE", "!matrix size [1] := 4\n!END OF INTERFILE", "mixed image layouts"},
        {"images out of range", "!total number of images := 2", "!total number of images := 65536", "\"total number of images\""},
        {"no images", "!total number of images := 2", "!total number of images := 0", "\"total number of images\" is 0"},
        {"negative offset", "!data offset in bytes := 0", "!data offset in bytes := -2", "\"data offset in bytes\" \"-2\" is negative"},
        {"bytes per pixel 3", "!number of bytes per pixel := 2", "!number of bytes per pixel := 3", "\"number of bytes per pixel\" 3 does not go"},
        {"float of 2 bytes", "!number format := unsigned integer", "!number format := float", "does not go with \"number format\""},
        {"missing bytes per pixel", "!number of bytes per pixel := 2\n", "", "\"number of bytes per pixel\" is missing"},
        {"unknown number format", "!number format := unsigned integer", "!number format := ASCII", "\"number format\" has the unknown value"},
        {"missing number format", "!number format := unsigned integer\n", "", "\"number format\" is missing"},
        {"unknown byte order", "imagedata byte order := BIGENDIAN", "imagedata byte order := PDP", "\"imagedata byte order\""},
        {"mixed byte orders", "!END OF INTERFILE", "imagedata byte order := LITTLEENDIAN\n!END OF INTERFILE", "mixed image layouts"},
        {"no data file named", "!name of data file := d.img\n", "", "\"name of data file\" is missing"},
        {"missing data file", "!name of data file := d.img", "!name of data file := gone.img", "\"gone.img\""},
        {"short data file", "!data offset in bytes := 0", "!data offset in bytes := 1", "holds 24 bytes, fewer than the 25"},
        {"curve data", "!type of data := Static", "!type of data := Curve", "not Curve or ROI"},
        {"roi data", "!type of data := Static", "!type of data := ROI", "not Curve or ROI"},
        {"unknown study type", "!type of data := Static", "!type of data := Planar", "\"type of data\""},
        {"first key not INTERFILE", "!INTERFILE :=\n", "", "no Interfile header"},
        {"no END", "!END OF INTERFILE :=\n", "", "without \"END OF INTERFILE\""},
        {"NUL byte", "patient name := DOE^JANE", std::string("patient name := DOE\0JANE", 24), "NUL byte"},
        {"index 0", "!GENERAL DATA :=", "energy window [0] := TC\n!GENERAL DATA :=", "index of \"energy window [0]\""},
        {"index beyond 16 bits", "!GENERAL DATA :=", "energy window [99999999999] := TC\n!GENERAL DATA :=", "out of range"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = convert_text(replaced(kBaseHeader, c.from, c.to));
        // Any of the three steps may be the one that refuses, as compile keeps its -1 when an
        // earlier step fails. The cases fix the reason, not the step that gives it.
        EXPECT_NE(outcome.compile, 0);
        EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << outcome.error;
        // The reason must name the header file as well as the key, so that a user who converts
        // several files can tell which one was refused.
        EXPECT_NE(outcome.error.find("h.hdr"), std::string::npos) << outcome.error;
    }
}

// Unlike the bad headers above, these must already fail in the read, and the reason must name the
// file. absent.hdr is never created and folder.hdr is a directory. The binary text is split after
// its first byte because the E that follows would be taken as another hex digit, and its length of
// 8 keeps the two zero bytes at the end.
TEST(InterfileBadHeader, NoHeaderAtAll) {
    ScratchDir dir("interfile");
    ASSERT_TRUE(write_file(dir.file("empty.hdr"), ""));
    ASSERT_TRUE(write_file(dir.file("binary.hdr"), std::string("\x7f" "ELF\1\1\0\0", 8)));
    ::mkdir(dir.file("folder.hdr").c_str(), 0755);
    for (const char *name : {"empty.hdr", "binary.hdr", "folder.hdr", "absent.hdr"}) {
        SCOPED_TRACE(name);
        const Outcome outcome = convert(dir.file(name));
        EXPECT_NE(outcome.read, 0);
        EXPECT_NE(outcome.error.find(name), std::string::npos) << outcome.error;
    }
    // The header must end within 1 MiB.
    std::string long_header = replaced(kBaseHeader, "!END OF INTERFILE :=\n", "");
    while (long_header.size() < (1u << 20) + 10) long_header += "comment := padding padding padding\n";
    // The padding brings the text to at least 10 bytes past 1 MiB before the END line is added, so
    // the whole END line lies beyond the limit. The padded header has no other fault, which leaves
    // its length as the cause of the refusal.
    ASSERT_TRUE(write_file(dir.file("long.hdr"), long_header + "!END OF INTERFILE :=\n"));
    const Outcome outcome = convert(dir.file("long.hdr"));
    EXPECT_NE(outcome.read, 0);
    EXPECT_NE(outcome.error.find("within the first 1 MiB"), std::string::npos) << outcome.error;
}

// The data file is looked for in the header's folder and never outside it.
TEST(InterfileDataFile, NamesResolveInTheHeadersFolderOnly) {
    // written goes into the header as it stands, and found tells whether the conversion must
    // succeed. Names with a foreign folder or a drive letter are found by their last part:
    // "C:\data\d.img" ends in d.img, which lies beside the header. "elsewhere/e.img" isn't found,
    // because e.img lies only in the subfolder sub and subfolders aren't searched for a last part.
    struct Case {
        const char *name;
        const char *written;
        bool found;
    } cases[] = {
        {"as written", "d.img", true},
        {"a subfolder, with a backslash", "sub\\e.img", true},
        {"an absolute name elsewhere", "/somewhere/else/d.img", true},
        {"a drive letter", "C:\\data\\d.img", true},
        {"a parent folder holding it", "../outside/d.img", true},
        {"only outside", "../outside/only.img", false},
        {"only in a subfolder, named by its last part", "elsewhere/e.img", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("interfile");
        ::mkdir(dir.file("in").c_str(), 0755);
        ::mkdir(dir.file("in/sub").c_str(), 0755);
        ::mkdir(dir.file("outside").c_str(), 0755);
        // All files get the same bytes, so a success tells that a name was resolved but not which
        // d.img was read. The case of only.img, which exists in the outside folder alone, is the
        // one that shows the parent folder isn't used.
        const std::string data(24, '\2');
        ASSERT_TRUE(write_file(dir.file("in/d.img"), data));
        ASSERT_TRUE(write_file(dir.file("in/sub/e.img"), data));
        ASSERT_TRUE(write_file(dir.file("outside/d.img"), data));
        ASSERT_TRUE(write_file(dir.file("outside/only.img"), data));
        ASSERT_TRUE(write_file(dir.file("in/h.hdr"),
                               replaced(kBaseHeader, "name of data file := d.img",
                                        std::string("name of data file := ") + c.written)));
        const Outcome outcome = convert(dir.file("in/h.hdr"));
        EXPECT_EQ(outcome.compile == 0, c.found) << outcome.error;
        if (!c.found) {
            // The reason must quote the name with its folders as the header has it, not just the
            // last part that was looked for.
            EXPECT_NE(outcome.error.find(c.written), std::string::npos) << outcome.error;
        }
    }
}

// Writes the low width bytes of each word, highest first, whatever the byte order of the host:
// 65535 with width 4 becomes 00 00 FF FF. The width must not exceed 4, or the shift would reach
// the 32 bits of the word.
std::string big_endian_words(const std::vector<uint32_t> &words, int width) {
    std::string bytes;
    for (uint32_t word : words)
        for (int i = width - 1; i >= 0; --i) bytes += char((word >> (8 * i)) & 0xFF);
    return bytes;
}

// Gives the bit pattern and not the converted number, so that floats can stand in the same list as
// integers: -3 gives 0xC0400000 in IEEE 754 form, where a cast would not. Copying the bytes avoids
// reading a float through a pointer to another type, which is undefined.
uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// 4-byte and float samples become 16-bit ones only when no value changes.
TEST(InterfileWideSamples, WholeNumbersWithin16BitsOnly) {
    // The samples decide the representation, not the number format: signed input without a
    // negative value gives 0 and may reach 65535, while one negative value gives 1 and limits the
    // range to -32768 to 32767. So -1 together with 40000 is refused, although each would fit one
    // of the two ranges alone. The representation of a refused case isn't looked at.
    struct Case {
        const char *name;
        const char *format;
        std::vector<uint32_t> samples;  // 12, written big endian
        bool converts;
        uint16_t representation;
    } cases[] = {
        {"unsigned 32-bit", "unsigned integer", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 65535}, true, 0},
        {"signed 32-bit with a negative", "signed integer", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, uint32_t(-32768)}, true, 1},
        {"signed 32-bit all positive", "signed integer", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 65535}, true, 0},
        {"beyond 16 bits", "unsigned integer", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 65536}, false, 0},
        {"negative and large", "signed integer", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, uint32_t(-1), 40000}, false, 0},
        {"whole floats", "float",
         {float_bits(0), float_bits(-3), float_bits(2), float_bits(3), float_bits(4), float_bits(5), float_bits(6),
          float_bits(7), float_bits(8), float_bits(9), float_bits(10), float_bits(32767)}, true, 1},
        {"a fraction", "float",
         {float_bits(0), float_bits(1.5f), float_bits(2), float_bits(3), float_bits(4), float_bits(5), float_bits(6),
          float_bits(7), float_bits(8), float_bits(9), float_bits(10), float_bits(11)}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string header = replaced(kBaseHeader, "!number of bytes per pixel := 2", "!number of bytes per pixel := 4");
        header = replaced(header, "!number format := unsigned integer", std::string("!number format := ") + c.format);
        // The 12 samples take 48 bytes, which is what two 3 x 2 images of 4-byte samples need.
        // They are written twice, so the second 48 bytes lie past the data the header declares.
        const Outcome outcome = convert_text(header, big_endian_words(c.samples, 4) + big_endian_words(c.samples, 4));
        EXPECT_EQ(outcome.compile == 0, c.converts) << outcome.error;
        if (c.converts) {
            // The samples came in with 32 bits, so 16 here shows that they were narrowed and not
            // just passed on.
            EXPECT_EQ(outcome.bits, 16);
            EXPECT_EQ(outcome.representation, c.representation);
        } else {
            EXPECT_NE(outcome.error.find("within 16 bits"), std::string::npos) << outcome.error;
        }
    }
}

// Each energy window is an item of the Energy Window Information Sequence;
// one of a window numbered past 32767 still gets its energy range.
TEST(InterfileEnergyWindows, RangeOfAWindowPastItem32767) {
    // The counts have to agree: 40000 windows of 1 image each make the total of 40000. That is
    // past 32767, the largest signed 16-bit number, but within 65535, above which an image count
    // is refused.
    std::string header = replaced(kBaseHeader, "!total number of images := 2", "!total number of images := 40000");
    // The replaced text has no line end, and neither has the last new line, so the line end of the
    // base header closes it. Only window 40000 gets a lower level.
    header = replaced(header, "number of images/energy window := 2",
                      "number of energy windows := 40000\n"
                      "energy window lower level [40000] := 100\n"
                      "number of images/energy window := 1");
    // Images of one sample of one byte keep the data at 40000 bytes, one for each image.
    header = replaced(header, "!matrix size [1] := 3", "!matrix size [1] := 1");
    header = replaced(header, "!matrix size [2] := 2", "!matrix size [2] := 1");
    header = replaced(header, "!number of bytes per pixel := 2", "!number of bytes per pixel := 1");
    const Outcome outcome = convert_text(header, std::string(40000, '\1'));
    EXPECT_EQ(outcome.compile, 0) << outcome.error;
    EXPECT_EQ(outcome.frames, "40000");
}

// The tree keeps every line in file order; a selecting line's branches
// follow it, and indexed keys carry their index.
TEST(InterfileTree, LinesInFileOrderWithBranchesAndIndexes) {
    ScratchDir dir("interfile");
    std::string header = replaced(kBaseHeader, "!STATIC STUDY (General) :=",
                                  "energy window [2] := SCATTER\n!STATIC STUDY (General) :=");
    ASSERT_TRUE(write_file(dir.file("h.hdr"), header));
    IAppData iapp{};
    init_IAppData(&iapp, "test", "2.3", nullptr);
    ASSERT_EQ(InitINTERFILEdef(&iapp), 0);
    InterfileNode *tree = nullptr;
    ASSERT_EQ(readinterfileheader(&iapp, &tree, dir.file("h.hdr").c_str()), 0);
    EXPECT_EQ(iapp.tree, tree);
    std::vector<std::string> keys;
    // These point into the tree, so they must not be used after doneinterfile() below has freed
    // it.
    const InterfileNode *select = nullptr, *indexed = nullptr;
    // The walk takes a line, then all below it, then the next line. The sibling is pushed before
    // the child because the last one pushed is taken first; swapping the two would break the file
    // order that the expected list relies on. Null pointers are pushed too and skipped when taken.
    // It starts below the root, which is not a line of the header.
    std::vector<const InterfileNode *> stack{tree->child};
    while (!stack.empty()) {
        const InterfileNode *node = stack.back();
        stack.pop_back();
        if (!node) continue;
        stack.push_back(node->next);
        if (node->kind == INTERFILE_NODE_KEY || node->kind == INTERFILE_NODE_SELECT) keys.push_back(node->key_text);
        // The last selecting node and the last node with an index are the ones kept. The matrix
        // size lines come after the energy window line, so they must have index 0 for the checks
        // below to hold: their [1] and [2] belong to the key text, while the [2] of the energy
        // window is taken out of it.
        if (node->kind == INTERFILE_NODE_SELECT) select = node;
        if (node->index) indexed = node;
        stack.push_back(node->child);
    }
    const std::vector<std::string> expected = {
        "INTERFILE", "imaging modality", "GENERAL DATA", "data offset in bytes", "name of data file",
        "patient name", "GENERAL IMAGE DATA", "type of data", "total number of images",
        "imagedata byte order", "energy window", "STATIC STUDY (General)", "number of images/energy window",
        "matrix size [1]", "matrix size [2]", "number format", "number of bytes per pixel", "END OF INTERFILE"};
    EXPECT_EQ(keys, expected);
    ASSERT_NE(select, nullptr);
    ASSERT_NE(select->child, nullptr);
    EXPECT_EQ(select->child->kind, INTERFILE_NODE_BRANCH);
    EXPECT_STREQ(select->child->value, "Static");
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->index, 2u);
    // Index 2 hangs a chain of two array nodes on the line, linked through the same array field
    // that starts the chain.
    int chain = 0;
    for (const InterfileNode *array = indexed->array; array; array = array->array) {
        EXPECT_EQ(array->kind, INTERFILE_NODE_ARRAY);
        ++chain;
    }
    EXPECT_EQ(chain, 2);
    EXPECT_STREQ(getinterkey(&iapp, indexed->key), "energy window");
    // Key 0 stands for no key, so it has no name to return.
    EXPECT_EQ(getinterkey(&iapp, 0), nullptr);
    doneinterfile(&tree);
    // Freeing clears both the caller's pointer and the one kept in iapp, and it comes before the
    // definitions are released.
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(iapp.tree, nullptr);
    DoneINTERFILEdef(&iapp);
    done_IAppData(&iapp);
}

}  // namespace
