// Byte orders and the element tree: appending, sorting, putting, removing.
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

// Builds an element whose value points into storage kept for the whole run, so a test can use it
// without freeing anything.
AcrElement element(uint16_t group, uint16_t number, std::vector<unsigned char> value = {},
                   int32_t vr = ACR_VR_AT) {
    // When the outer vector grows it moves the inner ones, and their buffers stay where they are.
    // Value pointers handed out earlier therefore remain valid.
    static std::vector<std::vector<unsigned char>> keep;
    keep.push_back(value);
    AcrElement e = {};
    e.group = group;
    e.element = number;
    e.vr = vr;
    e.length = uint32_t(value.size());
    // An empty vector may return a non-null data pointer; the null is set explicitly so that
    // length 0 goes with no value.
    e.value = keep.back().empty() ? nullptr : keep.back().data();
    return e;
}

// Allows the address of a temporary to be passed. The pointer is good until the end of the calling
// statement, so it must not be stored.
const AcrElement *ptr(const AcrElement &e) { return &e; }

// Puts group and element into one number, (0008,0010) as 0x00080010, so a list can be compared at
// once. Children of sequences are left out.
std::vector<uint32_t> top_level_tags(const AcrObject *object) {
    std::vector<uint32_t> tags;
    for (const AcrNode *node = object->root->first_child; node; node = node->next)
        tags.push_back((uint32_t(node->element.group) << 16) | node->element.element);
    return tags;
}

// Takes the length from the element and not from a closing zero, so padding spaces show in the
// comparison.
std::string value_of(const AcrNode *node) {
    return std::string(static_cast<const char *>(node->element.value), node->element.length);
}

TEST(ByteOrder, DetectionFromTheFirstLength) {
    ScratchDir dir;
    for (int type = 0; type < 4; ++type) {
        std::vector<unsigned char> bytes;
        // Detection rests on the length 4 of the first element, which has four distinct layouts:
        // 00 00 00 04 for type 0, 00 00 04 00 for type 1, 04 00 00 00 for type 2 and 00 04 00 00
        // for type 3.
        put_element(bytes, 0x0008, 0x0000, 4, {}, type);
        put32(bytes, 100, type);
        const std::string path = dir.file("t" + std::to_string(type));
        write_file(path, bytes);
        EXPECT_EQ(acr_byte_order(path.c_str()), type);
    }
    // Seven bytes are one short of a full tag and length, so there is no complete length to judge.
    write_file(dir.file("short"), std::vector<uint8_t>{8, 0, 0, 0, 4, 0, 0});
    EXPECT_EQ(acr_byte_order(dir.file("short").c_str()), -1);
    // A length of 5 matches none of the four layouts of 4.
    write_file(dir.file("none"), std::vector<uint8_t>{8, 0, 0, 0, 5, 0, 0, 0});
    EXPECT_EQ(acr_byte_order(dir.file("none").c_str()), -1);
    EXPECT_EQ(acr_byte_order(dir.file("missing").c_str()), -1);
    EXPECT_EQ(acr_host_order(), ACR_ORDER_LITTLE);  // x86_64
}

TEST(ByteOrder, ConversionTable) {
    // The number 0x01020304 as each type lays it out.
    const std::vector<unsigned char> layouts[4] = {
        {1, 2, 3, 4}, {2, 1, 4, 3}, {4, 3, 2, 1}, {3, 4, 1, 2}};
    // A 16-bit number has just its two bytes to exchange, so types 0 and 3 look alike, and so do
    // types 1 and 2. A BI value changes between these pairs and not within them.
    const std::vector<unsigned char> words[4] = {{1, 2}, {2, 1}, {2, 1}, {1, 2}};
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            // The swap works in place, so each pair of types starts from a fresh copy.
            std::vector<unsigned char> bd = layouts[from];
            acr_swap_value(bd.data(), ACR_VR_BD, 4, from, to);
            EXPECT_EQ(bd, layouts[to]) << from << "->" << to;
            std::vector<unsigned char> bi = words[from];
            acr_swap_value(bi.data(), ACR_VR_BI, 2, from, to);
            EXPECT_EQ(bi, words[to]) << from << "->" << to;
            std::vector<unsigned char> text = {'A', 'B', 'C', 'D'};
            acr_swap_value(text.data(), ACR_VR_AT, 4, from, to);
            acr_swap_value(text.data(), ACR_VR_UNKNOWN, 4, from, to);
            EXPECT_EQ(text, (std::vector<unsigned char>{'A', 'B', 'C', 'D'}));
        }
    }
    // A BD value of 8 bytes from type 0 to 2: the second number only gets the bytes step.
    std::vector<unsigned char> two = {0, 0, 1, 2, 0, 0, 1, 2};
    acr_swap_value(two.data(), ACR_VR_BD, 8, 0, 2);
    // The bytes step turns 0 0 1 2 into 0 0 2 1 in both halves. The words step then makes 2 1 0 0
    // of the first half alone.
    EXPECT_EQ(two, (std::vector<unsigned char>{2, 1, 0, 0, 0, 0, 2, 1}));
    // A short BD value is never read past its end; an odd trailing byte stays.
    std::vector<unsigned char> three = {1, 2, 3};
    acr_swap_value(three.data(), ACR_VR_BD, 3, 0, 2);
    // The first pair is exchanged and the third byte has no partner. With fewer than 4 bytes there
    // is no words step.
    EXPECT_EQ(three, (std::vector<unsigned char>{2, 1, 3}));
}

TEST(ValueAlloc, OddLengthsAndFill) {
    AcrElement text = element(0x0010, 0x0010, {}, ACR_VR_AT);
    text.length = 5;
    // The allocation also changes the element: the odd length 5 is raised to 6 in place, so length
    // and buffer agree afterwards. Text is filled with spaces, binary values with zeros.
    auto *value = static_cast<unsigned char *>(acr_value_alloc(&text));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(text.length, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(value), 6), "      ");
    std::free(value);
    AcrElement binary = element(0x0028, 0x0010, {}, ACR_VR_BI);
    binary.length = 3;
    value = static_cast<unsigned char *>(acr_value_alloc(&binary));
    EXPECT_EQ(binary.length, 4u);
    EXPECT_EQ(std::vector<unsigned char>(value, value + 4), std::vector<unsigned char>(4, 0));
    std::free(value);
    // Length 0 needs no buffer, so null is the regular answer here and not a sign of failure.
    binary.length = 0;
    EXPECT_EQ(acr_value_alloc(&binary), nullptr);
    // This length is odd, and rounding it up in 32 bits would wrap to 0. It has to be refused
    // before that.
    binary.length = 0xFFFFFFFFu;
    EXPECT_EQ(acr_value_alloc(&binary), nullptr);
}

TEST(Tree, AppendBuildsSequenceLevels) {
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_new(&object), 0);
    // A new object has its root as insertion node, so the first append goes to the top level.
    // There is no current element yet.
    EXPECT_EQ(object->insert_at, object->root);
    EXPECT_EQ(object->cursor, nullptr);
    const std::pair<uint16_t, uint16_t> tags[] = {
        {0x0008, 0x0010}, {0x0008, 0x1140}, {0xFFFE, 0xE000}, {0x0008, 0x1150},
        {0xFFFE, 0xE00D}, {0xFFFE, 0xE000}, {0x0008, 0x1155}, {0xFFFE, 0xE00D},
        {0xFFFE, 0xE0DD}, {0x0010, 0x0010}};
    // The first item tag goes below (0008,1140), and what follows becomes its sibling. After E00D
    // the next item joins the same list, and after E0DD appending returns to the top level, where
    // (0010,0010) lands.
    for (const auto &tag : tags) ASSERT_EQ(acr_object_append(object, ptr(element(tag.first, tag.second))), 0);
    EXPECT_EQ(top_level_tags(object),
              (std::vector<uint32_t>{0x00080010, 0x00081140, 0x00100010}));
    const AcrNode *sequence = object->root->first_child->next;
    std::vector<uint32_t> inner;
    for (const AcrNode *node = sequence->first_child; node; node = node->next) {
        inner.push_back((uint32_t(node->element.group) << 16) | node->element.element);
        // Items do not form a level of their own here: item tags, their contents and the
        // delimiters share the sequence as parent.
        EXPECT_EQ(node->parent, sequence);
    }
    EXPECT_EQ(inner, (std::vector<uint32_t>{0xFFFEE000, 0x00081150, 0xFFFEE00D, 0xFFFEE000,
                                            0x00081155, 0xFFFEE00D, 0xFFFEE0DD}));
    // The last-child links are checked apart from the forward chain, since appending has to keep
    // both in step.
    EXPECT_EQ(sequence->last_child->element.element, 0xE0DD);
    EXPECT_EQ(object->root->last_child->element.group, 0x0010);
    acr_object_free(&object);
    EXPECT_EQ(object, nullptr);
    acr_object_free(&object);
}

TEST(Tree, ItemDelimitationAtTopLevelIsDropped) {
    AcrObject *object = nullptr;
    acr_object_new(&object);
    ASSERT_EQ(acr_object_append(object, ptr(element(0xFFFE, 0xE00D))), 0);
    EXPECT_EQ(object->root->first_child, nullptr);
    acr_object_append(object, ptr(element(0x0010, 0x0010)));
    acr_object_append(object, ptr(element(0xFFFE, 0xE00D)));  // closes nothing: dropped
    acr_object_append(object, ptr(element(0x0010, 0x0020)));
    EXPECT_EQ(top_level_tags(object), (std::vector<uint32_t>{0x00100010, 0x00100020}));
    // Inside a sequence it closes its item.
    acr_object_append(object, ptr(element(0x0008, 0x1140)));
    acr_object_append(object, ptr(element(0xFFFE, 0xE000)));
    acr_object_append(object, ptr(element(0x0008, 0x1150)));
    acr_object_append(object, ptr(element(0xFFFE, 0xE00D)));
    // Once the item is closed, the insertion node is the sequence itself, ready to take the next
    // item as a child. The delimiter stays in the list, as the next check shows.
    EXPECT_EQ(object->insert_at, object->root->last_child);
    EXPECT_EQ(object->root->last_child->last_child->element.element, 0xE00D);
    acr_object_free(&object);
}

TEST(Tree, SortMergesDuplicatesLaterWins) {
    AcrObject *object = nullptr;
    acr_object_new(&object);
    acr_object_append(object, ptr(element(0x0010, 0x0010, text_bytes("first "))));
    acr_object_append(object, ptr(element(0x0008, 0x0010, text_bytes("rec "))));
    acr_object_append(object, ptr(element(0x0010, 0x0010, text_bytes("second"))));
    acr_object_append(object, ptr(element(0x7FE0, 0x0010)));
    acr_object_append(object, ptr(element(0x0010, 0x0010, text_bytes("third "))));
    // The three (0010,0010) elements start apart and meet through the sort. Equal tags must keep
    // their order of appending for the last one to win.
    acr_sort(object->root);
    EXPECT_EQ(top_level_tags(object), (std::vector<uint32_t>{0x00080010, 0x00100010, 0x7FE00010}));
    EXPECT_EQ(value_of(object->root->first_child->next), "third ");
    // Sorting relinks the nodes, so both ends and a backward link are checked as well as the
    // forward order.
    EXPECT_EQ(object->root->first_child->previous, nullptr);
    EXPECT_EQ(object->root->last_child->next, nullptr);
    EXPECT_EQ(object->root->last_child->previous, object->root->first_child->next);
    // The insertion node stays a live node: appending still works.
    acr_object_append(object, ptr(element(0x0020, 0x0010, text_bytes("42"))));
    acr_object_free(&object);
}

TEST(Tree, SortKeepsItemsInPlace) {
    AcrObject *object = nullptr;
    acr_object_new(&object);
    acr_object_append(object, ptr(element(0x0008, 0x1140)));
    // The elements within each item are given in falling order, so both items have something to
    // sort.
    const std::pair<uint16_t, uint16_t> tags[] = {{0xFFFE, 0xE000}, {0x0008, 0x1155}, {0x0008, 0x1150},
                                                  {0xFFFE, 0xE00D}, {0xFFFE, 0xE000}, {0x0020, 0x0001},
                                                  {0x0008, 0x0001}, {0xFFFE, 0xE00D}, {0xFFFE, 0xE0DD}};
    for (const auto &tag : tags) acr_object_append(object, ptr(element(tag.first, tag.second)));
    // Sorting from the root reaches the children of the sequence too. The FFFE tags act as fixed
    // borders: a plain sort by number would move them behind the contents and mix the two items.
    acr_sort(object->root);
    std::vector<uint32_t> inner;
    for (const AcrNode *node = object->root->first_child->first_child; node; node = node->next)
        inner.push_back((uint32_t(node->element.group) << 16) | node->element.element);
    EXPECT_EQ(inner, (std::vector<uint32_t>{0xFFFEE000, 0x00081150, 0x00081155, 0xFFFEE00D,
                                            0xFFFEE000, 0x00080001, 0x00200001, 0xFFFEE00D,
                                            0xFFFEE0DD}));
    acr_object_free(&object);
}

TEST(Tree, PutGetRemoveSeek) {
    AcrObject *object = nullptr;
    acr_object_new(&object);
    // Putting into an empty object gives its only element.
    ASSERT_EQ(acr_object_put(object, ptr(element(0x0010, 0x0020, text_bytes("ID")))), 0);
    // Unlike append, put finds the place by tag: the smaller tag goes in front although it came
    // later.
    acr_object_put(object, ptr(element(0x0008, 0x0010, text_bytes("AB"))));
    EXPECT_EQ(top_level_tags(object), (std::vector<uint32_t>{0x00080010, 0x00100020}));

    // The cursor is set so that the next put, which inserts right behind it, can be seen to leave
    // it alone.
    object->cursor = object->root->first_child;
    acr_object_put(object, ptr(element(0x0010, 0x0010, text_bytes("Doe^J"))));
    EXPECT_EQ(top_level_tags(object), (std::vector<uint32_t>{0x00080010, 0x00100010, 0x00100020}));
    EXPECT_EQ(object->cursor, object->root->first_child);  // the cursor does not move
    const AcrNode *patient = object->root->first_child->next;
    EXPECT_EQ(patient->element.length, 6u);  // odd length padded with a space
    EXPECT_EQ(value_of(patient), "Doe^J ");

    // Putting a tag that exists replaces the value, even by a longer one, and adds no second
    // element.
    acr_object_put(object, ptr(element(0x0008, 0x0010, text_bytes("CDEF"))));
    EXPECT_EQ(value_of(object->root->first_child), "CDEF");

    // Group and element serve as the search key; the call fills in value and length. The value is
    // allocated for the caller, who frees it below.
    AcrElement wanted = element(0x0010, 0x0010);
    ASSERT_EQ(acr_object_get(object, &wanted), 0);
    EXPECT_EQ(std::string(static_cast<char *>(wanted.value), wanted.length), "Doe^J ");
    EXPECT_NE(wanted.value, patient->element.value);  // a fresh copy
    std::free(wanted.value);
    // The element starts with a value, so the null afterwards shows that a failed get clears it.
    // The bytes belong to the helper's storage, so nothing leaks.
    AcrElement absent = element(0x0020, 0x0010, text_bytes("xx"));
    EXPECT_EQ(acr_object_get(object, &absent), 1);
    EXPECT_EQ(absent.value, nullptr);

    AcrNode *node = nullptr;
    // A null start node with 0xFFFF for both numbers gives the first element of the object.
    EXPECT_EQ(acr_object_seek(object, &node, 0xFFFF, 0xFFFF), 0);
    EXPECT_EQ(node, object->root->first_child);
    EXPECT_EQ(acr_object_seek(object, &node, 0x7FE0, 0x0010), 1);
    EXPECT_EQ(node, nullptr);
    // A failed seek clears the node and leaves the cursor where it was. A successful one moves the
    // cursor to the element found, as the next seek shows.
    EXPECT_EQ(object->cursor, object->root->first_child);
    node = object->root->first_child;
    EXPECT_EQ(acr_object_seek(object, &node, 0x0010, 0x0020), 0);
    EXPECT_EQ(object->cursor, object->root->last_child);

    object->cursor = object->root->first_child;
    EXPECT_EQ(acr_object_remove(object, ptr(element(0x0010, 0x0010))), 0);
    // After a removal the cursor stands on the element that followed the removed one, even though
    // it was on a different element before.
    EXPECT_EQ(object->cursor, object->root->last_child);
    object->cursor = object->root->first_child;
    // Removing a tag that is absent returns 1 and leaves the list as it was.
    EXPECT_EQ(acr_object_remove(object, ptr(element(0x0010, 0x0010))), 1);
    EXPECT_EQ(top_level_tags(object), (std::vector<uint32_t>{0x00080010, 0x00100020}));
    // Removing the insertion node keeps appending safe.
    object->cursor = object->root->first_child;
    acr_object_remove(object, ptr(element(0x0010, 0x0020)));
    acr_object_append(object, ptr(element(0x0028, 0x0010, {1, 0}, ACR_VR_BI)));
    // The new element follows (0008,0010), which shows that appending continued from a node still
    // in the tree.
    EXPECT_EQ(top_level_tags(object).back(), 0x00280010u);
    acr_object_free(&object);
}

}  // namespace
