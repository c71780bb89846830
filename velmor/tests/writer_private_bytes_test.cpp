// A private value of defined length read in implicit VR is written back as
// it was read, even when its bytes start like an item: byte for byte in
// implicit VR, as UN with the same bytes in explicit VR (little or big
// endian), as DCMTK's dcmconv writes it; never as a sequence.
#include "velmor_testing/dicom_bytes.h"
#include "writer_test_support.h"

using namespace writer_test;
using velmor_testing::DicomBytes;

namespace {

// Private elements whose values parse wholly as items, and one that only
// starts like an item.
std::string private_bytes_file() {
    DicomBytes item;
    item.implicit_text(0x0029, 0x1001, "PV");
    DicomBytes items;
    items.item(uint32_t(item.size())).append(item);
    DicomBytes file = velmor_testing::meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN, true,
                                                  "1.2.840.10008.5.1.4.1.1.7", "2.25.77");
    file.implicit_text(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7");
    file.implicit_text(0x0008, 0x0018, "2.25.77");
    file.implicit_text(0x0029, 0x0010, "TEST");
    file.implicit_element(0x0029, 0x1010, items.bytes());
    file.implicit_element(0x0029, 0x1011, {0xFE, 0xFF, 0x00, 0xE0, 0x40, 0, 0, 0});
    return file.str();
}

// Prints, per private element, how the file holds it: its VR in explicit VR
// ("-" in implicit VR), its length and its bytes as stored.
const char *const kPrivateValues =
    "import pydicom,sys\n"
    "d=pydicom.dcmread(sys.argv[1])\n"
    "for tag in (0x00291010,0x00291011):\n"
    "    raw=d.get_item(tag)\n"
    "    print('%08X %s %d %s'%(tag,raw.VR or '-',raw.length,raw.value.hex()))\n";

struct SyntaxCase {
    int code;             // the data set's transfer-syntax code we write
    const char *dcmconv;  // the same syntax in dcmconv's words
};

void PrintTo(const SyntaxCase &c, std::ostream *os) { *os << c.dcmconv; }

class PrivateBytes : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(PrivateBytes, WrittenAsDcmconvWritesThem) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    const SyntaxCase &c = GetParam();
    App app;
    ScratchDir scratch;
    const std::string input = scratch.file("input.dcm");
    ASSERT_TRUE(write_file(input, private_bytes_file()));
    Object object;
    ASSERT_TRUE(object.import(app.get(), input));
    object.io()->dataset_ts_write = c.code;
    const std::string ours = scratch.file("ours.dcm");
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), ours.c_str()), 0);
    const std::string theirs = scratch.file("dcmconv.dcm");
    ASSERT_EQ(run_program("dcmconv", {c.dcmconv, input, theirs}).status, 0);

    ASSERT_TRUE(write_file(scratch.file("private.py"), kPrivateValues));
    std::string expected, actual;
    ASSERT_EQ(run_python({scratch.file("private.py"), theirs}, &expected), 0) << expected;
    ASSERT_EQ(run_python({scratch.file("private.py"), ours}, &actual), 0) << actual;
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.find(" SQ "), std::string::npos) << actual;
    if (c.code == TS_IMPLICIT_VR_LITTLE_ENDIAN) {
        // Implicit to implicit: the elements' bytes, header and value, as read.
        const std::string in = private_bytes_file();
        const std::string out = read_file(ours);
        const std::string elements = in.substr(in.find(std::string("\x29\x00\x10\x10", 4)));
        EXPECT_NE(out.find(elements), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, PrivateBytes,
                         ::testing::Values(SyntaxCase{TS_IMPLICIT_VR_LITTLE_ENDIAN, "+ti"},
                                           SyntaxCase{TS_EXPLICIT_VR_LITTLE_ENDIAN, "+te"},
                                           SyntaxCase{TS_EXPLICIT_VR_BIG_ENDIAN, "+tb"}),
                         [](const ::testing::TestParamInfo<SyntaxCase> &info) {
                             return std::string(info.param.dcmconv + 1);
                         });

}  // namespace
