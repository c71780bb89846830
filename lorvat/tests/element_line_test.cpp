// Lines of single elements built by hand: the length column's three forms,
// the VR texts of the multi-VR codes, pixel data descriptors, indentation and
// the bound of a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "listing.h"

namespace {

// Builds elements in memory, formats them with lorvat::formatElementLine and compares the text
// with its blanks, so the column widths are pinned down character by character. The tag dictionary
// is loaded once for the suite into the static app, and the fixture's tests are skipped when that
// fails. io and context belong to a fresh fixture object per test, so a test may change the
// transfer syntax or the depths without affecting the next one.
class ElementLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_AppData(&app, "lorvat", "2.3", version_line);
        dictionary_loaded = InitTagDef(&app, 0) == 0;
    }
    static void TearDownTestSuite() {
        DoneTagDef(&app);
        done_AppData(&app);
    }
    // The context holds pointers, so a test that later changes io.dataset_ts_write changes what
    // its next line_of call formats. A skip here also keeps the test body from running.
    void SetUp() override {
        if (!dictionary_loaded) GTEST_SKIP() << "tag dictionary not found";
        init_IOObject(&io);
        io.dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
        context.app = &app;
        context.io = &io;
    }

    std::string line_of(const ElementNode &node) {
        char line[lorvat::line_buffer_size];
        // The filler makes a missing terminator or an unwritten gap show up as Z in the returned
        // text.
        std::memset(line, 'Z', sizeof line);
        lorvat::formatElementLine(context, &node, line, sizeof line);
        return line;
    }

    // Zeroing leaves value null, so the value column stays blank unless a test sets a value
    // itself.
    static ElementNode node(uint16_t group, uint16_t element, uint32_t length) {
        ElementNode result;
        std::memset(&result, 0, sizeof result);
        result.group = group;
        result.element = element;
        result.length = length;
        return result;
    }

    static AppData app;
    static char version_line[128];
    static bool dictionary_loaded;
    IOObject io;
    lorvat::ListingContext context;
};

AppData ElementLine::app;
char ElementLine::version_line[128];
bool ElementLine::dictionary_loaded = false;

struct LengthCase {
    uint32_t length;
    const char *line;
};

TEST_F(ElementLine, LengthColumn) {
    // Up to 99999 right-aligned in five characters, longer lengths in full,
    // an undefined length as -1.
    const LengthCase cases[] = {
        {99999, "0009  1002  UN        99999                            # Private Element"},
        {100000, "0009  1002  UN        100000                           # Private Element"},
        {0xFFFFFFFFu, "0009  1002  UN           -1                            # Private Element"},
    };
    // The # stands at offset 55 in all three cases: the length ends at offset 27, or 28 for
    // 100000, and blanks fill the rest.
    for (const LengthCase &c : cases) EXPECT_EQ(line_of(node(0x0009, 0x1002, c.length)), c.line);
}

TEST_F(ElementLine, ValueRepresentationTexts) {
    EXPECT_EQ(line_of(node(0x0028, 0x0106, 0)),
              "0028  0106  US or SS      0                            # Smallest Image Pixel Value");
    EXPECT_EQ(line_of(node(0x6000, 0x3000, 0)),
              "6000  3000  OW or OB      0                            # Overlay Data");
    EXPECT_EQ(line_of(node(0xFFFE, 0xE000, 0)),
              "FFFE  E000                0                            # Item");
    io.dataset_ts_write = TS_ENCAPSULATED;
    EXPECT_EQ(line_of(node(0x5000, 0x3000, 0)),
              "5000  3000  OB            0                            # Curve Data");
}

TEST_F(ElementLine, IndentedByDepth) {
    context.sequence_depth = 1;
    context.item_depth = 1;
    // Two blanks for the sequence level and two for the item level make four. The # still stands
    // at offset 55, because the fill before it shrinks by the same four.
    EXPECT_EQ(line_of(node(0x0028, 0x0010, 0)),
              "    0028  0010  US            0                        # Rows");
}

struct Descriptor {
    PixelDataDescriptor head;
};

TEST_F(ElementLine, PixelDataDescriptor) {
    Descriptor descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.head.size = PIXEL_DESCRIPTOR_HEAD_SIZE;
    char file_name[] = "a.dcm";
    descriptor.head.file_name = file_name;
    descriptor.head.offset = 0x1234;
    descriptor.head.length = 0xFFFFFFFFu;
    // The element's own length is that of the descriptor, yet the length column must show
    // head.length: -1 first, then 99999.
    ElementNode pixels = node(0x7FE0, 0x0010, PIXEL_DESCRIPTOR_HEAD_SIZE);
    pixels.value = &descriptor.head;

    io.dataset_ts_write = TS_ENCAPSULATED;
    // The escapes keep two question marks and a parenthesis from being read as a trigraph for a
    // closing bracket.
    EXPECT_EQ(line_of(pixels),
              "7FE0  0010  OB           -1  Data in file a.dcm, offset=0x1234(4660), "
              "length=(\?\?\?\?\?)      # Pixel Data");

    io.dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    descriptor.head.length = 99999;
    EXPECT_EQ(line_of(pixels),
              "7FE0  0010  OW        99999  Data in file a.dcm, offset=0x1234(4660), "
              "length=0x1869F(99999)    # Pixel Data");
}

TEST_F(ElementLine, LongLineIsCutAt1279Characters) {
    Descriptor descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.head.size = PIXEL_DESCRIPTOR_HEAD_SIZE;
    std::string long_name(1500, 'x');
    descriptor.head.file_name = long_name.data();
    ElementNode pixels = node(0x7FE0, 0x0010, PIXEL_DESCRIPTOR_HEAD_SIZE);
    pixels.value = &descriptor.head;
    const std::string line = line_of(pixels);
    EXPECT_EQ(line.size(), 1279u);
    EXPECT_EQ(line.rfind("7FE0  0010  OW            0  Data in file xxx", 0), 0u);

    // Deep nesting: the indentation alone fills the line.
    context.sequence_depth = 400;
    context.item_depth = 400;
    // Depths of 400 and 400 ask for 1600 blanks, more than the 1279 that fit before the
    // terminator.
    EXPECT_EQ(line_of(node(0x0028, 0x0010, 0)), std::string(1279, ' '));
}

TEST_F(ElementLine, SmallBufferIsNeverOverrun) {
    char line[16];
    std::memset(line, 'Z', sizeof line);
    ElementNode rows = node(0x0028, 0x0010, 2);
    uint16_t value = 512;
    rows.value = &value;
    // Told of 12 bytes in a 16-byte array, the call may write 11 characters and the terminator.
    // line[12] is the first byte beyond and must keep its Z.
    lorvat::formatElementLine(context, &rows, line, 12);
    EXPECT_STREQ(line, "0028  0010 ");
    EXPECT_EQ(line[12], 'Z');
}

TEST(TransferSyntaxNames, ByCode) {
    EXPECT_STREQ(lorvat::transfer_syntax_name(0), "ImplicitVRLittleEndian");
    EXPECT_STREQ(lorvat::transfer_syntax_name(1), "ExplicitVRLittleEndian");
    EXPECT_STREQ(lorvat::transfer_syntax_name(2), "ExplicitVRBigEndian");
    EXPECT_STREQ(lorvat::transfer_syntax_name(3), "Encapsulated");
    // The codes just below and just above the range 0 to 3 share one fallback text.
    EXPECT_STREQ(lorvat::transfer_syntax_name(-1), "Unknown/Not present");
    EXPECT_STREQ(lorvat::transfer_syntax_name(4), "Unknown/Not present");
}

}  // namespace
