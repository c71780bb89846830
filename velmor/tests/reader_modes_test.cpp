// The reader on tiny hand-built files: every way a file can start, every
// uncompressed encoding, big-endian swapping, odd lengths, sequences, the
// pixel data descriptor, and the IOObject fields an import fills.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "element_tree/tree.h"
#include "velmor.h"
#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"

using velmor_testing::DicomBytes;
using velmor_testing::le16;
using velmor_testing::le32;
using velmor_testing::meta_header;
using velmor_testing::ScratchFile;

namespace {

// Common ground for the tests below: a fresh AppData with tag definitions and a fresh IOObject for
// each test. A test writes bytes with DicomBytes, passes them to import and then looks into the
// tree through top, value_of and text_of.
class ReaderModes : public testing::Test {
protected:
    void SetUp() override {
        init_AppData(&app_, "reader_test", "1", nullptr);
        InitTagDef(&app_, 0);
        init_IOObject(&io_);
    }
    void TearDown() override {
        // The object is closed while the AppData and its tag definitions still exist. Some tests
        // open no object or close it themselves, so DO_closeObject has to accept an IOObject that
        // holds none.
        DO_closeObject(&io_);
        DoneTagDef(&app_);
        done_AppData(&app_);
    }
    int16_t import(const DicomBytes &bytes, const char *name = "file.dcm") {
        // The scratch file is a local object, so tests look at the tree and the descriptor after
        // this call and do not reopen the path. The return value is the reader's own code, 0 for
        // success.
        ScratchFile file(name, bytes.bytes());
        return DO_importObjectFromFile(&app_, file.path().c_str(), &io_);
    }
    const ElementNode *top(uint16_t group, uint16_t element) const {
        // This needs an open object, so tests assert that the import succeeded before calling it.
        // It looks among the direct children of the root and does not enter items.
        return velmor::find_child(io_.object->root, group, element);
    }
    std::vector<uint8_t> value_of(const ElementNode *node) const {
        // A missing node and an empty value both give an empty vector. Where the difference
        // matters, a test checks the node itself.
        if (!node || !node->value) return {};
        const auto *bytes = static_cast<const uint8_t *>(node->value);
        return std::vector<uint8_t>(bytes, bytes + node->length);
    }
    std::string text_of(uint16_t group, uint16_t element) const {
        const ElementNode *node = top(group, element);
        return node && node->value ? std::string(static_cast<const char *>(node->value), node->length) : "<none>";
    }

    AppData app_{};
    IOObject io_{};
};

// The same small data set in every uncompressed way of writing a file.
struct ModeCase {
    const char *name;
    int kind; // 0 preamble + meta, 1 "DICM" without preamble, 2 raw data set
    bool explicit_vr;
    bool little_endian;
    // The expected codes are 0 for implicit little endian, 1 for explicit little endian and 2 for
    // big endian. A meta code of -1 means that the file has no meta header.
    int32_t meta_ts, dataset_ts;
    const char *ts_uid;
};

DicomBytes data_set(bool explicit_vr, bool little) {
    // The flag sets the order in which tags and lengths are written. Values are passed as finished
    // bytes, so numbers must be put in the right order before they are added.
    DicomBytes b(little);
    // One list of elements serves both forms; the implicit form simply drops the VR.
    auto add = [&](uint16_t g, uint16_t e, const char *vr, const std::vector<uint8_t> &v) {
        if (explicit_vr) b.explicit_element(g, e, vr, v);
        else b.implicit_element(g, e, v);
    };
    // The number 2 becomes the bytes 2, 0 in a little-endian file and 0, 2 in a big-endian one.
    auto word = [&](uint16_t v) { return little ? le16(v) : std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}; };
    add(0x0008, 0x0060, "CS", {'N', 'M'});
    add(0x0010, 0x0010, "PN", {'D', 'o', 'e', '^', 'J', 'o', 'h', 'n'});
    add(0x0028, 0x0010, "US", word(2));
    add(0x0028, 0x0011, "US", word(3));
    add(0x0028, 0x0100, "US", word(16));
    // Two rows of three columns at 16 bits make 12 bytes. The element comes last so that its value
    // begins 12 bytes before the end of the file.
    add(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(12, 0xAB));
    return b;
}

// ReaderModes already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReaderModeTable : public ReaderModes, public testing::WithParamInterface<ModeCase> {};

TEST_P(ReaderModeTable, ReadsValuesAndCodes) {
    const ModeCase &c = GetParam();
    DicomBytes file;
    // Kind 0 asks for the preamble, kind 1 leaves it out, and kind 2 skips the meta header so that
    // the reader has to work out the encoding from the data set itself.
    if (c.kind < 2) file.append(meta_header(c.ts_uid, c.kind == 0));
    file.append(data_set(c.explicit_vr, c.little_endian));
    ASSERT_EQ(import(file), 0);
    EXPECT_EQ(io_.meta_ts_read, c.meta_ts);
    EXPECT_EQ(io_.dataset_ts_read, c.dataset_ts);
    // Raw files name no transfer syntax, so there the UID must have been derived from the encoding
    // that was detected.
    EXPECT_STREQ(io_.ts_uid, c.ts_uid);
    EXPECT_EQ(io_.meta_header, c.kind < 2 ? 1 : 0);
    // The write codes follow the read codes when the caller has set none, so a file is written
    // back in the form it came in. Without a meta header the code stays -1.
    EXPECT_EQ(io_.meta_ts_write, c.meta_ts);
    EXPECT_EQ(io_.dataset_ts_write, c.dataset_ts);
    EXPECT_EQ(text_of(0x0008, 0x0060), "NM");
    EXPECT_EQ(text_of(0x0010, 0x0010), "Doe^John");
    // The expected bytes are the same for the big-endian cases, which proves the swap. The
    // comparison with le16 takes the host to be little endian.
    EXPECT_EQ(value_of(top(0x0028, 0x0010)), le16(2)); // host order
    EXPECT_EQ(value_of(top(0x0028, 0x0011)), le16(3));
    // The code comes out as US even in implicit files, where it can only be looked up by tag. The
    // text form keeps what the file said, which is nothing in that case.
    EXPECT_EQ(top(0x0028, 0x0010)->vr, VR_US);
    EXPECT_STREQ(top(0x0028, 0x0010)->vr_text, c.explicit_vr ? "US" : "");
    // Elements of the meta header sit at the top level of the same tree as the data set.
    EXPECT_EQ(top(0x0002, 0x0010) != nullptr, c.kind < 2);
    const ElementNode *pixels = top(0x7FE0, 0x0010);
    ASSERT_NE(pixels, nullptr);
    const auto *d = static_cast<const PixelDataDescriptor *>(pixels->value);
    // The value of this node is the descriptor, so its length is the size of a descriptor with one
    // piece and not the 12 bytes of pixels.
    EXPECT_EQ(pixels->length, PIXEL_DESCRIPTOR_SIZE(1));
    EXPECT_EQ(d->size, PIXEL_DESCRIPTOR_SIZE(1));
    EXPECT_EQ(d->length, 12u);
    EXPECT_EQ(d->frame_length, 12u);
    EXPECT_EQ(d->image.rows, 2);
    EXPECT_EQ(d->image.frames, 1);
    EXPECT_EQ(d->ts_code, c.dataset_ts);
    // Positions count from the start of the file, with preamble and meta header included, and not
    // from the start of the data set.
    EXPECT_EQ(d->offset, file.size() - 12);
    EXPECT_EQ(d->piece[0].position, file.size() - 12);
    EXPECT_EQ(d->piece[0].length, 12u);
    EXPECT_EQ(d->piece[0].frame, 1);
}

// Implicit big endian has no code or UID of its own in this table: the last row expects the code
// and UID of explicit big endian, although the elements carry no VR.
const ModeCase MODE_CASES[] = {
    {"PreambleImplicitLittle", 0, false, true, 1, 0, UID_IMPLICIT_VR_LITTLE_ENDIAN},
    {"PreambleExplicitLittle", 0, true, true, 1, 1, UID_EXPLICIT_VR_LITTLE_ENDIAN},
    {"PreambleExplicitBig", 0, true, false, 1, 2, UID_EXPLICIT_VR_BIG_ENDIAN},
    {"DicmOnlyExplicitLittle", 1, true, true, 1, 1, UID_EXPLICIT_VR_LITTLE_ENDIAN},
    {"DicmOnlyImplicitLittle", 1, false, true, 1, 0, UID_IMPLICIT_VR_LITTLE_ENDIAN},
    {"RawImplicitLittle", 2, false, true, -1, 0, UID_IMPLICIT_VR_LITTLE_ENDIAN},
    {"RawExplicitLittle", 2, true, true, -1, 1, UID_EXPLICIT_VR_LITTLE_ENDIAN},
    {"RawExplicitBig", 2, true, false, -1, 2, UID_EXPLICIT_VR_BIG_ENDIAN},
    {"RawImplicitBig", 2, false, false, -1, 2, UID_EXPLICIT_VR_BIG_ENDIAN},
};

INSTANTIATE_TEST_SUITE_P(Modes, ReaderModeTable, testing::ValuesIn(MODE_CASES),
                         [](const testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST_F(ReaderModes, PreambleIsKept) {
    // The header is built without its preamble, so that the test can put 128 bytes of its own in
    // front of it.
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN, false);
    DicomBytes with_preamble;
    std::vector<uint8_t> preamble(128, 0);
    // Marks on the first and the last byte show that the whole preamble is kept and that it is not
    // shifted.
    preamble[0] = 'I';
    preamble[127] = 'Z';
    with_preamble.raw(preamble).raw(std::vector<uint8_t>(file.bytes().begin(), file.bytes().end()));
    with_preamble.explicit_text(0x0008, 0x0060, "CS", "CT");
    ASSERT_EQ(import(with_preamble), 0);
    EXPECT_EQ(io_.object->preamble[0], 'I');
    EXPECT_EQ(io_.object->preamble[127], 'Z');
}

TEST_F(ReaderModes, BigEndianValuesAreSwappedByVr) {
    DicomBytes file = meta_header(UID_EXPLICIT_VR_BIG_ENDIAN);
    // The header stays little endian while the data set is big endian, so the reader must change
    // byte order between the two.
    DicomBytes ds(false);
    ds.explicit_element(0x0009, 0x0010, "LO", {'T', 'E', 'S', 'T'});
    // The unit of swapping depends on the VR: UL and FL turn round 4 bytes, FD 8, and SS, AT and
    // OW 2 at a time. OB and text stay as they are.
    ds.explicit_element(0x0009, 0x1001, "UL", {0x01, 0x02, 0x03, 0x04});
    ds.explicit_element(0x0009, 0x1002, "SS", {0xFF, 0xFE, 0x00, 0x01});
    ds.explicit_element(0x0009, 0x1003, "FD", {1, 2, 3, 4, 5, 6, 7, 8});
    // A tag is two 16-bit numbers, so 00 28 00 10 must become 28 00 10 00. Swapped as one 32-bit
    // number it would be 10 00 28 00, with group and element exchanged.
    ds.explicit_element(0x0009, 0x1004, "AT", {0x00, 0x28, 0x00, 0x10});
    ds.explicit_element(0x0009, 0x1005, "OW", {0x12, 0x34, 0x56, 0x78});
    ds.explicit_element(0x0009, 0x1006, "FL", {1, 2, 3, 4});
    // Three bytes also check that a value of odd length passes through without being rounded.
    ds.explicit_element(0x0009, 0x1007, "OB", {1, 2, 3});
    ds.explicit_element(0x0009, 0x1008, "SH", {'A', 'B'});
    file.append(ds);
    ASSERT_EQ(import(file), 0);
    struct Expected {
        uint16_t element;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {0x1001, {0x04, 0x03, 0x02, 0x01}},
        {0x1002, {0xFE, 0xFF, 0x01, 0x00}},
        {0x1003, {8, 7, 6, 5, 4, 3, 2, 1}},
        {0x1004, {0x28, 0x00, 0x10, 0x00}},
        {0x1005, {0x34, 0x12, 0x78, 0x56}},
        {0x1006, {4, 3, 2, 1}},
        {0x1007, {1, 2, 3}},
        {0x1008, {'A', 'B'}},
    };
    for (const Expected &e : cases) EXPECT_EQ(value_of(top(0x0009, e.element)), e.bytes) << std::hex << e.element;
    EXPECT_STREQ(top(0x0009, 0x1003)->vr_text, "FD");
    EXPECT_EQ(top(0x0009, 0x1003)->vr, VR_UNKNOWN); // private: not in the dictionary
}

// DicomBytes that are no VR, and VRs we do not know, take a 16-bit length.
TEST_F(ReaderModes, UnknownVrsTakeAShortLength) {
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    file.explicit_text(0x0008, 0x0060, "CS", "NM"); // the first element shows explicit VR
    // Two zero bytes stand where the VR belongs, followed by the 16-bit length 2 and the two value
    // bytes.
    file.tag(0x0009, 0x1001).raw({0, 0, 2, 0, 'A', 'B'});
    // With the long form, 4 and 0 would pass for reserved bytes and 1, 2, 3, 4 for a length of
    // 0x04030201, far beyond the end of the file.
    file.tag(0x0009, 0x1002).raw({'Q', 'Q', 4, 0, 1, 2, 3, 4});
    file.explicit_text(0x0010, 0x0010, "PN", "CD");
    ASSERT_EQ(import(file), 0);
    EXPECT_EQ(value_of(top(0x0009, 0x1001)), (std::vector<uint8_t>{'A', 'B'}));
    // Bytes that are no VR leave the text empty, while an unknown but well-formed pair such as QQ
    // is kept.
    EXPECT_STREQ(top(0x0009, 0x1001)->vr_text, "");
    EXPECT_EQ(value_of(top(0x0009, 0x1002)), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_STREQ(top(0x0009, 0x1002)->vr_text, "QQ");
    // The element after the two odd ones is read correctly only if both lengths were taken as 16
    // bits.
    EXPECT_EQ(text_of(0x0010, 0x0010), "CD");
}

TEST_F(ReaderModes, OddLengthsAndZeroByteAfterEveryValue) {
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    file.explicit_text(0x0008, 0x0060, "CS", "NMX");   // odd text
    file.explicit_element(0x0009, 0x1010, "OB", {1, 2, 3, 4, 5});
    file.explicit_text(0x0010, 0x0010, "PN", "");     // empty
    ASSERT_EQ(import(file), 0);
    const ElementNode *odd = top(0x0008, 0x0060);
    // The length stays 3 as written. It is neither rounded up nor made to include the extra zero
    // byte.
    EXPECT_EQ(odd->length, 3u);
    // Reading one past the length is allowed here because the reader adds a zero byte after the
    // value. Code that treats a value as a C string depends on it.
    EXPECT_EQ(static_cast<const char *>(odd->value)[3], '\0');
    EXPECT_EQ(value_of(top(0x0009, 0x1010)), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(static_cast<const uint8_t *>(top(0x0009, 0x1010)->value)[5], 0);
    const ElementNode *empty = top(0x0010, 0x0010);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0u);
    // An empty element still has a value pointer, to that single zero byte. A null value belongs
    // to nodes such as sequences.
    ASSERT_NE(empty->value, nullptr);
    EXPECT_EQ(static_cast<const char *>(empty->value)[0], '\0');
}

TEST_F(ReaderModes, UndefinedLengthUnIsAnImplicitSequence) {
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    DicomBytes inner;
    // The content is written without VRs although the file is explicit, because a UN of undefined
    // length holds implicit VR data.
    inner.implicit_text(0x0008, 0x0100, "CODE01");
    file.explicit_element(0x0009, 0x0010, "LO", {'T', 'E', 'S', 'T'});
    file.tag(0x0009, 0x1020).text("UN").u16(0).u32(0xFFFFFFFF);
    // The first item has undefined length and needs its delimiter; the second states its length,
    // 14 bytes for one element with 6 characters. Both forms must end at the right place.
    file.item(0xFFFFFFFF).append(inner).item_end();
    file.item(uint32_t(inner.size())).append(inner);
    file.sequence_end();
    file.explicit_text(0x0010, 0x0010, "PN", "AB");
    ASSERT_EQ(import(file), 0);
    const ElementNode *sequence = top(0x0009, 0x1020);
    ASSERT_NE(sequence, nullptr);
    // The node keeps the VR of the file even though it is treated as a sequence, and below it
    // keeps the undefined length and has no value.
    EXPECT_STREQ(sequence->vr_text, "UN");
    EXPECT_EQ(sequence->length, VELMOR_UNDEFINED_LENGTH);
    EXPECT_EQ(sequence->value, nullptr);
    for (int n = 1; n <= 2; ++n) {
        const ElementNode *item = velmor::nth_item(sequence, n);
        ASSERT_NE(item, nullptr) << n;
        const ElementNode *code = velmor::find_child(item, 0x0008, 0x0100);
        ASSERT_NE(code, nullptr);
        // Building the string without a length relies on the zero byte that follows every value.
        EXPECT_EQ(std::string(static_cast<const char *>(code->value)), "CODE01");
    }
    // This element is explicit again, so the reader must have returned to the outer encoding after
    // the sequence delimiter.
    EXPECT_EQ(text_of(0x0010, 0x0010), "AB");
}

// The value of a private element of defined length that starts like an item
// and parses wholly as one.
std::vector<uint8_t> private_items() {
    DicomBytes private_item;
    // The element takes 8 bytes of header and 2 of text, so the item has length 10 and the whole
    // value 18 bytes. The test compares the value read with exactly these bytes.
    private_item.implicit_text(0x0029, 0x1001, "PV");
    DicomBytes private_sequence;
    private_sequence.item(uint32_t(private_item.size())).append(private_item);
    return private_sequence.bytes();
}

// Implicit VR: a dictionary sequence of defined length, an undefined-length
// one, nested two deep, and private values of defined length that start like
// an item.
DicomBytes nested_implicit_file() {
    DicomBytes code_item;
    code_item.implicit_text(0x0008, 0x0100, "C-111A1");
    DicomBytes code_sequence;
    code_sequence.item(uint32_t(code_item.size())).append(code_item);
    DicomBytes radio_item;
    radio_item.implicit_text(0x0018, 0x1071, "0 ");
    // This sequence is written as a plain value of defined length. The reader has to know from the
    // tag that items lie inside it, as implicit VR does not say so.
    radio_item.implicit_element(0x0054, 0x0300, code_sequence.bytes());
    DicomBytes file = meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN);
    file.implicit_text(0x0008, 0x0060, "NM");
    file.implicit_text(0x0029, 0x0010, "TEST");
    file.implicit_element(0x0029, 0x1010, private_items());
    // The first four bytes are the item tag (FFFE,E000) in little-endian order. The length after
    // it is 0x40, or 64, while the value ends right there.
    file.implicit_element(0x0029, 0x1011, {0xFE, 0xFF, 0x00, 0xE0, 0x40, 0, 0, 0}); // not items
    file.tag(0x0054, 0x0016).u32(0xFFFFFFFF);
    file.item(uint32_t(radio_item.size())).append(radio_item);
    // The second item has undefined length, so one sequence contains both ways of ending an item.
    file.item(0xFFFFFFFF);
    file.implicit_text(0x0018, 0x1071, "5 ");
    file.item_end();
    file.sequence_end();
    // An element after the sequence shows that reading went on at the top level from the right
    // position.
    file.implicit_text(0x0054, 0x0400, "IMAGE1");
    return file;
}

TEST_F(ReaderModes, NestedSequencesAndPrivateBytesInImplicitVr) {
    ASSERT_EQ(import(nested_implicit_file()), 0);
    // A private value of defined length stays bytes, even when they parse as
    // items: only an undefined length makes an unknown tag a sequence.
    const ElementNode *private_items_node = top(0x0029, 0x1010);
    ASSERT_NE(private_items_node, nullptr);
    EXPECT_EQ(private_items_node->child, nullptr);
    EXPECT_STREQ(private_items_node->vr_text, "");
    // The value must be byte for byte the one that was written, as an unknown private element goes
    // back into a file unchanged only if nothing in it was interpreted.
    EXPECT_EQ(value_of(private_items_node), private_items());
    // Bytes that only start like an item stay bytes too.
    const ElementNode *not_items = top(0x0029, 0x1011);
    EXPECT_EQ(not_items->child, nullptr);
    EXPECT_EQ(not_items->length, 8u);
    const ElementNode *radio = top(0x0054, 0x0016);
    EXPECT_EQ(radio->vr, VR_SQ);
    // How the length was written is kept as a flag on the node, apart from the VR.
    EXPECT_TRUE(radio->flags & velmor::NODE_UNDEFINED_LENGTH);
    EXPECT_EQ(text_of(0x0054, 0x0400), "IMAGE1");
}

TEST_F(ReaderModes, SearchWalksItemPaths) {
    ASSERT_EQ(import(nested_implicit_file()), 0);
    DicomObject *object = io_.object;
    ElementNode *cursor = nullptr;
    // The pair FFFF,FFFF is no tag to look for: it puts the cursor back on the root. Later steps
    // use it to start a new path.
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    EXPECT_EQ(cursor, object->root);
    // (0054,0016) item 1 -> (0054,0300) item 1 -> (0008,0100)
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0054, 0x0016, 1), 0);
    EXPECT_TRUE(velmor::is_item(cursor));
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0054, 0x0300, 1), 0);
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0008, 0x0100, 0), 0);
    EXPECT_EQ(std::string(static_cast<const char *>(cursor->value)), "C-111A1");
    // The object keeps a copy of the cursor, which has to be cleared together with it when a
    // search fails, as checked below.
    EXPECT_EQ(object->current, cursor);
    // A search looks at the cursor's level: the siblings of the element found.
    EXPECT_NE(DE_search(&app_, object, &cursor, 0x0008, 0x0060, 0), 0);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(object->current, nullptr);
    // A failed search leaves no node: the next step fails too.
    EXPECT_NE(DE_search(&app_, object, &cursor, 0x0008, 0x0060, 0), 0);
    // Item 2 of the top-level sequence, then its element.
    DE_search(&app_, object, &cursor, 0xFFFF, 0xFFFF, 0);
    // The same tag (0018,1071) occurs in both items, so the value "5 " proves that item 2 was
    // entered.
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0054, 0x0016, 2), 0);
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0018, 0x1071, 0), 0);
    EXPECT_EQ(std::string(static_cast<const char *>(cursor->value)), "5 ");
    // Siblings of a found element are searched from the level's start.
    DE_search(&app_, object, &cursor, 0xFFFF, 0xFFFF, 0);
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0054, 0x0400, 0), 0);
    // (0008,0060) lies before the element found first, so a search that went forward from the
    // cursor would miss it.
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0008, 0x0060, 0), 0);
    // Item 3 does not exist; an element is not a sequence.
    DE_search(&app_, object, &cursor, 0xFFFF, 0xFFFF, 0);
    EXPECT_NE(DE_search(&app_, object, &cursor, 0x0054, 0x0016, 3), 0);
    DE_search(&app_, object, &cursor, 0xFFFF, 0xFFFF, 0);
    // Asking for item 1 of an element that holds a value must fail, even though the element itself
    // is present.
    EXPECT_NE(DE_search(&app_, object, &cursor, 0x0008, 0x0060, 1), 0);
    // Item -1 adds an item to the sequence found and enters it.
    DE_search(&app_, object, &cursor, 0xFFFF, 0xFFFF, 0);
    ASSERT_EQ(DE_search(&app_, object, &cursor, 0x0054, 0x0016, -1), 0);
    EXPECT_TRUE(velmor::is_item(cursor));
    EXPECT_EQ(cursor->child, nullptr);
    // The sequence had two items, so the added one is the third, placed at the end.
    EXPECT_EQ(velmor::nth_item(top(0x0054, 0x0016), 3), cursor);
    // ... but never to an element that holds a value.
    DE_search(&app_, object, &cursor, 0xFFFF, 0xFFFF, 0);
    EXPECT_NE(DE_search(&app_, object, &cursor, 0x0008, 0x0060, -1), 0);
    // The refused call must leave no trace, since an element with both a value and a child would
    // be neither a value nor a sequence.
    EXPECT_EQ(top(0x0008, 0x0060)->child, nullptr);
}

TEST_F(ReaderModes, SearchForElementGivesTheCallerACopy) {
    ASSERT_EQ(import(nested_implicit_file()), 0);
    DicomElement element;
    // The element is cleared first, so that the value is null and the length 0 before the search
    // fills them in.
    std::memset(&element, 0, sizeof element);
    element.group = 0x0008;
    element.element = 0x0060;
    ASSERT_EQ(DO_searchForElement(io_.object, &element), 0);
    ASSERT_EQ(element.length, 2u);
    // Another pointer proves that the value was copied. The caller may change it and has to
    // release it with D_Free.
    EXPECT_NE(element.value, top(0x0008, 0x0060)->value);
    EXPECT_STREQ(static_cast<char *>(element.value), "NM");
    static_cast<char *>(element.value)[0] = 'X'; // the caller's to change
    EXPECT_EQ(text_of(0x0008, 0x0060), "NM");
    EXPECT_EQ(D_Free(&element), 0);
    // D_Free also clears the pointer, so the element does not keep an address that was released.
    EXPECT_EQ(element.value, nullptr);

    std::memset(&element, 0, sizeof element);
    element.group = 0x0010;
    element.element = 0x0010;
    EXPECT_NE(DO_searchForElement(io_.object, &element), 0);
    // After a failed search the value is still null, so there is nothing for the caller to
    // release.
    EXPECT_EQ(element.value, nullptr);
    // Elements inside items are not top level.
    element.group = 0x0018;
    element.element = 0x1071;
    EXPECT_NE(DO_searchForElement(io_.object, &element), 0);
}

TEST_F(ReaderModes, AllocAndFree) {
    DicomElement element;
    std::memset(&element, 0, sizeof element);
    element.length = 5;
    ASSERT_EQ(D_Alloc(&element), 0);
    const auto *bytes = static_cast<const uint8_t *>(element.value);
    // The loop runs up to and including index 5, one past the length, because the allocation has
    // the same extra zero byte as values that were read.
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(D_Free(&element), 0);
    EXPECT_EQ(element.value, nullptr);
}

TEST_F(ReaderModes, OpenGivesAnEmptyObject) {
    ASSERT_EQ(DO_openObject(&io_), 0);
    ASSERT_NE(io_.object, nullptr);
    // An empty object still has a root without children, so searches can start from it and fail in
    // the normal way.
    EXPECT_EQ(io_.object->root->child, nullptr);
    EXPECT_EQ(io_.dataset_ts_read, TS_IMPLICIT_VR_LITTLE_ENDIAN);
    // The value -1 means that no write code has been chosen, in contrast to the read code, which
    // starts as implicit little endian.
    EXPECT_EQ(io_.dataset_ts_write, -1);
    ElementNode *cursor = nullptr;
    EXPECT_EQ(DE_search(&app_, io_.object, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    EXPECT_NE(DE_search(&app_, io_.object, &cursor, 0x0008, 0x0060, 0), 0);
    // TearDown closes the same IOObject again, so closing must leave it in a state that can be
    // closed twice.
    EXPECT_EQ(DO_closeObject(&io_), 0);
    EXPECT_EQ(io_.object, nullptr);
}

TEST_F(ReaderModes, WriteCodesSetByTheCallerStay) {
    // These codes differ from what the file will give, 1 and 0, at least for the data set, so
    // overwriting the caller's choice would show.
    io_.meta_ts_write = 1;
    io_.dataset_ts_write = 2;
    DicomBytes file = meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN);
    file.implicit_text(0x0008, 0x0060, "NM");
    ASSERT_EQ(import(file), 0);
    EXPECT_EQ(io_.dataset_ts_read, 0);
    EXPECT_EQ(io_.meta_ts_write, 1);
    EXPECT_EQ(io_.dataset_ts_write, 2);
}

TEST_F(ReaderModes, DataSetInTheOtherVrFormThanNamed) {
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    // After the tag come the length bytes 02 00 00 00 where explicit VR would have two letters.
    // The form is therefore decided by the first element and not by the UID in the header.
    file.implicit_text(0x0008, 0x0060, "NM");
    file.implicit_text(0x0010, 0x0010, "AB");
    ASSERT_EQ(import(file), 0);
    // The read code reports what the data set really is, so that code which uses it later decodes
    // correctly.
    EXPECT_EQ(io_.dataset_ts_read, TS_IMPLICIT_VR_LITTLE_ENDIAN);
    EXPECT_EQ(text_of(0x0010, 0x0010), "AB");
}

// A raw deflate stream of one stored block: the bytes as they are.
DicomBytes stored_deflate(const DicomBytes &data) {
    DicomBytes block;
    // A stored block has a 16-bit length, so the data must stay below 65536 bytes.
    const uint16_t length = uint16_t(data.size());
    // The byte 0x01 marks the last block and the stored type. The length follows twice, plain and
    // with all bits inverted: 100 gives 0x0064 and 0xFF9B.
    block.raw({0x01}).u16(length).u16(uint16_t(~length)).append(data);
    return block;
}

class ReaderDeflated : public ReaderModes {
protected:
    // The reader inflates into $TMPDIR: a scratch directory of its own shows
    // what it leaves there.
    void SetUp() override {
        ReaderModes::SetUp();
        // The variable is set before any import runs, since the reader looks it up when it
        // inflates.
        tmpdir_.emplace("TMPDIR", directory_.path());
    }
    void TearDown() override {
        // The object is closed first, while TMPDIR still points to the scratch directory, and the
        // override is dropped after that.
        ReaderModes::TearDown();
        tmpdir_.reset();
    }
    int files_in_directory() const { return int(velmor_testing::names_in(directory_.path()).size()); }
    velmor_testing::ScratchDir directory_{"velmor_inflate"};
    // It is optional because the override should begin in SetUp and end in TearDown, not with the
    // life of the fixture object.
    std::optional<velmor_testing::ScopedEnv> tmpdir_;
};

TEST_F(ReaderDeflated, PixelBytesLieInAnInflatedFileTheObjectRemoves) {
    DicomBytes data;
    data.explicit_text(0x0008, 0x0060, "CS", "OT");
    data.explicit_element(0x0028, 0x0010, "US", le16(2));
    data.explicit_element(0x0028, 0x0011, "US", le16(2));
    data.explicit_element(0x0028, 0x0100, "US", le16(16));
    data.explicit_element(0x7FE0, 0x0010, "OW", {1, 2, 3, 4, 5, 6, 7, 8});
    DicomBytes file = meta_header("1.2.840.10008.1.2.1.99");
    file.append(stored_deflate(data));
    ASSERT_EQ(import(file), 0);
    // The codes describe the data after inflating, while the UID of the IOObject still names the
    // deflated syntax of the file.
    EXPECT_EQ(io_.dataset_ts_read, TS_EXPLICIT_VR_LITTLE_ENDIAN);
    EXPECT_STREQ(io_.ts_uid, "1.2.840.10008.1.2.1.99");
    EXPECT_EQ(text_of(0x0008, 0x0060), "OT");
    const auto *d = velmor::pixel_descriptor(top(0x7FE0, 0x0010));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ts_code, TS_EXPLICIT_VR_LITTLE_ENDIAN);
    // The descriptor names plain explicit little endian, as it points into the inflated file. With
    // the deflated UID a user would try to inflate the pixels again.
    EXPECT_STREQ(d->ts_uid, UID_EXPLICIT_VR_LITTLE_ENDIAN);
    // The offset counts from the start of the inflated data, without the meta header, so it
    // differs from any position in the imported file.
    EXPECT_EQ(d->offset, data.size() - 8);
    EXPECT_EQ(d->length, 8u);
    // The descriptor names a file that holds the pixel bytes at its offset.
    FILE *inflated = std::fopen(d->file_name, "rb");
    ASSERT_NE(inflated, nullptr);
    uint8_t pixels[8] = {};
    std::fseek(inflated, long(d->offset), SEEK_SET);
    EXPECT_EQ(std::fread(pixels, 1, 8, inflated), 8u);
    std::fclose(inflated);
    // The value 8 is the last byte written, so it also shows that the offset is not off by one.
    EXPECT_EQ(pixels[7], 8);
    // The inflated file exists as long as the object does, because the pixel bytes are read from
    // it on demand. Closing the object removes it, so descriptors must not be used for reading
    // after that.
    EXPECT_EQ(files_in_directory(), 1);
    DO_closeObject(&io_);
    EXPECT_EQ(files_in_directory(), 0);
}

TEST_F(ReaderDeflated, NoFileOutlivesAnImportWithoutPixels) {
    DicomBytes data;
    data.explicit_text(0x0040, 0xA040, "CS", "TEXT");
    DicomBytes file = meta_header("1.2.840.10008.1.2.1.99");
    file.append(stored_deflate(data));
    ASSERT_EQ(import(file), 0);
    EXPECT_EQ(text_of(0x0040, 0xA040), "TEXT");
    // Without pixel data nothing refers to the inflated file, so it must be gone as soon as the
    // import returns and not only on closing.
    EXPECT_EQ(files_in_directory(), 0);
}

TEST_F(ReaderDeflated, DamagedStreamIsRefused) {
    // In the first stream the low three bits are all set: last block, type 3. The second gives
    // length 16 with 0 where 0xFFEF belongs. The third announces 64 bytes, with the right
    // complement 0xFFBF, but has two.
    const std::vector<std::vector<uint8_t>> streams = {
        {0x07, 0xFF, 0xFF, 0xFF},      // reserved block type
        {0x01, 0x10, 0x00, 0x00, 0x00}, // stored length without its complement
        {0x01, 0x40, 0x00, 0xBF, 0xFF, 'A', 'B'}, // cut short
    };
    for (const auto &stream : streams) {
        DicomBytes file = meta_header("1.2.840.10008.1.2.1.99");
        file.raw(stream);
        EXPECT_NE(import(file), 0);
        // A failed import leaves no object, so the same IOObject can be used for the next stream,
        // and no half-inflated file stays behind.
        EXPECT_EQ(io_.object, nullptr);
        EXPECT_EQ(files_in_directory(), 0);
    }
}

// Native multi-frame pixel data: one piece per frame, the last one cut at
// the end of the value.
TEST_F(ReaderModes, NativeMultiFramePieces) {
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    file.explicit_element(0x0028, 0x0002, "US", le16(1));
    // The trailing space is padding in the file and is gone from the descriptor, as the comparison
    // below shows.
    file.explicit_text(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    file.explicit_text(0x0028, 0x0008, "IS", "3 ");
    file.explicit_element(0x0028, 0x0010, "US", le16(2));
    file.explicit_element(0x0028, 0x0011, "US", le16(4));
    file.explicit_element(0x0028, 0x0100, "US", le16(16));
    file.explicit_element(0x0028, 0x0101, "US", le16(12));
    file.explicit_element(0x0028, 0x0102, "US", le16(11));
    file.explicit_element(0x0028, 0x0103, "US", le16(1));
    file.explicit_element(0x0028, 0x0120, "US", le16(0x8000));
    // The explicit OW header takes 12 bytes, so this is where the value will start. It must be
    // computed before the element is added.
    const size_t value_at = file.size() + 12;
    // A frame is 2 rows by 4 columns by 2 bytes, or 16. Forty bytes therefore hold two whole
    // frames and 8 bytes of the third.
    file.explicit_element(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(40, 7)); // 2.5 frames
    ASSERT_EQ(import(file, "pixels.dcm"), 0);
    const ElementNode *node = top(0x7FE0, 0x0010);
    ASSERT_TRUE(node->flags & velmor::NODE_PIXEL_DESCRIPTOR);
    const auto *d = static_cast<const PixelDataDescriptor *>(node->value);
    // The descriptor grows with the number of pieces, so its size must be calculated for three
    // here, and the node's length must match.
    EXPECT_EQ(d->size, PIXEL_DESCRIPTOR_SIZE(3));
    EXPECT_EQ(node->length, d->size);
    EXPECT_STREQ(d->image.photometric, "MONOCHROME2");
    EXPECT_EQ(d->image.columns, 4);
    EXPECT_EQ(d->image.bits_allocated, 16);
    EXPECT_EQ(d->image.bits_stored, 12);
    EXPECT_EQ(d->image.high_bit, 11);
    EXPECT_EQ(d->image.pixel_representation, 1);
    // The value stays 0x8000 as an unsigned number although the pixels are signed. It is not
    // turned into -32768.
    EXPECT_EQ(d->image.pixel_padding, 0x8000);
    EXPECT_EQ(d->image.frames, 3);
    // The frame length is the full 16 bytes calculated from the image, even though the last piece
    // is shorter.
    EXPECT_EQ(d->frame_length, 16u);
    EXPECT_EQ(d->pieces, 3);
    EXPECT_EQ(d->offset, value_at);
    EXPECT_EQ(d->length, 40u);
    EXPECT_EQ(d->ts_code, TS_EXPLICIT_VR_LITTLE_ENDIAN);
    EXPECT_STREQ(d->ts_uid, UID_EXPLICIT_VR_LITTLE_ENDIAN);
    const uint32_t lengths[] = {16, 16, 8};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->piece[i].frame, i + 1);
        // Pieces follow one another without a gap, so they begin at 0, 16 and 32 bytes into the
        // value.
        EXPECT_EQ(d->piece[i].position, value_at + 16 * i);
        EXPECT_EQ(d->piece[i].length, lengths[i]);
    }
    // DO_searchForElement hands out a copy of the descriptor that one D_Free releases.
    DicomElement element;
    std::memset(&element, 0, sizeof element);
    element.group = 0x7FE0;
    element.element = 0x0010;
    ASSERT_EQ(DO_searchForElement(io_.object, &element), 0);
    auto *copy = static_cast<PixelDataDescriptor *>(element.value);
    EXPECT_EQ(element.length, d->size);
    EXPECT_EQ(std::memcmp(copy->piece, d->piece, 3 * sizeof(PixelPiece)), 0);
    // The name is a string of its own in the copy. If both shared one pointer, closing the object
    // would leave the copy with a released name.
    EXPECT_NE(copy->file_name, d->file_name);
    EXPECT_STREQ(copy->file_name, d->file_name);
    // The object is closed before the copy is used again, to show that the copy does not depend on
    // it.
    DO_closeObject(&io_);
    EXPECT_NE(std::strstr(copy->file_name, "pixels.dcm"), nullptr); // still valid
    D_Free(&element);
}

struct EncapsulatedCase {
    const char *name;
    std::vector<uint32_t> offset_table;
    // This list, the start marks and the expected frames run in parallel: entry i of each one
    // describes fragment i, so all three must have the same length.
    std::vector<uint32_t> fragment_lengths;
    std::vector<bool> jpeg_start;
    const char *frames_text;
    std::vector<uint16_t> expected_frames;
};

class ReaderEncapsulated : public ReaderModes, public testing::WithParamInterface<EncapsulatedCase> {};

TEST_P(ReaderEncapsulated, OnePiecePerFragment) {
    const EncapsulatedCase &c = GetParam();
    DicomBytes file = meta_header("1.2.840.10008.1.2.4.50");
    file.explicit_text(0x0028, 0x0008, "IS", c.frames_text);
    file.explicit_element(0x0028, 0x0010, "US", le16(8));
    file.explicit_element(0x0028, 0x0011, "US", le16(8));
    file.explicit_element(0x0028, 0x0100, "US", le16(8));
    file.tag(0x7FE0, 0x0010).text("OB").u16(0).u32(0xFFFFFFFF);
    const size_t offset = file.size();
    // The first item is the offset table, with 4 bytes for each entry. It is present even without
    // entries, as an item of length 0.
    file.item(uint32_t(4 * c.offset_table.size()));
    for (uint32_t entry : c.offset_table) file.u32(entry);
    std::vector<size_t> positions;
    for (size_t i = 0; i < c.fragment_lengths.size(); ++i) {
        file.item(c.fragment_lengths[i]);
        // The position is taken after the 8-byte item header, because a piece points to the
        // compressed bytes themselves.
        positions.push_back(file.size());
        std::vector<uint8_t> data(c.fragment_lengths[i], 0x11);
        // FF D8 is the marker that starts a JPEG image. Setting it needs a fragment of at least 2
        // bytes.
        if (c.jpeg_start[i]) data[0] = 0xFF, data[1] = 0xD8;
        file.raw(data);
    }
    file.sequence_end();
    ASSERT_EQ(import(file), 0);
    const ElementNode *node = top(0x7FE0, 0x0010);
    const auto *d = static_cast<const PixelDataDescriptor *>(node->value);
    EXPECT_EQ(d->ts_code, TS_ENCAPSULATED);
    EXPECT_STREQ(d->ts_uid, "1.2.840.10008.1.2.4.50");
    EXPECT_EQ(d->offset, offset);
    // The length covers the whole encapsulated value: offset table item, fragments with their
    // headers, and the closing sequence delimiter.
    EXPECT_EQ(d->length, file.size() - offset);
    // The offset table is not counted as a piece. The check must stop the test on failure, as the
    // loop below indexes by fragment.
    ASSERT_EQ(d->pieces, c.fragment_lengths.size());
    for (size_t i = 0; i < c.fragment_lengths.size(); ++i) {
        EXPECT_EQ(d->piece[i].position, positions[i]) << i;
        EXPECT_EQ(d->piece[i].length, c.fragment_lengths[i]) << i;
        EXPECT_EQ(d->piece[i].frame, c.expected_frames[i]) << i;
    }
    EXPECT_EQ(io_.dataset_ts_read, TS_ENCAPSULATED);
}

// In "TableOffByOneByte" the second item starts at 8 + 10 = 18, so 19 is rejected, and two
// fragments for two frames give one each. "NoRuleFits" has three fragments, two frames and no
// markers: the fragments are counted off and the surplus one goes to the last frame, giving 1, 2,
// 2.
const EncapsulatedCase ENCAPSULATED_CASES[] = {
    // Offsets count from the first fragment's item tag: 0, then 8 + 10 + 8 + 6 = 32.
    {"OffsetTable", {0, 32}, {10, 6, 4}, {true, false, true}, "2 ", {1, 1, 2}},
    {"OneFragmentPerFrame", {}, {4, 6, 8}, {false, false, false}, "3 ", {1, 2, 3}},
    {"SingleFrameManyFragments", {}, {4, 6}, {true, false}, "1 ", {1, 1}},
    {"StartMarkers", {}, {4, 6, 8, 2}, {true, false, true, false}, "2 ", {1, 1, 2, 2}},
    {"NoRuleFits", {}, {4, 6, 8}, {false, false, false}, "2 ", {1, 2, 2}},
    // Tables that miss the item starts, hold more entries than frames, do not
    // start at 0 or do not rise are not believed: one fragment per frame when
    // the counts match, else the fragments that start an image.
    {"TableOffByOneByte", {0, 19}, {10, 6}, {false, false}, "2 ", {1, 2}},
    {"TableOffByOneWithStartMarkers", {0, 33}, {10, 6, 4}, {true, false, true}, "2 ", {1, 1, 2}},
    {"TableWithAnEntryMoreThanFrames", {0, 18, 32}, {10, 6, 4}, {true, false, true}, "2 ", {1, 1, 2}},
    {"TableNotStartingAtZero", {18, 32}, {10, 6, 4}, {true, true, false}, "2 ", {1, 2, 2}},
    {"TableNotRising", {0, 0}, {10, 6}, {false, false}, "2 ", {1, 2}},
};

// These names are plain identifiers, so they can serve as test names without conversion.
INSTANTIATE_TEST_SUITE_P(Fragments, ReaderEncapsulated, testing::ValuesIn(ENCAPSULATED_CASES),
                         [](const testing::TestParamInfo<EncapsulatedCase> &info) { return std::string(info.param.name); });

// A real XA study whose basic offset table holds 5 entries for 4 frames, each
// a few bytes past its item start: each frame gets its own fragment.
TEST_F(ReaderModes, RealOffsetTableThatMissesTheItemStartsIsNotBelieved) {
    const char *path = "/usr/share/doc/libgdcm3.0/examples/00191113.dcm";
    // The file comes from an installed package, so the test is skipped where it is absent and does
    // not fail.
    if (access(path, R_OK) != 0) GTEST_SKIP() << path << " is absent (Debian package libgdcm3.0)";
    ASSERT_EQ(DO_importObjectFromFile(&app_, path, &io_), 0);
    const auto *d = velmor::pixel_descriptor(top(0x7FE0, 0x0010));
    ASSERT_NE(d, nullptr);
    // The offset table holds 5 entries, but the pieces must follow the 4 fragments. The loop below
    // reads four entries and needs this to hold.
    ASSERT_EQ(d->pieces, 4);
    const uint32_t lengths[] = {79970, 81564, 81694, 81511};  // the last one odd, as the device wrote it
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d->piece[i].frame, i + 1) << i;
        EXPECT_EQ(d->piece[i].length, lengths[i]) << i;
    }
}

TEST_F(ReaderModes, PixelDataInsideAnItemIsDescribedFromThatItem) {
    DicomBytes icon;
    icon.explicit_element(0x0028, 0x0010, "US", le16(2));
    icon.explicit_element(0x0028, 0x0011, "US", le16(2));
    icon.explicit_element(0x0028, 0x0100, "US", le16(8));
    icon.explicit_element(0x7FE0, 0x0010, "OB", {1, 2, 3, 4});
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    // The outer data set gives 512 rows on purpose. If the icon were described from the top level,
    // this number would appear in its descriptor.
    file.explicit_element(0x0028, 0x0010, "US", le16(512));
    // The value is left empty but the stated length is that of the item added next: its content
    // and 8 bytes for the item header.
    file.explicit_element(0x0088, 0x0200, "SQ", {}, uint32_t(icon.size() + 8));
    file.item(uint32_t(icon.size())).append(icon);
    ASSERT_EQ(import(file), 0);
    const ElementNode *item = velmor::nth_item(top(0x0088, 0x0200), 1);
    const auto *d = velmor::pixel_descriptor(velmor::find_child(item, 0x7FE0, 0x0010));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->image.rows, 2);
    // Two rows by two columns at 8 bits make 4 bytes, calculated from the elements of the item
    // alone.
    EXPECT_EQ(d->frame_length, 4u);
    // The icon's pixels are the last 4 bytes of the file, so the offset counts from the start of
    // the file even for data inside an item.
    EXPECT_EQ(d->offset, file.size() - 4);
}

}  // namespace
