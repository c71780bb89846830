// The DICOM byte builder against bytes written out by hand.
#include <gtest/gtest.h>

#include "velmor_testing/dicom_bytes.h"

using namespace velmor_testing;
using Bytes = std::vector<uint8_t>;

TEST(DicomBytes, WritesNumbersInEitherByteOrder) {
    // Different bytes in each place make a swapped or repeated one show up.
    EXPECT_EQ(DicomBytes().u16(0x0102).u32(0x03040506).bytes(), (Bytes{2, 1, 6, 5, 4, 3}));
    EXPECT_EQ(DicomBytes(false).u16(0x0102).u32(0x03040506).bytes(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(le16(0x0102), (Bytes{2, 1}));
    EXPECT_EQ(le32(0x01020304), (Bytes{4, 3, 2, 1}));
}

TEST(DicomBytes, ExplicitElementsTakeTheirLengthForm) {
    // PN has the short form, a 2-byte length directly after the VR.
    EXPECT_EQ(DicomBytes().explicit_text(0x0010, 0x0010, "PN", "AB").bytes(),
              (Bytes{0x10, 0, 0x10, 0, 'P', 'N', 2, 0, 'A', 'B'}));
    // OW has the long form: two reserved zero bytes, then a 4-byte length.
    EXPECT_EQ(DicomBytes().explicit_element(0x7FE0, 0x0010, "OW", {1, 2}).bytes(),
              (Bytes{0xE0, 0x7F, 0x10, 0, 'O', 'W', 0, 0, 2, 0, 0, 0, 1, 2}));
    // The UID has 5 characters; the length of 6 includes the zero byte that fills it up.
    EXPECT_EQ(DicomBytes().explicit_padded(0x0008, 0x0018, "UI", "1.2.3").bytes(),
              (Bytes{8, 0, 0x18, 0, 'U', 'I', 6, 0, '1', '.', '2', '.', '3', 0}));
    // Tag, length and values are all big endian here, while the VR stays two letters in reading
    // order.
    EXPECT_EQ(DicomBytes(false).explicit_us(0x0028, 0x1101, {256, 16}).bytes(),
              (Bytes{0, 0x28, 0x11, 0x01, 'U', 'S', 0, 4, 1, 0, 0, 16}));
    EXPECT_EQ(DicomBytes().explicit_ul(0x0002, 0x0000, 0x0102).bytes(),
              (Bytes{2, 0, 0, 0, 'U', 'L', 4, 0, 2, 1, 0, 0}));
    EXPECT_EQ(DicomBytes().implicit_text(0x0008, 0x0060, "NM").bytes(),
              (Bytes{8, 0, 0x60, 0, 2, 0, 0, 0, 'N', 'M'}));
}

TEST(DicomBytes, DefinedLengthsArePatchedAndUndefinedOnesDelimited) {
    DicomBytes defined;
    const size_t sequence = defined.begin_sequence(0x0054, 0x0016, false);
    const size_t item = defined.begin_item(false);
    defined.implicit_text(0x0018, 0x1071, "15");
    // The item is closed before its sequence, so that both lengths cover the finished content.
    defined.end_item(item, false);
    defined.end_sequence(sequence, false);
    // The item holds one element of 8 header and 2 value bytes, hence 10; the sequence adds the
    // 8-byte item header, hence 18.
    EXPECT_EQ(defined.bytes(), (Bytes{0x54, 0, 0x16, 0, 'S', 'Q', 0, 0, 18, 0, 0, 0,
                                      0xFE, 0xFF, 0, 0xE0, 10, 0, 0, 0,
                                      0x18, 0, 0x71, 0x10, 2, 0, 0, 0, '1', '5'}));
    DicomBytes undefined;
    const size_t open = undefined.begin_item(true);
    undefined.end_item(open, true);
    // An undefined length stays FFFFFFFF, and the item delimiter with a length of zero follows.
    EXPECT_EQ(undefined.bytes(), (Bytes{0xFE, 0xFF, 0, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFE, 0xFF, 0x0D, 0xE0, 0, 0, 0, 0}));
}

TEST(DicomBytes, MetaHeaderCountsItsGroupLength) {
    const Bytes meta = meta_header("1.2.840.10008.1.2", false).bytes();
    // The group length of 40 is 14 bytes for the version element (12 + 2) and 26 for the transfer
    // syntax (8 + 18, its 17 characters padded to even).
    const Bytes expected = {'D', 'I', 'C', 'M',
                            2, 0, 0, 0, 'U', 'L', 4, 0, 40, 0, 0, 0,
                            2, 0, 1, 0, 'O', 'B', 0, 0, 2, 0, 0, 0, 0, 1,
                            2, 0, 0x10, 0, 'U', 'I', 18, 0,
                            '1', '.', '2', '.', '8', '4', '0', '.', '1', '0', '0', '0', '8',
                            '.', '1', '.', '2', 0};
    EXPECT_EQ(meta, expected);
    const DicomBytes with_preamble = meta_header("1.2.840.10008.1.2", true, "1.2", "3.4");
    // "1.2" and "3.4" are each padded to 4 bytes behind an 8-byte header, which makes 12 bytes for
    // each of the two added elements.
    EXPECT_EQ(with_preamble.size(), 128 + expected.size() + 2 * 12);
    // The mark follows the 128 bytes of preamble.
    EXPECT_EQ(with_preamble.str().substr(128, 4), "DICM");
}
