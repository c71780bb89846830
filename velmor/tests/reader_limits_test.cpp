// The element budget of a read: a file (or a deflated data set that inflates
// to millions of tiny elements) may not make the reader build more elements
// and items than the budget allows; the read then fails with a message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "element_tree/object_state.h"
#include "dicom_file/reader.h"
#include "element_tree/tree.h"
#include "velmor.h"
#include "velmor_testing/dicom_bytes.h"

using velmor_testing::DicomBytes;
using velmor_testing::meta_header;

namespace {

constexpr int FLAT_ELEMENTS = 200;

// A raw deflate stream of one stored block: the bytes as they are.
DicomBytes stored_deflate(const DicomBytes &data) {
    DicomBytes block;
    const uint16_t length = uint16_t(data.size());
    block.raw({0x01}).u16(length).u16(uint16_t(~length)).append(data);
    return block;
}

DicomBytes empty_private_elements(int count) {
    DicomBytes data;
    for (int i = 0; i < count; ++i) data.tag(0x0009, 0x1010).text("LO").u16(0);
    return data;
}

struct LimitCase {
    const char *name;
    DicomBytes (*make)();
    size_t elements;  // elements and items the reader builds in its largest pass
};

const LimitCase LIMIT_CASES[] = {
    // Three meta elements, then the flat data set.
    {"FlatElements",
     [] {
         DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         file.append(empty_private_elements(FLAT_ELEMENTS));
         return file;
     },
     3 + FLAT_ELEMENTS},
    // Items count as elements: one sequence of 50 items of one element each.
    {"ItemsAndTheirElements",
     [] {
         DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         file.tag(0x0040, 0xA730).text("SQ").u16(0).u32(0xFFFFFFFF);
         for (int i = 0; i < 50; ++i) file.item(0xFFFFFFFF).explicit_text(0x0008, 0x0100, "SH", "X ").item_end();
         file.sequence_end();
         return file;
     },
     3 + 1 + 50 * 2},
    // The inflated data set is read with the same budget (the meta header is
    // counted apart).
    {"DeflatedDataSet",
     [] {
         DicomBytes file = meta_header("1.2.840.10008.1.2.1.99");
         file.append(stored_deflate(empty_private_elements(FLAT_ELEMENTS)));
         return file;
     },
     FLAT_ELEMENTS},
    // A value tried as a sequence and then kept as bytes: what the attempt
    // built (an item and an element) is not counted once the attempt failed:
    // three meta elements, the value and the three elements after it.
    {"FailedSequenceAttemptCountsNothing",
     [] {
         DicomBytes file = meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN);
         DicomBytes inner;
         inner.item(16).implicit_text(0x0008, 0x0100, "AB").implicit_text(0x0008, 0x0102, "CD");
         inner.tag(0x0008, 0x0100).u32(0);  // no item: not a sequence after all
         file.implicit_element(0x0040, 0xA730, inner.bytes());
         file.implicit_text(0x0010, 0x0010, "EF");
         file.implicit_text(0x0010, 0x0020, "GH");
         file.implicit_text(0x0010, 0x0030, "20000101");
         return file;
     },
     3 + 1 + 3},
    // A budget that runs out inside such an attempt fails the read rather
    // than turning the sequence into bytes.
    {"BudgetSpentInsideASequenceAttempt",
     [] {
         DicomBytes file = meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN);
         DicomBytes inner;
         for (int i = 0; i < 20; ++i) inner.item(10).implicit_text(0x0008, 0x0100, "AB");
         file.implicit_element(0x0040, 0xA730, inner.bytes());
         return file;
     },
     3 + 1 + 20 * 2},
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class ReaderElementBudget : public testing::TestWithParam<LimitCase> {};

TEST_P(ReaderElementBudget, ReadsUpToTheBudgetAndFailsPastIt) {
    const LimitCase &c = GetParam();
    const DicomBytes file = c.make();
    velmor::ReadResult result;
    ASSERT_TRUE(velmor::read_dicom_bytes(nullptr, file.bytes().data(), file.size(), "limit.dcm",
                                         &result, c.elements))
        << result.error;
    velmor::free_object(result.object);

    velmor::ReadResult cut;
    EXPECT_FALSE(velmor::read_dicom_bytes(nullptr, file.bytes().data(), file.size(), "limit.dcm",
                                          &cut, c.elements - 1));
    EXPECT_EQ(cut.object, nullptr);
    EXPECT_NE(cut.error.find("more than " + std::to_string(c.elements - 1) + " elements"),
              std::string::npos)
        << cut.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderElementBudget, testing::ValuesIn(LIMIT_CASES),
                         [](const testing::TestParamInfo<LimitCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ReaderElementBudget, DefaultBudgetIsFarAboveRealObjects) {
    // Millions of elements: far more than the largest real objects hold.
    EXPECT_GE(velmor::MAX_ELEMENTS, size_t(1) << 22);
}

}  // namespace

namespace {

// Encapsulated pixel data: an offset table of `offsets` entries (each entry i
// is 8 * i), then `fragments` empty fragments, then the delimiter.
DicomBytes encapsulated(uint32_t offsets, uint32_t fragments) {
    DicomBytes file = meta_header("1.2.840.10008.1.2.4.50");
    file.explicit_element(0x0028, 0x0010, "US", velmor_testing::le16(1));
    file.explicit_element(0x0028, 0x0011, "US", velmor_testing::le16(1));
    file.explicit_element(0x0028, 0x0100, "US", velmor_testing::le16(8));
    file.explicit_text(0x0028, 0x0008, "IS", "3 ");
    file.tag(0x7FE0, 0x0010).text("OB").u16(0).u32(0xFFFFFFFF);
    file.item(4 * offsets);
    for (uint32_t i = 0; i < offsets; ++i) file.u32(8 * i);
    for (uint32_t i = 0; i < fragments; ++i) file.item(0);
    file.sequence_end();
    return file;
}

const PixelDataDescriptor *pixel_descriptor_of(const velmor::ReadResult &result) {
    return velmor::pixel_descriptor(velmor::find_child(result.object->root, 0x7FE0, 0x0010));
}

TEST(ReaderFragments, TheLastFragmentADescriptorCanNameIsRead) {
    const DicomBytes file = encapsulated(0, 0xFFFF);
    velmor::ReadResult result;
    ASSERT_TRUE(velmor::read_dicom_bytes(nullptr, file.bytes().data(), file.size(), "f.dcm", &result))
        << result.error;
    const PixelDataDescriptor *d = pixel_descriptor_of(result);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pieces, 0xFFFF);
    velmor::free_object(result.object);
}

TEST(ReaderFragments, OneFragmentMoreFailsAtThatFragment) {
    const DicomBytes file = encapsulated(0, 0x10000);
    velmor::ReadResult result;
    EXPECT_FALSE(velmor::read_dicom_bytes(nullptr, file.bytes().data(), file.size(), "f.dcm", &result));
    EXPECT_EQ(result.object, nullptr);
    EXPECT_NE(result.error.find("more than 65535 fragments"), std::string::npos) << result.error;
    // The read stops at the fragment past the limit, not at the end of the data.
    const size_t last_item = file.size() - 8 - 8;
    EXPECT_NE(result.error.find("at offset " + std::to_string(last_item)), std::string::npos)
        << result.error;
}

TEST(ReaderFragments, OffsetTablesLongerThanFramesCanBeNumberedGiveTheSameFrames) {
    // 70000 offsets (only the first three name fragments) and three fragments.
    const DicomBytes file = encapsulated(70000, 3);
    velmor::ReadResult result;
    ASSERT_TRUE(velmor::read_dicom_bytes(nullptr, file.bytes().data(), file.size(), "f.dcm", &result))
        << result.error;
    const PixelDataDescriptor *d = pixel_descriptor_of(result);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->pieces, 3);
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(d->piece[i].frame, i + 1);
    velmor::free_object(result.object);
}

}  // namespace

namespace {

// A sequence of `items` items, each an image of one 1x1 pixel claiming 65535
// frames: every item's descriptor names 65535 native frames.
DicomBytes images_claiming_65535_frames(int items) {
    DicomBytes item;
    item.explicit_text(0x0028, 0x0008, "IS", "65535 ");
    item.explicit_element(0x0028, 0x0010, "US", velmor_testing::le16(1));
    item.explicit_element(0x0028, 0x0011, "US", velmor_testing::le16(1));
    item.explicit_element(0x0028, 0x0100, "US", velmor_testing::le16(8));
    item.explicit_element(0x7FE0, 0x0010, "OB", {1, 2});
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    file.tag(0x0088, 0x0200).text("SQ").u16(0).u32(0xFFFFFFFF);
    for (int i = 0; i < items; ++i) file.item(uint32_t(item.size())).append(item);
    file.sequence_end();
    return file;
}

TEST(ReaderPixelPieces, PiecesOfAllDescriptorsAreBudgeted) {
    const int fitting = int(velmor::MAX_PIXEL_PIECES / 65535);
    {
        const DicomBytes file = images_claiming_65535_frames(fitting);
        velmor::ReadResult result;
        ASSERT_TRUE(velmor::read_dicom_bytes(nullptr, file.bytes().data(), file.size(), "p.dcm", &result))
            << result.error;
        velmor::free_object(result.object);
    }
    const DicomBytes file = images_claiming_65535_frames(fitting + 1);
    velmor::ReadResult result;
    EXPECT_FALSE(velmor::read_dicom_bytes(nullptr, file.bytes().data(), file.size(), "p.dcm", &result));
    EXPECT_EQ(result.object, nullptr);
    EXPECT_NE(result.error.find("frames and fragments in all"), std::string::npos) << result.error;
}

}  // namespace
