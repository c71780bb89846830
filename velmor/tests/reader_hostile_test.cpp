// Truncated, malformed and hostile files: a non-zero status, no object, and
// the IOObject as it was; never a crash, a hang or a read out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "velmor.h"
#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/scratch_dir.h"

using velmor_testing::DicomBytes;
using velmor_testing::le16;
using velmor_testing::meta_header;
using velmor_testing::ScratchFile;

namespace {

// Nested undefined-length sequences, `depth` deep.
DicomBytes nested(int depth) {
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    for (int i = 0; i < depth; ++i) {
        file.tag(0x0040, 0xA730).text("SQ").u16(0).u32(0xFFFFFFFF);
        file.item(0xFFFFFFFF);
    }
    file.explicit_text(0x0008, 0x0100, "SH", "X ");
    for (int i = 0; i < depth; ++i) file.item_end().sequence_end();
    return file;
}

struct HostileCase {
    const char *name;
    DicomBytes (*make)();
};

const HostileCase HOSTILE_CASES[] = {
    {"EmptyFile", [] { return DicomBytes(); }},
    {"NotDicom", [] { return DicomBytes().text("Hello, this is a text file and no DICOM object.\n"); }},
    {"DicmOnly", [] { return DicomBytes().text("DICM"); }},
    {"TruncatedMetaHeader", [] {
         DicomBytes full = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         return DicomBytes().raw(std::vector<uint8_t>(full.bytes().begin(), full.bytes().begin() + 150));
     }},
    {"MetaValuePastEnd", [] {
         DicomBytes b;
         b.raw(std::vector<uint8_t>(128, 0)).text("DICM");
         b.explicit_element(0x0002, 0x0010, "UI", {'1', '.', '2'}, 200);
         return b;
     }},
    {"HugeExplicitLength", [] {
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.explicit_element(0x0009, 0x1010, "OB", {1, 2, 3, 4}, 0xFFFFFFF0u);
         return b;
     }},
    {"HugeImplicitLength", [] {
         DicomBytes b = meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN);
         b.implicit_element(0x0010, 0x0010, {'A', 'B'}, 0xFFFFFFF0u);
         return b;
     }},
    {"UndefinedLengthOnPlainValue", [] {
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.explicit_element(0x0009, 0x1010, "OB", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0xFFFFFFFFu);
         return b;
     }},
    {"UndefinedItemWithoutDelimiter", [] {
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.tag(0x0054, 0x0016).text("SQ").u16(0).u32(0xFFFFFFFF);
         b.item(0xFFFFFFFF).explicit_text(0x0018, 0x1071, "DS", "1 ");
         return b;
     }},
    {"ItemPastEndOfFile", [] {
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.tag(0x0054, 0x0016).text("SQ").u16(0).u32(0xFFFFFFFF);
         b.item(0x7FFFFFF0u).explicit_text(0x0018, 0x1071, "DS", "1 ");
         return b;
     }},
    {"ItemOutsideSequence", [] {
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.item(4).u32(0);
         return b;
     }},
    {"SequenceOfNonItems", [] {
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.explicit_element(0x0054, 0x0016, "SQ", {0x08, 0, 0x60, 0, 'C', 'S', 2, 0, 'N', 'M'});
         return b;
     }},
    {"NoVrWhereOneBelongs", [] {
         // An implicit element inside explicit data: its length reads as 0
         // and its value as the next element header, which runs past the end.
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.explicit_text(0x0008, 0x0060, "CS", "NM");
         b.implicit_element(0x0010, 0x0010, {'A', 'B', 0xFF, 0xFF, 0xFF, 0xFF, 'C', 'D'}, 0xFFF0);
         return b;
     }},
    {"NativePixelsPastEnd", [] {
         DicomBytes b = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
         b.explicit_element(0x7FE0, 0x0010, "OW", {1, 2, 3, 4}, 1000);
         return b;
     }},
    {"EncapsulatedWithoutDelimiter", [] {
         DicomBytes b = meta_header("1.2.840.10008.1.2.4.50");
         b.tag(0x7FE0, 0x0010).text("OB").u16(0).u32(0xFFFFFFFF);
         b.item(0).item(4).u32(0xD8FF);
         return b;
     }},
    {"EncapsulatedFragmentPastEnd", [] {
         DicomBytes b = meta_header("1.2.840.10008.1.2.4.50");
         b.tag(0x7FE0, 0x0010).text("OB").u16(0).u32(0xFFFFFFFF);
         b.item(0).item(0xFFFFFFFF).u32(0xD8FF);
         return b;
     }},
    {"EncapsulatedNonItem", [] {
         DicomBytes b = meta_header("1.2.840.10008.1.2.4.50");
         b.tag(0x7FE0, 0x0010).text("OB").u16(0).u32(0xFFFFFFFF);
         b.item(0).tag(0x0008, 0x0060).u32(0);
         return b;
     }},
    {"TooDeeplyNested", [] { return nested(200); }},
    {"TooManyFragments", [] {
         DicomBytes b = meta_header("1.2.840.10008.1.2.4.50");
         b.tag(0x7FE0, 0x0010).text("OB").u16(0).u32(0xFFFFFFFF);
         b.item(0);
         for (int i = 0; i < 70000; ++i) b.item(0);
         b.sequence_end();
         return b;
     }},
};

class ReaderHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(ReaderHostile, RefusedAndNothingChanged) {
    AppData app{};
    init_AppData(&app, "reader_test", "1", nullptr);
    InitTagDef(&app, 0);
    IOObject io;
    init_IOObject(&io);
    IOObject before;
    std::memcpy(&before, &io, sizeof io);
    ScratchFile file(GetParam().name, GetParam().make().bytes());
    EXPECT_NE(DO_importObjectFromFile(&app, file.path().c_str(), &io), 0);
    EXPECT_EQ(std::memcmp(&before, &io, sizeof io), 0);
    DoneTagDef(&app);
    done_AppData(&app);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderHostile, testing::ValuesIn(HOSTILE_CASES),
                         [](const testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

TEST(ReaderLimits, NestingUpToTheLimitIsRead) {
    IOObject io;
    init_IOObject(&io);
    ScratchFile file("nested60", nested(60).bytes());
    ASSERT_EQ(DO_importObjectFromFile(nullptr, file.path().c_str(), &io), 0);
    int depth = 0;
    const ElementNode *first = io.object->root->child;
    while (first && first->group != 0x0040) first = first->next;
    for (const ElementNode *node = first; node; node = node->child)
        if (node->group == 0x0040) ++depth;
    EXPECT_EQ(depth, 60);
    DO_closeObject(&io);
}

// Wide levels: reading stays linear in the number of elements, also when
// every element repeats a tag (of which the last is kept).
TEST(ReaderLimits, ManyElementsAndManyPixelDataOnOneLevel) {
    DicomBytes file = meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN);
    file.implicit_element(0x0028, 0x0010, le16(1));
    file.implicit_element(0x0028, 0x0011, le16(1));
    file.implicit_element(0x0028, 0x0100, le16(8));
    const int count = 200000;
    // Distinct private tags, 50000 to a group.
    for (int i = 0; i < count; ++i)
        file.implicit_element(uint16_t(0x0009 + 2 * (i / 50000)), uint16_t(0x1000 + i % 50000), {});
    for (int i = 0; i < count; ++i) file.implicit_element(0x0019, 0x1010, {uint8_t(i), 0});
    for (int i = 0; i < 20000; ++i) file.implicit_element(0x7FE0, 0x0010, {7, 7});
    IOObject io;
    init_IOObject(&io);
    ScratchFile temp("wide", file.bytes());
    ASSERT_EQ(DO_importObjectFromFile(nullptr, temp.path().c_str(), &io), 0);
    int elements = 0, repeated = 0, pixels = 0;
    for (const ElementNode *node = io.object->root->child; node; node = node->next) {
        elements += node->group >= 0x0009 && node->group <= 0x000F;
        if (node->group == 0x0019) {
            ++repeated;
            EXPECT_EQ(static_cast<const uint8_t *>(node->value)[0], uint8_t(count - 1));
        }
        if (node->group == 0x7FE0) {
            ++pixels;
            const auto *descriptor = static_cast<const PixelDataDescriptor *>(node->value);
            EXPECT_EQ(descriptor->frame_length, 1u);
            EXPECT_EQ(descriptor->offset, file.size() - 2);
        }
    }
    EXPECT_EQ(elements, count);
    EXPECT_EQ(repeated, 1);
    EXPECT_EQ(pixels, 1);
    DO_closeObject(&io);
}

TEST(ReaderLimits, MissingFileAndDirectory) {
    IOObject io;
    init_IOObject(&io);
    EXPECT_NE(DO_importObjectFromFile(nullptr, "/nonexistent/velmor/file.dcm", &io), 0);
    velmor_testing::ScratchDir directory;
    EXPECT_NE(DO_importObjectFromFile(nullptr, directory.path().c_str(), &io), 0);
    EXPECT_EQ(io.object, nullptr);
}

TEST(ReaderLimits, FailedImportKeepsThePreviousObject) {
    IOObject io;
    init_IOObject(&io);
    DicomBytes good = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    good.explicit_text(0x0008, 0x0060, "CS", "NM");
    ScratchFile good_file("good", good.bytes());
    ASSERT_EQ(DO_importObjectFromFile(nullptr, good_file.path().c_str(), &io), 0);
    DicomObject *object = io.object;
    ScratchFile bad_file("bad", DicomBytes().text("DICM").bytes());
    EXPECT_NE(DO_importObjectFromFile(nullptr, bad_file.path().c_str(), &io), 0);
    EXPECT_EQ(io.object, object);
    DO_closeObject(&io);
}

}  // namespace
