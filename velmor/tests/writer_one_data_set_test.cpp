// A file of two ACR-NEMA messages back to back is written, in every syntax,
// as the first message alone: each tag once, one pixel data element, group
// lengths that count one copy (dcmdump, pydicom and dciodvfy check it). And
// the writer never writes one tag twice, whatever tree it is given.
#include "element_tree/tree.h"
#include "velmor_testing/dicom_bytes.h"
#include "writer_test_support.h"

using namespace writer_test;

namespace {

// What pydicom reads from a file with a meta header: every group length
// counts the bytes of its own group (read before any value is converted),
// then the first message's patient and pixels.
const char *const kFirstMessage =
    "import pydicom,struct,sys\n"
    "d=pydicom.dcmread(sys.argv[1])\n"
    "order='<' if d.is_little_endian else '>'\n"
    "groups={}\n"
    "for tag in list(d.keys()):\n"
    "    groups.setdefault(tag.group,[]).append(d.get_item(tag))\n"
    "for group,elements in groups.items():\n"
    "    lengths=[e for e in elements if e.tag.element==0]\n"
    "    if not lengths: continue\n"
    "    assert len(lengths)==1,group\n"
    "    value=struct.unpack(order+'I',lengths[0].value)[0]\n"
    "    last=max(elements,key=lambda e:e.value_tell)\n"
    "    assert value==last.value_tell+last.length-lengths[0].value_tell-4,(hex(group),value)\n"
    "assert str(d.PatientName)=='FIRST^ONE',d.PatientName\n"
    "assert struct.unpack(order+'4H',d.PixelData)==(100,101,102,103),d.PixelData\n";

struct TwoMessagesCase {
    int code;
    int meta;
};

void PrintTo(const TwoMessagesCase &c, std::ostream *os) { *os << "code " << c.code << " meta " << c.meta; }

class TwoMessages : public ::testing::TestWithParam<TwoMessagesCase> {};

TEST_P(TwoMessages, WrittenAsTheFirstAlone) {
    const TwoMessagesCase &c = GetParam();
    App app;
    ScratchDir scratch;
    const std::string input = scratch.file("two.ima");
    velmor_testing::DicomBytes file = velmor_testing::acr_nema_message("FIRST^ONE ", 100, true);
    file.append(velmor_testing::acr_nema_message("SECOND^TWO", 200, true));
    ASSERT_TRUE(write_file(input, file.bytes()));
    Object object;
    ASSERT_TRUE(object.import(app.get(), input));
    object.io()->dataset_ts_write = c.code;
    object.io()->meta_header = int16_t(c.meta);
    const std::string output = scratch.file("one.dcm");
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0);

    // The written bytes hold one message.
    const std::string bytes = read_file(output);
    EXPECT_EQ(bytes.find("SECOND"), std::string::npos);
    const size_t recognition = bytes.find("ACR-NEMA 2.0");
    ASSERT_NE(recognition, std::string::npos);
    EXPECT_EQ(bytes.find("ACR-NEMA 2.0", recognition + 1), std::string::npos);
    // dcmdump reads every output, also those without a meta header, and
    // warns of an element found twice.
    const RunResult dump = run_program("dcmdump", {output});
    const std::string text = dump.out + dump.err;
    EXPECT_EQ(dump.status, 0) << text;
    EXPECT_EQ(text.find("twice"), std::string::npos) << text;
    EXPECT_EQ(text.find("SECOND"), std::string::npos) << text;
    EXPECT_NE(text.find("[FIRST^ONE]"), std::string::npos) << text;
    EXPECT_NE(text.find("0064\\0065\\0066\\0067"), std::string::npos) << text;
    if (c.meta) {
        ASSERT_TRUE(write_file(scratch.file("check.py"), kFirstMessage));
        std::string report;
        EXPECT_EQ(run_python({scratch.file("check.py"), output}, &report), 0) << report;
        const RunResult verify = run_program("dciodvfy", {output});
        EXPECT_EQ((verify.out + verify.err).find("twice"), std::string::npos) << verify.out << verify.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, TwoMessages,
                         ::testing::Values(TwoMessagesCase{0, 1}, TwoMessagesCase{1, 1}, TwoMessagesCase{2, 1},
                                           TwoMessagesCase{0, 0}, TwoMessagesCase{1, 0}, TwoMessagesCase{2, 0}),
                         [](const ::testing::TestParamInfo<TwoMessagesCase> &info) {
                             return "code" + std::to_string(info.param.code) + (info.param.meta ? "_meta" : "_raw");
                         });

// A tree that holds one tag twice at one level (no reader makes one; a
// program could) is written with the later element only.
TEST(WriterOneDataSet, NeverWritesOneTagTwice) {
    App app;
    ScratchDir scratch;
    Object object;
    ASSERT_EQ(DO_openObject(object.io()), 0);
    auto add = [&object](uint16_t group, uint16_t element, const std::string &text) {
        ElementNode *node = velmor::new_node(group, element);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(velmor::set_value_copy(node, text.data(), uint32_t(text.size())));
        velmor::append_child(object.object()->root, node);
    };
    add(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7");
    add(0x0008, 0x0018, "2.25.1");
    add(0x0010, 0x0010, "EARLIER ");
    add(0x0010, 0x0020, "ID");
    add(0x0010, 0x0010, "LATER ");
    object.io()->dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    const std::string output = scratch.file("once.dcm");
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0);
    const std::string bytes = read_file(output);
    EXPECT_EQ(bytes.find("EARLIER"), std::string::npos);
    EXPECT_NE(bytes.find("LATER"), std::string::npos);
    EXPECT_NE(bytes.find("ID"), std::string::npos);
}

}  // namespace
