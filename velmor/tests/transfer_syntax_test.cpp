// The table of transfer syntaxes: its standard rows agree with an independent
// reader (pydicom's UID facts), its lookups find rows as the reader and the
// writer ask for them, and the committed default codec map is the one written
// from it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "transfer_syntax.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"

namespace {

using velmor::TransferSyntax;

// Copies the table into a vector through its pointer and row count, so the tests can use range
// loops. The strings inside the copied rows still belong to the table.
std::vector<TransferSyntax> rows() {
    std::size_t count = 0;
    const TransferSyntax *syntaxes = velmor::transfer_syntaxes(&count);
    return std::vector<TransferSyntax>(syntaxes, syntaxes + count);
}

// Gives the same text as Python's int() of a bool, so expected lines can be compared with the
// script's output byte for byte.
std::string flag(bool value) { return value ? "1" : "0"; }

TEST(TransferSyntaxTable, StandardRowsAgreeWithPydicom) {
    const std::string python = velmor_testing::python();
    if (python.empty()) GTEST_SKIP() << "Debian's python3 with pydicom is not installed";
    // After -c and the script, further arguments arrive in sys.argv[1:], so one Python run answers
    // for the whole list of UIDs.
    std::vector<std::string> arguments = {
        "-c",
        "import sys\n"
        "from pydicom.uid import UID\n"
        "for text in sys.argv[1:]:\n"
        "    uid = UID(text)\n"
        "    print(text, int(not uid.is_implicit_VR), int(uid.is_little_endian),\n"
        "          int(uid.is_encapsulated), int(uid.is_deflated))\n"};
    // Grows in step with the arguments, because the script prints one line per UID in the order
    // given. Explicit VR little endian, for instance, must give "1.2.840.10008.1.2.1 1 1 0 0".
    std::string expected;
    for (const TransferSyntax &row : rows()) {
        if (std::string(row.uid).rfind("1.2.840.10008.", 0) != 0) continue;  // ours or a plug-in's
        arguments.push_back(row.uid);
        expected += std::string(row.uid) + " " + flag(row.explicit_vr) + " " + flag(row.little_endian) +
                    " " + flag(row.encapsulated) + " " + flag(row.deflated) + "\n";
    }
    // Two arguments are the option and the script, so more than five means at least four standard
    // UIDs. Without this, an empty table would compare nothing with nothing and pass.
    ASSERT_GT(arguments.size(), 5u);
    const velmor_testing::RunResult run = velmor_testing::run_program(python, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

TEST(TransferSyntaxTable, EveryRowIsConsistent) {
    std::set<std::string> uids;
    for (const TransferSyntax &row : rows()) {
        SCOPED_TRACE(row.uid);
        // The second member of insert's result is false when the UID is already in the set, which
        // is how a duplicate row shows.
        EXPECT_TRUE(uids.insert(row.uid).second) << "listed twice";
        // Fatal, because the next line dereferences the result.
        ASSERT_NE(velmor::find_transfer_syntax(row.uid), nullptr);
        EXPECT_STREQ(velmor::find_transfer_syntax(row.uid)->name, row.name);
        // Only the native rows hold their pixel bytes plainly; encapsulated
        // rows are held with code 3; the deflated one inflated, natively coded.
        EXPECT_EQ(row.native, velmor::native_code_of_uid(row.uid) >= 0);
        // The code says how the data set is held, the native flag whether the UID itself stands
        // for plain bytes. The deflated row therefore has a native code here although
        // native_code_of_uid gives -1 for its UID.
        if (row.encapsulated) EXPECT_EQ(row.code, TS_ENCAPSULATED);
        else EXPECT_TRUE(velmor::is_native_code(row.code));
        EXPECT_FALSE(row.encapsulated && row.native);
        EXPECT_FALSE(row.encapsulated && row.deflated);
    }
}

TEST(TransferSyntaxTable, LookupsAsTheReaderAndWriterAskThem) {
    struct Case {
        int32_t code;
        const char *uid;
        bool explicit_vr, little_endian;
    } cases[] = {
        {TS_IMPLICIT_VR_LITTLE_ENDIAN, "1.2.840.10008.1.2", false, true},
        {TS_EXPLICIT_VR_LITTLE_ENDIAN, "1.2.840.10008.1.2.1", true, true},
        {TS_EXPLICIT_VR_BIG_ENDIAN, "1.2.840.10008.1.2.2", true, false},
    };
    // Each case goes round the lookups in both directions: code to row and UID, UID to code, and
    // the two VR and byte order flags back to the same code.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uid);
        ASSERT_NE(velmor::native_transfer_syntax(c.code), nullptr);
        EXPECT_STREQ(velmor::native_transfer_syntax(c.code)->uid, c.uid);
        EXPECT_STREQ(velmor::native_uid(c.code), c.uid);
        EXPECT_EQ(velmor::native_code_of_uid(c.uid), c.code);
        EXPECT_EQ(velmor::native_transfer_syntax(c.explicit_vr, c.little_endian)->code, c.code);
        EXPECT_EQ(velmor::is_big_endian_code(c.code), !c.little_endian);
    }
    EXPECT_EQ(velmor::native_transfer_syntax(false, false), nullptr);  // implicit VR big endian
    // The result for a code without a native UID is an empty string, not null; EXPECT_STREQ would
    // fail on null.
    EXPECT_STREQ(velmor::native_uid(TS_ENCAPSULATED), "");
    EXPECT_FALSE(velmor::is_native_code(TS_ENCAPSULATED));
    EXPECT_FALSE(velmor::is_native_code(-1));
    // The encapsulated code counts as a data set code though it is not a native one; 4 lies just
    // outside the accepted codes.
    EXPECT_TRUE(velmor::is_data_set_code(TS_ENCAPSULATED));
    EXPECT_FALSE(velmor::is_data_set_code(4));
    // Padding of a UID as files store it, and UIDs the table does not hold.
    ASSERT_NE(velmor::find_transfer_syntax(std::string("1.2.840.10008.1.2.1.99") + '\0'), nullptr);
    EXPECT_TRUE(velmor::find_transfer_syntax("1.2.840.10008.1.2.1.99 ")->deflated);
    // A well-formed UID that has no row gives null, just as an empty one does.
    EXPECT_EQ(velmor::find_transfer_syntax("1.2.840.10008.1.2.4.50"), nullptr);
    EXPECT_EQ(velmor::find_transfer_syntax(""), nullptr);
    EXPECT_EQ(velmor::native_code_of_uid("1.2.840.10008.1.2.1.99"), -1);
}

TEST(TransferSyntaxTable, PlugInSyntaxesAreRows) {
    struct Case {
        const char *uid, *codec, *library;
    } cases[] = {
        {"6.6.6.6.6.6.6.6.6.1", "gzip", "mirtle"},
        {"1.2.840.10008.1.2.4.70", "ljpeg1", "fenlow"},
        {"2.25.83399215744185303676644241312237196577", "png", "builtin"},
    };
    for (const Case &c : cases) {
        // These rows come from the same lookup as the standard ones; codec and library tell which
        // plug-in serves them.
        const TransferSyntax *row = velmor::find_transfer_syntax(c.uid);
        ASSERT_NE(row, nullptr) << c.uid;
        EXPECT_STREQ(row->codec, c.codec);
        EXPECT_STREQ(row->library, c.library);
        EXPECT_TRUE(row->encapsulated);
        EXPECT_TRUE(row->in_codec_map);
    }
}

TEST(TransferSyntaxTable, CommittedDefaultCodecMapIsTheOneWrittenFromTheTable) {
    const std::string map_path = velmor_testing::source_dir() + "/velmor/data/defcodec.map";
    const std::string committed = velmor_testing::read_file(map_path);
    ASSERT_FALSE(committed.empty()) << map_path;
    // The program takes no arguments and prints the map on standard output. The comparison below
    // is of the whole text, so row order, spacing and line ends count too.
    const velmor_testing::RunResult run = velmor_testing::run_program(VELMOR_WRITE_DEFAULT_CODEC_MAP, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(committed, run.out) << "regenerate it: " << VELMOR_WRITE_DEFAULT_CODEC_MAP << " > "
                                  << map_path;
}

}  // namespace
