// One file, one data set: of messages written back to back only the first is
// read, zero bytes after the last element are padding, and of a tag repeated
// within a message the later element is kept; each is said in a warning. No
// level of the tree holds one tag twice, and files whose elements are merely
// out of order keep every element without a warning.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dicom_file/reader.h"
#include "element_tree/object_state.h"
#include "element_tree/tree.h"
#include "velmor.h"
#include "velmor_testing/case_name.h"
#include "velmor_testing/dicom_bytes.h"

using velmor_testing::DicomBytes;
using velmor_testing::meta_header;

namespace {

// The text goes in byte for byte, with no terminator and no padding, so a case that wants an even
// length writes the trailing space itself, as in "LATER ".
std::vector<uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }

DicomBytes acr_message(const std::string &patient, uint16_t first_pixel, bool group_lengths,
                       bool little = true) {
    return velmor_testing::acr_nema_message(patient, first_pixel, group_lengths, little);
}

// This holds because the last element of the message is pixel data with an 8-byte value, a length
// the parameterised test checks as well. A longer pixel value in the builder would need a new
// number here.
size_t pixel_value_offset(const DicomBytes &message) { return message.size() - 8; }

// Implicit VR little endian text elements in the order given.
DicomBytes implicit_texts(const std::vector<std::pair<uint32_t, std::string>> &elements) {
    DicomBytes file;
    // The upper half of the tag is the group and the cast keeps the lower half as the element:
    // 0x00100020 becomes (0010,0020).
    for (const auto &[tag, text] : elements) file.implicit_element(uint16_t(tag >> 16), uint16_t(tag), bytes_of(text));
    return file;
}

struct Expected {
    uint32_t tag;
    std::string value;  // the text held, or "" to check only that it is there
};

// One row of the table. The file is built by a function, so a row carries a recipe and the test
// makes the bytes when it runs.
struct MessageCase {
    const char *name;
    std::function<DicomBytes()> make;
    std::vector<Expected> held;       // top-level elements and their values
    std::vector<uint32_t> absent;     // top-level tags that must not be there
    std::string warning;              // a warning holding this text; "" for none at all
    size_t pixel_offset = 0;          // where the kept pixel data's bytes are (0: not checked)
};

DicomBytes two_messages(bool group_lengths, bool little) {
    // Name and first pixel differ between the two messages, so reading the wrong one shows in the
    // held patient name. Both names are ten characters long.
    DicomBytes file = acr_message("FIRST^ONE ", 100, group_lengths, little);
    return file.append(acr_message("SECOND^TWO", 200, group_lengths, little));
}

const std::vector<MessageCase> &message_cases() {
    // Offsets in the expected warnings are computed from the size of a first message built with
    // the same arguments. They follow the builder if its layout changes, but the arguments must
    // stay equal to those used in make.
    static const std::vector<MessageCase> cases = {
        {"two messages with group lengths", [] { return two_messages(true, true); },
         {{0x00100010, "FIRST^ONE "}, {0x00080060, "CT"}},
         {},
         "another message begins at offset " + std::to_string(acr_message("FIRST^ONE ", 100, true).size()) +
             " with (0008,0000); only the first is read",
         pixel_value_offset(acr_message("FIRST^ONE ", 100, true))},
        {"two big-endian messages with group lengths", [] { return two_messages(true, false); },
         {{0x00100010, "FIRST^ONE "}},
         {},
         "another message begins at offset " +
             std::to_string(acr_message("FIRST^ONE ", 100, true, false).size()) + " with (0008,0000)",
         pixel_value_offset(acr_message("FIRST^ONE ", 100, true, false))},
        {"two messages without group lengths: the next begins after the pixel data",
         [] { return two_messages(false, true); },
         {{0x00100010, "FIRST^ONE "}},
         {},
         "another message begins at offset " + std::to_string(acr_message("FIRST^ONE ", 100, false).size()) +
             " with (0008,0010)",
         pixel_value_offset(acr_message("FIRST^ONE ", 100, false))},
        {"zero bytes after the last element are padding",
         [] {
             // Read as elements, the 512 zeros would be 64 copies of (0000,0000) with length 0,
             // which is why that tag is listed as absent.
             DicomBytes file = acr_message("FIRST^ONE ", 100, true);
             return file.raw(std::vector<uint8_t>(512, 0));
         },
         {{0x00100010, "FIRST^ONE "}},
         {0x00000000},
         "512 zero bytes after the last element, at offset " +
             std::to_string(acr_message("FIRST^ONE ", 100, true).size()) + ", are taken for padding"},
        {"a tag repeated within a message keeps the later element",
         [] {
             // The offset 36 in the warning is where the second (0010,0010) starts: each element
             // has 8 bytes of tag and length, so 10 for "CT", 16 for "EARLIER " and 10 for "ID"
             // lie before it.
             return implicit_texts({{0x00080060, "CT"}, {0x00100010, "EARLIER "}, {0x00100020, "ID"},
                                    {0x00100010, "LATER "}});
         },
         {{0x00100010, "LATER "}, {0x00100020, "ID"}},
         {},
         "(0010,0010) repeated at offset 36; the later element is kept"},
        {"a repeated pixel data element keeps the later bytes",
         [] {
             // The added element is the last in the file, so its value starts 8 bytes of tag and
             // length after the end of the original message. The 8 fill bytes keep the length the
             // test expects.
             DicomBytes file = acr_message("FIRST^ONE ", 100, false);
             return file.implicit_element(0x7FE0, 0x0010, std::vector<uint8_t>(8, 0x77));
         },
         {{0x00100010, "FIRST^ONE "}},
         {},
         "(7FE0,0010) repeated",
         acr_message("FIRST^ONE ", 100, false).size() + 8},
        {"elements out of order are all kept, without a warning",
         [] {
             // The group falls from 0010 back to 0008 twice here, yet no tag occurs a second time.
             // A falling tag alone must therefore not be taken for a new message or a repeat.
             return implicit_texts({{0x00100010, "DOE "}, {0x00080060, "CT"}, {0x00100020, "ID"},
                                    {0x00080020, "20240101"}});
         },
         {{0x00100010, "DOE "}, {0x00080060, "CT"}, {0x00100020, "ID"}, {0x00080020, "20240101"}},
         {},
         ""},
        {"a command group before the data set begins no other message",
         [] {
             DicomBytes file;
             file.implicit_element(0x0000, 0x0000, velmor_testing::le32(10));
             file.implicit_element(0x0000, 0x0002, bytes_of("1.2"));
             // A group length element that follows the command group must not count as the start
             // of a second message. Its value 10 covers the one element after it: 8 bytes of
             // header and 2 of text.
             file.implicit_element(0x0008, 0x0000, velmor_testing::le32(10));
             file.implicit_element(0x0008, 0x0060, bytes_of("CT"));
             return file;
         },
         {{0x00000002, "1.2"}, {0x00080060, "CT"}},
         {},
         ""},
        {"the meta header and a data set starting with group 0000 are one message",
         [] {
             // The tag drops from group 0002 to (0000,0000) here, the same element that opens the
             // second message in the first case. The expected values left empty ask for presence
             // alone.
             DicomBytes file = meta_header(UID_IMPLICIT_VR_LITTLE_ENDIAN);
             file.implicit_element(0x0000, 0x0000, velmor_testing::le32(10));
             file.implicit_element(0x0008, 0x0060, bytes_of("CT"));
             return file;
         },
         {{0x00020010, ""}, {0x00000000, ""}, {0x00080060, "CT"}},
         {},
         ""},
    };
    return cases;
}

// GoogleTest finds this overload by argument lookup and prints the name of a failing case instead
// of the raw bytes of the struct.
void PrintTo(const MessageCase &c, std::ostream *os) { *os << c.name; }

// Every level of the tree, no tag twice.
void expect_no_tag_twice(const ElementNode *level, const std::string &where) {
    // Each call has a set of its own, so the same tag may occur in two different items or at two
    // depths without failing.
    std::set<uint32_t> seen;
    for (const ElementNode *node = level->child; node; node = node->next) {
        // Items are left out of the comparison because sibling items share one tag. Their contents
        // are still checked by the recursive call below.
        if (!velmor::is_item(node)) {
            // insert reports false in second when the tag was already in the set, which is the
            // failure looked for.
            EXPECT_TRUE(seen.insert(velmor::tag_key(node)).second)
                << where << ": tag " << std::hex << velmor::tag_key(node) << " twice";
        }
        // A node without children ends the recursion, since the loop over its null child runs zero
        // times.
        expect_no_tag_twice(node, where);
    }
}

class ReaderMessages : public testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override {
        // The tag definitions are set up inside an initialised AppData, and TearDown undoes the
        // two steps in reverse order.
        init_AppData(&app_, "reader_messages_test", "1", nullptr);
        InitTagDef(&app_, 0);
    }
    void TearDown() override {
        DoneTagDef(&app_);
        done_AppData(&app_);
    }
    AppData app_{};
};

TEST_P(ReaderMessages, OneDataSetWithoutRepeatedTags) {
    const MessageCase &c = GetParam();
    const DicomBytes file = c.make();
    velmor::ReadResult result;
    // The name given here is what the warnings below must start with. The bytes come from memory,
    // so no file of that name is needed.
    ASSERT_TRUE(velmor::read_dicom_bytes(&app_, file.bytes().data(), file.size(), "two.ima", &result))
        << result.error;
    const ElementNode *root = result.object->root;
    expect_no_tag_twice(root, c.name);
    for (const Expected &expected : c.held) {
        const ElementNode *node = velmor::find_child(root, uint16_t(expected.tag >> 16), uint16_t(expected.tag));
        // This has to be an ASSERT, as the next check dereferences the node.
        ASSERT_NE(node, nullptr) << std::hex << expected.tag;
        if (!expected.value.empty()) {
            // The string is built from the stored length, so padding spaces count: "FIRST^ONE "
            // must come back with its final space.
            EXPECT_EQ(std::string(static_cast<const char *>(node->value), node->length), expected.value);
        }
    }
    for (uint32_t tag : c.absent)
        EXPECT_EQ(velmor::find_child(root, uint16_t(tag >> 16), uint16_t(tag)), nullptr) << std::hex << tag;
    if (c.pixel_offset) {
        // Pixel data is held as a descriptor of where the bytes lie. The offset tells which of two
        // pixel elements was kept.
        const PixelDataDescriptor *d = velmor::pixel_descriptor(velmor::find_child(root, 0x7FE0, 0x0010));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->offset, c.pixel_offset);
        EXPECT_EQ(d->length, 8u);
    }
    if (c.warning.empty()) {
        // The streamed expression is evaluated only when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    } else {
        // Exactly one warning is allowed, so a reader that reported each repeated element or each
        // padding byte separately would fail.
        ASSERT_EQ(result.warnings.size(), 1u);
        // rfind with start position 0 can match at the very beginning and nowhere else, which
        // makes it a prefix test.
        EXPECT_EQ(result.warnings[0].rfind("two.ima: ", 0), 0u) << result.warnings[0];
        EXPECT_NE(result.warnings[0].find(c.warning), std::string::npos) << result.warnings[0];
    }
    // The object in the result belongs to the caller and has to be released before TearDown ends
    // the AppData.
    velmor::free_object(result.object);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderMessages, testing::ValuesIn(message_cases()),
                         [](const testing::TestParamInfo<MessageCase> &info) {
                             // The names are sentences with spaces and punctuation, which
                             // GoogleTest does not accept in test names, so case_name gets the
                             // index and the text to form one.
                             return velmor_testing::case_name(info.index, info.param.name);
                         });

// Inside an item the later of two equal tags is kept too, and a sequence
// repeated whole keeps the later sequence with its pixel data.
TEST(ReaderRepeatedTags, InItemsAndWholeSequences) {
    AppData app{};
    init_AppData(&app, "reader_messages_test", "1", nullptr);
    InitTagDef(&app, 0);
    DicomBytes file = meta_header(UID_EXPLICIT_VR_LITTLE_ENDIAN);
    // Returns where its pixel bytes lie.
    auto icon_sequence = [&file](const std::string &code, uint8_t fill) {
        const size_t sequence = file.begin_sequence(0x0088, 0x0200, true);
        const size_t item = file.begin_item(true);
        // This code is repeated further down in the same item with the caller's text, so each icon
        // brings one repeat of its own.
        file.explicit_padded(0x0008, 0x0100, "SH", "EARLIER");
        // One row of two columns at 8 bits makes 2 bytes, the size of the pixel value written
        // below.
        file.explicit_us(0x0028, 0x0010, {1});
        file.explicit_us(0x0028, 0x0011, {2});
        file.explicit_us(0x0028, 0x0100, {8});
        file.explicit_padded(0x0008, 0x0100, "SH", code);
        // The offset must be taken before the element is appended. The 12 bytes are 4 for the tag,
        // 2 for the VR, 2 reserved and 4 for the length.
        const size_t pixels = file.size() + 12;  // after tag, VR, reserved bytes and length
        file.explicit_element(0x7FE0, 0x0010, "OB", std::vector<uint8_t>(2, fill));
        file.end_item(item, true);
        file.end_sequence(sequence, true);
        return pixels;
    };
    // The returned offset is dropped because this whole sequence should lose to the next one.
    icon_sequence("FIRST", 0x11);
    const size_t second_pixels = icon_sequence("SECOND", 0x22);
    velmor::ReadResult result;
    ASSERT_TRUE(velmor::read_dicom_bytes(&app, file.bytes().data(), file.size(), "icons.dcm", &result))
        << result.error;
    expect_no_tag_twice(result.object->root, "icons");
    // Items are counted from 1.
    const ElementNode *item = velmor::nth_item(velmor::find_child(result.object->root, 0x0088, 0x0200), 1);
    ASSERT_NE(item, nullptr);
    const ElementNode *code = velmor::find_child(item, 0x0008, 0x0100);
    ASSERT_NE(code, nullptr);
    // This shows both rules at once: "SECOND" comes from the later sequence, and within its item
    // from the later of two codes.
    EXPECT_EQ(std::string(static_cast<const char *>(code->value), code->length), "SECOND");
    const PixelDataDescriptor *icon = velmor::pixel_descriptor(velmor::find_child(item, 0x7FE0, 0x0010));
    ASSERT_NE(icon, nullptr);
    // The two icons are alike in size, so the offset is what shows that the descriptor belongs to
    // the second.
    EXPECT_EQ(icon->offset, second_pixels);
    // Two repeats in each item and the repeated sequence.
    EXPECT_EQ(result.warnings.size(), 3u);
    velmor::free_object(result.object);
    DoneTagDef(&app);
    done_AppData(&app);
}

}  // namespace
