// Which tags an edit may touch, and what a value that replaces a private
// element read with an explicit VR must be.
#include "edit_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace scrivel {
namespace {

struct TagRule {
    uint16_t group, element;
    bool may_add, may_delete;
};

TEST(EditRules, TagsTheSaveWritesOrNoDataSetHolds) {
    const TagRule rules[] = {
        // Meta elements the save writes itself, or takes from the data set.
        {0x0002, 0x0000, false, false}, {0x0002, 0x0001, false, false}, {0x0002, 0x0002, false, false},
        {0x0002, 0x0003, false, false}, {0x0002, 0x0010, false, false}, {0x0002, 0x0012, false, false},
        {0x0002, 0x0013, false, false},
        // Meta elements the save keeps as edited.
        {0x0002, 0x0016, true, true}, {0x0002, 0x0100, true, true}, {0x0002, 0x0102, true, true},
        // Command elements and the reserved odd groups: never added, but an
        // object read with them may lose them.
        {0x0000, 0x0100, false, true}, {0x0001, 0x0010, false, true}, {0x0003, 0x1000, false, true},
        {0x0005, 0x0010, false, true}, {0x0007, 0x0010, false, true}, {0xFFFF, 0x0010, false, true},
        // Items and delimiters are no elements.
        {0xFFFE, 0xE000, false, false}, {0xFFFE, 0xE00D, false, false}, {0xFFFE, 0xE0DD, false, false},
        // Standard and private elements.
        {0x0008, 0x0016, true, true}, {0x0009, 0x0010, true, true}, {0x0043, 0x1019, true, true},
        {0x6003, 0x0010, true, true}, {0x7FE0, 0x0010, true, true},
    };
    for (const TagRule &rule : rules) {
        const std::string add = refusal_to_add(rule.group, rule.element);
        const std::string remove = refusal_to_delete(rule.group, rule.element);
        char tag[10];
        std::snprintf(tag, sizeof tag, "%04X %04X", unsigned(rule.group), unsigned(rule.element));
        EXPECT_EQ(add.empty(), rule.may_add) << tag << ": " << add;
        EXPECT_EQ(remove.empty(), rule.may_delete) << tag << ": " << remove;
        // A refusal names the tag as the script wrote it.
        if (!add.empty()) {
            EXPECT_EQ(add.rfind(tag, 0), 0u) << add;
        }
        if (!remove.empty()) {
            EXPECT_EQ(remove.rfind(tag, 0), 0u) << remove;
        }
    }
}

struct ReplaceCase {
    const char *what;
    const char *read_vr;  // as the held element was read; "" for none
    int32_t new_vr;       // the dictionary's code for the new element
    uint32_t length;
    bool may;
};

TEST(EditRules, PrivateValuesAreWholeValuesOfTheVrKept) {
    const ReplaceCase cases[] = {
        {"SS kept, one value", "SS", VR_UNKNOWN, 2, true},
        {"SS kept, a byte short", "SS", VR_UNKNOWN, 1, false},
        {"SS kept, three bytes", "SS", VR_UNKNOWN, 3, false},
        {"SL kept, two values", "SL", VR_UNKNOWN, 8, true},
        {"FL kept, six bytes", "FL", VR_UNKNOWN, 6, false},
        {"FD kept, eight bytes", "FD", VR_UNKNOWN, 8, true},
        {"FD kept, four bytes", "FD", VR_UNKNOWN, 4, false},
        {"LO kept: any length", "LO", VR_UNKNOWN, 3, true},
        {"UN kept: any length", "UN", VR_UNKNOWN, 5, true},
        {"empty value", "SS", VR_UNKNOWN, 0, true},
        {"read without VR (implicit)", "", VR_UNKNOWN, 3, true},
        {"a dictionary tag takes the dictionary's VR", "SS", VR_LO, 3, true},
        {"OB or OW kept as OW, two bytes", "OW", VR_OW_OR_OB, 2, true},
        {"OB or OW kept as OW, three bytes", "OW", VR_OW_OR_OB, 3, false},
        {"OB or OW kept as OB, three bytes", "OB", VR_OW_OR_OB, 3, true},
        {"a retired tag kept as US, one byte", "US", VR_RETIRED, 1, false},
    };
    for (const ReplaceCase &c : cases) {
        ElementNode held{};
        held.group = 0x0043;
        held.element = 0x1019;
        std::strncpy(held.vr_text, c.read_vr, sizeof held.vr_text - 1);
        DicomElement element{};
        element.group = 0x0043;
        element.element = 0x1019;
        element.vr = c.new_vr;
        element.length = c.length;
        const std::string why = refusal_to_replace(&held, element);
        EXPECT_EQ(why.empty(), c.may) << c.what << ": " << why;
        if (!c.may) {
            EXPECT_NE(why.find(c.read_vr), std::string::npos) << why;
        }
    }
    DicomElement element{};
    element.vr = VR_UNKNOWN;
    element.length = 3;
    EXPECT_EQ(refusal_to_replace(nullptr, element), "");
}

}  // namespace
}  // namespace scrivel
