// Element lookup on wide levels: the index a level gets on its first wide
// lookup finds what a walk of the level finds, and adding or deleting an
// element (or an item) is seen by the next lookup.
#include <gtest/gtest.h>

#include <string>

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
