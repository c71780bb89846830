// Truncated and hostile files: the read ends with a clear result, keeps what
// it read, and never allocates or references more than the file holds.
#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

using Bytes = std::vector<unsigned char>;

// The element count is checked for failed reads too, since a failed read still hands over what it
// had kept. It stays 0 when there is no object.
struct HostileCase {
    const char *what;
    Bytes bytes;
    int16_t result;
    size_t elements;  // top-level elements kept
};

class Hostile : public DictionaryTest {};

TEST_F(Hostile, ReadsEndCleanly) {
    Bytes truncated_length = head();
    // These are the 4 tag bytes of (0010,0010) and 2 of the 4 length bytes, so the file ends
    // inside the length.
    truncated_length.insert(truncated_length.end(), {0x10, 0, 0x10, 0, 8, 0});
    Bytes trailing = head();
    // Three bytes cannot hold a tag, so they are passed over and the read succeeds.
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes odd_at_end = head();
    put_element(odd_at_end, 0x0010, 0x0010, 3, text_bytes("Doe"), 2);  // the pad byte is missing
    // Zero elements, each of 8 zero bytes, up to a last non-zero byte: no
    // padding, and each zero byte is looked at about once, not once an element.
    Bytes zero_elements;
    put_element(zero_elements, 0x0000, 0x0000, 4, {0, 0, 0, 0}, 2);
    // That makes 1,600,000 zero bytes, or 200,000 headers of tag (0000,0000) and length 0. None of
    // them is kept, and the last byte is too short for another header, hence result 0 and no
    // elements.
    zero_elements.resize(zero_elements.size() + 8 * 200000, 0);
    zero_elements.push_back(1);
    // The count of 1 is (0008,0010) from the head, whose group length is not kept as an element.
    // The huge lengths test the end calculation: the value starts at byte 32, and 32 + 0xFFFFFFF0
    // in 32 bits wraps to 16, which would seem to lie inside the file.
    const HostileCase cases[] = {
        {"value past the end", with(head(), 0x0010, 0x0010, 100, text_bytes("Doe ")), 1, 1},
        {"huge length", with(head(), 0x0010, 0x0010, 0xFFFFFFF0u, {}), 1, 1},
        {"undefined length", with(head(), 0x0010, 0x0010, 0xFFFFFFFFu, {}), 1, 1},
        {"pixel length past the end", with(head(), 0x7FE0, 0x0010, 1000, {1, 2, 3, 4}), 1, 1},
        {"huge pixel length", with(head(), 0x7FE0, 0x0010, 0xFFFFFFFEu, {}), 1, 1},
        {"undefined pixel length", with(head(), 0x7FE0, 0x0010, 0xFFFFFFFFu, {}), 1, 1},
        {"end inside a length", truncated_length, 1, 1},
        {"one to three bytes after the last element", trailing, 0, 1},
        {"pad byte of an odd value missing at the end", odd_at_end, 0, 2},
        {"item delimitation at the top level", with(head(), 0xFFFE, 0xE00D, 0, {}), 0, 1},
        {"item delimitation at the top level with a value",
         with(head(), 0xFFFE, 0xE00D, 4, {1, 2, 3, 4}), 0, 1},
        {"too short to detect", Bytes{8, 0, 0, 0, 4, 0}, 1, 0},
        {"zero pixel length is an ordinary element", with(head(), 0x7FE0, 0x0010, 0, {}), 0, 2},
        {"zero elements before a non-zero byte", zero_elements, 0, 0},
    };
    ScratchDir dir;
    for (const HostileCase &c : cases) {
        const std::string path = dir.file("hostile.acr");
        write_file(path, c.bytes);
        AcrObject *object = nullptr;
        EXPECT_EQ(acr_object_read(path.c_str(), &object), c.result) << c.what;
        size_t count = 0;
        if (object)
            for (const AcrNode *n = object->root->first_child; n; n = n->next) ++count;
        EXPECT_EQ(count, c.elements) << c.what;
        // The object is freed after failed reads as well, because the caller owns the part that
        // was read.
        acr_object_free(&object);
    }
}

TEST_F(Hostile, ZeroPixelLengthIsNeverAReference) {
    ScratchDir dir;
    write_file(dir.file("z.acr"), with(head(), 0x7FE0, 0x0010, 0, {}));
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("z.acr").c_str(), &object), 0);
    // Pixel data with a length is kept as a reference into the file; with length 0 there is
    // nothing to refer to, so the value stays null.
    const AcrElement &pixels = object->root->last_child->element;
    EXPECT_EQ(pixels.pixel_reference, 0);
    EXPECT_EQ(pixels.value, nullptr);
    // Saved as an ordinary element of length 0, counted in its group.
    ASSERT_EQ(acr_object_write(object, dir.file("out.acr").c_str(), 0), 0);
    Bytes expected;
    put_element(expected, 0x0008, 0x0000, 4, {}, 2);
    // A group length counts the bytes that follow it in its group: here two elements of 8 header
    // and 4 value bytes each, 24 in all.
    put32(expected, 12 + 12, 2);
    put_element(expected, 0x0008, 0x0001, 4, {}, 2);
    // The length to end counts what follows its own element: 12 for (0008,0010), 12 for the group
    // length of 7FE0 and 8 for the empty pixel element, 32 in all.
    put32(expected, 12 + 12 + 8, 2);
    put_element(expected, 0x0008, 0x0010, 4, text_bytes("ACR "), 2);
    put_element(expected, 0x7FE0, 0x0000, 4, {}, 2);
    put32(expected, 8, 2);
    put_element(expected, 0x7FE0, 0x0010, 0, {}, 2);
    EXPECT_EQ(read_bytes(dir.file("out.acr")), expected);
    acr_object_free(&object);
}

TEST_F(Hostile, PathsLongerThanTheReferenceAreRefused) {
    // The path has 5 + 300 + 4 = 309 characters, and the refusal leaves the object null.
    const std::string long_path = "/tmp/" + std::string(300, 'a') + ".acr";
    AcrObject *object = nullptr;
    EXPECT_EQ(acr_object_read(long_path.c_str(), &object), 1);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Hostile, DeeplyNestedItemsNeitherOverflowNorLoseTheStack) {
    // Items of length 0 one after the other nest one level each.
    Bytes bytes = head();
    // No item is closed, so the tree becomes 50000 levels deep. Reading, writing and freeing must
    // not use call stack for each level.
    for (int i = 0; i < 50000; ++i) put_element(bytes, 0xFFFE, 0xE000, 0, {}, 2);
    ScratchDir dir;
    write_file(dir.file("deep.acr"), bytes);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("deep.acr").c_str(), &object), 0);
    AcrElement *first = nullptr;
    EXPECT_EQ(acr_first_element(object, &first), 0);
    EXPECT_EQ(acr_object_write(object, dir.file("out.acr").c_str(), 0), 0);
    // Every item is written back; only the length to end (0008,0001) is new.
    EXPECT_EQ(read_bytes(dir.file("out.acr")).size(), bytes.size() + 12);
    acr_object_free(&object);
}

TEST_F(Hostile, ShortBinaryValuesAreHandledAsAbsent) {
    Bytes bytes = head();
    // A BD number takes 4 bytes. The text form must not read past the 2 that are there, and
    // reports the value as absent, like the empty BI value below.
    put_element(bytes, 0x0018, 0x6030, 2, {7, 0}, 2);  // a BD value of 2 bytes
    put_element(bytes, 0x0028, 0x0100, 0, {}, 2);
    ScratchDir dir;
    write_file(dir.file("s.acr"), bytes);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("s.acr").c_str(), &object), 0);
    AcrElement *element = nullptr;
    acr_first_element(object, &element);
    std::vector<std::string> values;
    for (; element; acr_next_element(object, &element)) {
        AcrRow row = {};
        ASSERT_EQ(acr_element_text(element, &row), 0);
        values.push_back(std::string(row.tag) + "=" + row.value);
        // The text in the row is allocated for the caller, who frees it.
        std::free(row.value);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"0008 0010=ACR ", "0018 6030=No Value specified.",
                                                "0028 0100=No Value specified."}));
    // Type 0 differs from the order of the file, so the write has to convert the byte order of the
    // short values too.
    acr_set_type(0);
    EXPECT_EQ(acr_object_write(object, dir.file("out.acr").c_str(), 0), 0);
    acr_object_free(&object);
}

}  // namespace
