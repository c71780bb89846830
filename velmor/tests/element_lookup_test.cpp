// Element lookup on wide levels: the index a level gets on its first wide
// lookup finds what a walk of the level finds, and adding or deleting an
// element (or an item) is seen by the next lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmor.h"

namespace {

class ElementLookup : public ::testing::Test {
protected:
    void SetUp() override {
        init_IOObject(&io);
        ASSERT_EQ(DO_openObject(&io), 0);
    }
    void TearDown() override { DO_closeObject(&io); }

    int16_t add(uint16_t group, uint16_t element, const std::string &value) {
        DicomElement e{};
        e.group = group;
        e.element = element;
        e.value = const_cast<char *>(value.data());
        e.length = uint32_t(value.size());
        return DO_addElement(nullptr, io.object, &e);
    }
    // The value found at the top level, or "(none)".
    std::string found(uint16_t group, uint16_t element) {
        DicomElement e{};
        e.group = group;
        e.element = element;
        if (DO_searchForElement(io.object, &e) != 0) return "(none)";
        std::string value(static_cast<const char *>(e.value), e.length);
        D_Free(&e);
        return value;
    }
    bool deleted(uint16_t group, uint16_t element) {
        DicomElement e{};
        e.group = group;
        e.element = element;
        return DO_deleteElement(nullptr, io.object, &e) == 0;
    }

    IOObject io{};
};

TEST_F(ElementLookup, WideLevelSeesAddsAndDeletes) {
    for (uint16_t e = 0; e < 1000; ++e) ASSERT_EQ(add(0x0009, e, "v" + std::to_string(e)), 0);
    for (uint16_t e : {0, 31, 32, 500, 999}) EXPECT_EQ(found(0x0009, e), "v" + std::to_string(e));
    EXPECT_EQ(found(0x0009, 1000), "(none)");
    EXPECT_TRUE(deleted(0x0009, 500));
    EXPECT_EQ(found(0x0009, 500), "(none)");
    EXPECT_EQ(found(0x0009, 501), "v501");
    ASSERT_EQ(add(0x0009, 500, "again"), 0);
    EXPECT_EQ(found(0x0009, 500), "again");
    ASSERT_EQ(add(0x0009, 999, "replaced"), 0);
    EXPECT_EQ(found(0x0009, 999), "replaced");
    ASSERT_EQ(add(0x0010, 0x0010, "DOE^J"), 0);
    EXPECT_EQ(found(0x0010, 0x0010), "DOE^J");
    // Sorting the level keeps every element findable.
    ASSERT_EQ(SortCodes(io.object->root), 0);
    EXPECT_EQ(found(0x0009, 0), "v0");
    EXPECT_EQ(found(0x0010, 0x0010), "DOE^J");
}

// A wide level built by adds in any order stays in tag order with one element
// per tag, each found with its last value; adds in order are appended to the
// level's end without a walk of it (a bulk of 60,000 such adds was quadratic).
TEST_F(ElementLookup, AddsInAnyOrderKeepTheLevelOrdered) {
    struct Case {
        const char *name;
        std::vector<uint16_t> order;
    };
    std::vector<uint16_t> ascending, descending, evens_then_odds, with_replacements;
    for (uint16_t e = 0; e < 600; ++e) ascending.push_back(e);
    descending.assign(ascending.rbegin(), ascending.rend());
    for (uint16_t e = 0; e < 600; e += 2) evens_then_odds.push_back(e);
    for (uint16_t e = 1; e < 600; e += 2) evens_then_odds.push_back(e);
    for (uint16_t e = 0; e < 600; ++e) {
        with_replacements.push_back(e);
        if (e % 7 == 0) with_replacements.push_back(uint16_t(e / 2));
    }
    for (const Case &c : {Case{"ascending", ascending}, Case{"descending", descending},
                          Case{"evens then odds", evens_then_odds},
                          Case{"with replacements", with_replacements}}) {
        SCOPED_TRACE(c.name);
        DO_closeObject(&io);
        init_IOObject(&io);
        ASSERT_EQ(DO_openObject(&io), 0);
        std::vector<std::string> last_value(600);
        for (size_t i = 0; i < c.order.size(); ++i) {
            last_value[c.order[i]] = "v" + std::to_string(i);
            ASSERT_EQ(add(0x0009, c.order[i], last_value[c.order[i]]), 0);
        }
        std::vector<uint16_t> listed;
        for (const ElementNode *node = io.object->root->child; node; node = node->next)
            listed.push_back(node->element);
        EXPECT_EQ(listed, ascending);
        for (uint16_t e : {0, 1, 32, 299, 300, 599}) EXPECT_EQ(found(0x0009, e), last_value[e]) << e;
        // An add after a delete, and one past the end, still land in order.
        ASSERT_TRUE(deleted(0x0009, 300));
        ASSERT_EQ(add(0x0009, 300, "back"), 0);
        ASSERT_EQ(add(0x0011, 0x0001, "after"), 0);
        listed.clear();
        for (const ElementNode *node = io.object->root->child; node; node = node->next)
            listed.push_back(node->element);
        ASSERT_EQ(listed.size(), 601u);
        EXPECT_EQ(std::vector<uint16_t>(listed.begin(), listed.end() - 1), ascending);
        EXPECT_EQ(found(0x0009, 300), "back");
        EXPECT_EQ(found(0x0011, 0x0001), "after");
    }
}

TEST_F(ElementLookup, ManyItemsAndItemsAdded) {
    DicomElement sequence{};
    sequence.group = 0x0054;
    sequence.element = 0x0012;
    sequence.vr = VR_SQ;
    ASSERT_EQ(DO_addElement(nullptr, io.object, &sequence), 0);
    ElementNode *cursor = nullptr;
    for (int n = 1; n <= 50; ++n) {
        DE_search(nullptr, io.object, &cursor, 0xFFFF, 0xFFFF, 0);
        ASSERT_EQ(DE_search(nullptr, io.object, &cursor, 0x0054, 0x0012, -1), 0) << n;
        // Item n holds (0054,0018) with its number.
        const std::string number = std::to_string(n);
        DicomElement name{};
        name.group = 0x0054;
        name.element = 0x0018;
        name.value = const_cast<char *>(number.data());
        name.length = uint32_t(number.size());
        ASSERT_EQ(DE_add(nullptr, io.object, &name), 0);
        // Every item so far is found by its number after each addition.
        for (int k : {1, n / 2 + 1, n}) {
            DE_search(nullptr, io.object, &cursor, 0xFFFF, 0xFFFF, 0);
            ASSERT_EQ(DE_search(nullptr, io.object, &cursor, 0x0054, 0x0012, int16_t(k)), 0);
            ASSERT_EQ(DE_search(nullptr, io.object, &cursor, 0x0054, 0x0018, 0), 0);
            EXPECT_EQ(std::string(static_cast<const char *>(cursor->value), cursor->length),
                      std::to_string(k));
        }
    }
    DE_search(nullptr, io.object, &cursor, 0xFFFF, 0xFFFF, 0);
    EXPECT_NE(DE_search(nullptr, io.object, &cursor, 0x0054, 0x0012, 51), 0);
}

}  // namespace
