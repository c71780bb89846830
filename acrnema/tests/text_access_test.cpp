// Elements and dictionary entries as text rows: showing, editing, deleting.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

AcrElement raw(uint16_t group, uint16_t number, int32_t vr, std::vector<unsigned char> &bytes) {
    AcrElement e = {};
    e.group = group;
    e.element = number;
    e.vr = vr;
    e.length = uint32_t(bytes.size());
    e.value = bytes.empty() ? nullptr : bytes.data();
    return e;
}

std::string row_value(const AcrElement &element) {
    AcrRow row = {};
    if (acr_element_text(&element, &row) != 0) return "<failed>";
    std::string text = row.value ? row.value : "<null>";
    std::free(row.value);
    return text;
}

std::vector<std::string> rows(AcrObject *object) {
    std::vector<std::string> out;
    AcrElement *element = nullptr;
    acr_first_element(object, &element);
    while (element) {
        AcrRow row = {};
        acr_element_text(element, &row);
        out.push_back(std::string(row.tag) + "|" + (row.name ? row.name : "N/A") + "|" + row.value);
        std::free(row.value);
        if (!object->cursor) break;
        acr_next_element(object, &element);
    }
    return out;
}

class TextAccess : public DictionaryTest {};

TEST_F(TextAccess, ValueTextByRepresentation) {
    struct Case {
        const char *what;
        uint16_t group, element;
        int32_t vr;
        std::vector<unsigned char> bytes;
        std::string text;
    };
    const int16_t numbers[3] = {1, -2, 300};
    std::vector<unsigned char> three(6), one = {5, 0};
    std::memcpy(three.data(), numbers, 6);
    const uint32_t big = 4000000000u;
    std::vector<unsigned char> bd(4);
    std::memcpy(bd.data(), &big, 4);
    std::vector<Case> cases = {
        {"BI of a tag listed as AT, three numbers", 0x0028, 0x0009, ACR_VR_BI, three, "1\\-2\\300"},
        {"BI of a US tag, three numbers", 0x0028, 0x0010, ACR_VR_BI, three, "1\\65534\\300"},
        {"BI one number", 0x0028, 0x0010, ACR_VR_BI, one, "5"},
        {"BI 65535 of a US tag shows unsigned", 0x0028, 0x0010, ACR_VR_BI, {0xFF, 0xFF}, "65535"},
        {"BI 65535 of an SS tag shows signed", 0x0018, 0x9219, ACR_VR_BI, {0xFF, 0xFF}, "-1"},
        {"BI 65535 of an overlay SS tag shows signed", 0x6002, 0x0050, ACR_VR_BI, {0xFF, 0xFF}, "-1"},
        {"BI 65535 of a tag listed as AT shows signed", 0x0028, 0x0009, ACR_VR_BI, {0xFF, 0xFF}, "-1"},
        {"BI of US or SS shows unsigned without an object", 0x0028, 0x0106, ACR_VR_BI, {0xFF, 0xFF}, "65535"},
        {"BD unsigned", 0x0018, 0x6030, ACR_VR_BD, bd, "4000000000"},
        {"BD shorter than four bytes", 0x0018, 0x6030, ACR_VR_BD, {1, 2}, "No Value specified."},
        {"text with padding", 0x0010, 0x0010, ACR_VR_AT, text_bytes("Doe^J "), "Doe^J "},
        {"numeric text", 0x0018, 0x0050, ACR_VR_AN, text_bytes("2.5 "), "2.5 "},
        {"unknown bytes", 0x0009, 0x1001, ACR_VR_UNKNOWN, {0x41, 0xFF}, "41\\FF"},
        {"length 0", 0x0010, 0x0010, ACR_VR_AT, {}, "No Value specified."},
        {"pixel data", 0x7FE0, 0x0010, ACR_VR_BI, {1, 2}, "Do not edit!"},
    };
    for (Case &c : cases) {
        const AcrElement element = raw(c.group, c.element, c.vr, c.bytes);
        EXPECT_EQ(row_value(element), c.text) << c.what;
    }
    // A long text gets a buffer of its own size.
    std::vector<unsigned char> long_text(3001, 'x');
    EXPECT_EQ(row_value(raw(0x0010, 0x0010, ACR_VR_AT, long_text)), std::string(3001, 'x'));
}

TEST_F(TextAccess, ModifyByRepresentation) {
    struct Case {
        const char *what;
        const char *tag;
        const char *value;  // null: no value text
        int16_t result;
        uint32_t length;
        std::string shown;  // value text of the row afterwards ("" when not stored)
    };
    const Case cases[] = {
        {"BI one number", "0028 0010", "512", 0, 2, "512"},
        {"BI three numbers", "0028 0010", "1\\2\\3", 0, 6, "1\\2\\3"},
        {"BI with blanks around the numbers", "0018 9219", " 7 \\ -8\t", 0, 4, "7\\-8"},
        {"BI with trailing text", "0028 0010", "12abc", 1, 0, ""},
        {"BI hexadecimal", "0028 0010", "0x10", 1, 0, ""},
        {"BI decimal fraction", "0028 0010", "1.5", 1, 0, ""},
        {"BI upper end of SS", "0018 9219", "32767", 0, 2, "32767"},
        {"BI lower end of SS", "0018 9219", "-32768", 0, 2, "-32768"},
        {"BI past what SS shows back", "0018 9219", "40000", 1, 0, ""},
        {"BI 65535 of SS", "0018 9219", "65535", 1, 0, ""},
        {"BI letter in the middle", "0028 0010", "1\\x\\3", 1, 0, ""},
        {"BI out of range of US", "0028 0010", "65536", 1, 0, ""},
        {"BI below range of SS", "0018 9219", "-32769", 1, 0, ""},
        {"BI empty piece", "0028 0010", "1\\\\3", 1, 0, ""},
        {"BD", "0018 6030", "4000000000", 0, 4, "4000000000"},
        {"BD without number", "0018 6030", "abc", 1, 0, ""},
        {"BD past 32 bits", "0018 6030", "4294967296", 1, 0, ""},
        {"BD upper end", "0018 6030", "4294967295", 0, 4, "4294967295"},
        {"BD negative", "0018 6030", "-1", 1, 0, ""},
        {"BD two values", "0018 6030", "1\\2", 1, 0, ""},
        {"BD decimal fraction", "0018 6030", "1.5", 1, 0, ""},
        {"BD empty", "0018 6030", "", 1, 0, ""},
        {"AT odd length is padded", "0010 0010", "Smith", 0, 6, "Smith "},
        {"AN", "0018 0050", "2.5", 0, 4, "2.5 "},
        {"unknown tag refuses a value text", "0009 1001", "hello", 1, 0, ""},
        {"unknown tag without value text", "0009 1001", nullptr, 0, 0, "No Value specified."},
        {"null value text", "0010 0020", nullptr, 0, 0, "No Value specified."},
        {"lower-case tag text", "0028 0011", "3", 0, 2, "3"},
    };
    for (const Case &c : cases) {
        AcrObject *object = nullptr;
        acr_object_new(&object);
        EXPECT_EQ(acr_modify_text(object, c.tag, c.value), c.result) << c.what;
        const std::vector<std::string> shown = rows(object);
        if (c.shown.empty()) {
            EXPECT_TRUE(shown.empty()) << c.what;
        } else {
            ASSERT_EQ(shown.size(), 1u) << c.what;
            const std::string row = shown[0];
            EXPECT_EQ(row.substr(row.rfind('|') + 1), c.shown) << c.what;
            EXPECT_EQ(object->root->first_child->element.length, c.length) << c.what;
            EXPECT_EQ(object->root->first_child->element.byte_order, 0) << c.what;
        }
        acr_object_free(&object);
    }
}

std::string shown_of(AcrObject *object, uint16_t group, uint16_t number) {
    for (AcrNode *node = object->root->first_child; node; node = node->next) {
        if (node->element.group != group || node->element.element != number) continue;
        AcrRow row = {};
        if (acr_object_element_text(object, &node->element, &row) != 0) return "<failed>";
        std::string text = row.value ? row.value : "<null>";
        std::free(row.value);
        return text;
    }
    return "<absent>";
}

// BI numbers take the range, and show the sign, of the VR the dictionary's
// text lists for their tag; "US or SS" follow Pixel Representation (0028,0103),
// and of a three-valued one (a lookup table descriptor) only the second does.
TEST_F(TextAccess, BiNumbersBySign) {
    struct Case {
        const char *what;
        const char *representation;  // (0028,0103) of the object; null: none
        const char *tag;
        const char *value;
        int16_t result;
        const char *shown;  // after the modify; "<absent>" when refused
    };
    const Case cases[] = {
        {"US takes 65535", nullptr, "0028 0010", "65535", 0, "65535"},
        {"US takes 40000", nullptr, "0028 0010", "40000", 0, "40000"},
        {"US refuses -1", nullptr, "0028 0010", "-1", 1, "<absent>"},
        {"US refuses -32768", nullptr, "0028 0010", "-32768", 1, "<absent>"},
        {"US refuses 65536", nullptr, "0028 0010", "65536", 1, "<absent>"},
        {"US checks every value", nullptr, "0028 0010", "1\\2\\-1", 1, "<absent>"},
        {"SS takes both ends", nullptr, "0018 9219", "-32768\\32767", 0, "-32768\\32767"},
        {"SS refuses 32768", nullptr, "0018 9219", "32768", 1, "<absent>"},
        {"overlay SS takes -300", nullptr, "6002 0050", "-300\\2", 0, "-300\\2"},
        {"US or SS without (0028,0103) is unsigned", nullptr, "0028 0107", "40000", 0, "40000"},
        {"US or SS, unsigned image", "0", "0028 0120", "63536", 0, "63536"},
        {"US or SS, unsigned image refuses -1", "0", "0028 0106", "-1", 1, "<absent>"},
        {"US or SS, signed image", "1", "0028 0106", "-2000", 0, "-2000"},
        {"US or SS, signed image refuses 40000", "1", "0028 0107", "40000", 1, "<absent>"},
        {"xs, signed image", "1", "0028 0104", "-5", 0, "-5"},
        {"descriptor, signed image", "1", "0028 3002", "40000\\-5\\16", 0, "40000\\-5\\16"},
        {"descriptor, signed image, first value", "1", "0028 3002", "-1\\0\\16", 1, "<absent>"},
        {"descriptor, unsigned image", "0", "0028 3002", "4096\\40000\\16", 0, "4096\\40000\\16"},
        {"a tag listed as AT stays signed", nullptr, "0028 0009", "-2", 0, "-2"},
    };
    for (const Case &c : cases) {
        AcrObject *object = nullptr;
        acr_object_new(&object);
        if (c.representation) {
            ASSERT_EQ(acr_modify_text(object, "0028 0103", c.representation), 0) << c.what;
        }
        EXPECT_EQ(acr_modify_text(object, c.tag, c.value), c.result) << c.what << ": " << acr_modify_last_error();
        unsigned group = 0, number = 0;
        std::sscanf(c.tag, "%x %x", &group, &number);
        EXPECT_EQ(shown_of(object, uint16_t(group), uint16_t(number)), c.shown) << c.what;
        acr_object_free(&object);
    }
}

// A text equal to what an element's row shows is taken, and leaves the
// element as it was, even where a new value of that text would be refused
// or stored otherwise.
TEST_F(TextAccess, WritingBackWhatTheRowShowsChangesNothing) {
    struct Case {
        const char *what;
        uint16_t group, element;
        int32_t vr;
        std::vector<unsigned char> bytes;
        const char *text;  // written back
    };
    std::vector<Case> cases = {
        {"a tag outside the dictionary", 0x0009, 0x0010, ACR_VR_UNKNOWN, {1, 2, 3, 4}, "01\\02\\03\\04"},
        {"BI without value", 0x0028, 0x0010, ACR_VR_BI, {}, "No Value specified."},
        {"BD of eight bytes", 0x0018, 0x6030, ACR_VR_BD, {1, 0, 0, 0, 2, 0, 0, 0}, "1"},
        {"AN padding aside", 0x0018, 0x0050, ACR_VR_AN, text_bytes("2.5 "), "2.5"},
        {"AT with a zero byte", 0x0010, 0x0010, ACR_VR_AT, {'A', 0, 'B', ' '}, "A"},
        {"US or SS above 32767 on a signed image", 0x0028, 0x0106, ACR_VR_BI, {0x30, 0xF8}, "-2000"},
    };
    for (Case &c : cases) {
        AcrObject *object = nullptr;
        acr_object_new(&object);
        ASSERT_EQ(acr_modify_text(object, "0028 0103", "1"), 0);
        const AcrElement element = raw(c.group, c.element, c.vr, c.bytes);
        ASSERT_EQ(acr_object_put(object, &element), 0) << c.what;
        char tag[10];
        std::snprintf(tag, sizeof tag, "%04X %04X", unsigned(c.group), unsigned(c.element));
        EXPECT_EQ(acr_element_shows_text(object, tag, c.text), 1) << c.what;
        EXPECT_EQ(acr_modify_text(object, tag, c.text), 0) << c.what << ": " << acr_modify_last_error();
        const AcrNode *node = object->root->first_child;
        while (node && !(node->element.group == c.group && node->element.element == c.element)) node = node->next;
        ASSERT_NE(node, nullptr) << c.what;
        ASSERT_EQ(node->element.length, c.bytes.size()) << c.what;
        if (!c.bytes.empty()) {
            EXPECT_EQ(std::memcmp(node->element.value, c.bytes.data(), c.bytes.size()), 0) << c.what;
        }
        EXPECT_EQ(acr_element_shows_text(object, tag, "something else"), 0) << c.what;
        acr_object_free(&object);
    }
}

TEST_F(TextAccess, WalkEditDelete) {
    AcrObject *object = nullptr;
    acr_object_new(&object);
    AcrElement *element = reinterpret_cast<AcrElement *>(1);
    EXPECT_EQ(acr_first_element(object, &element), 0);  // empty object
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(object->cursor, nullptr);

    ASSERT_EQ(acr_modify_text(object, "0010 0010", "Doe^John"), 0);
    acr_first_element(object, &element);
    EXPECT_EQ(object->cursor, nullptr);  // one element: the walk is over

    acr_modify_text(object, "0028 0010", "4");
    acr_modify_text(object, "0008 0010", "ACR-NEMA 2.0");
    acr_modify_text(object, "0009 1001", nullptr);
    acr_modify_text(object, "0010 0010", "Roe^Jane");  // replaces
    EXPECT_EQ(rows(object), (std::vector<std::string>{
                                "0008 0010|Recognition Code|ACR-NEMA 2.0",
                                "0009 1001|N/A|No Value specified.",
                                "0010 0010|Patient's Name|Roe^Jane",
                                "0028 0010|Rows|4"}));
    EXPECT_EQ(acr_delete_text(object, "0009 1001"), 0);
    EXPECT_EQ(acr_delete_text(object, "0020 0010"), 0);  // not there: still 0
    EXPECT_EQ(acr_delete_text(object, "zz"), 0);
    EXPECT_EQ(rows(object).size(), 3u);
    // A pixel data element made from text is an ordinary element.
    ASSERT_EQ(acr_modify_text(object, "7FE0 0010", "1\\2"), 0);
    EXPECT_EQ(object->root->last_child->element.pixel_reference, 0);
    ScratchDir dir;
    acr_set_type(2);
    ASSERT_EQ(acr_object_write(object, dir.file("t.acr").c_str(), 0), 0);
    AcrObject *back = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("t.acr").c_str(), &back), 0);
    const auto *ref = static_cast<const AcrPixelRef *>(back->root->last_child->element.value);
    EXPECT_EQ(ref->length, 4u);
    acr_object_free(&back);
    acr_object_free(&object);
}

TEST_F(TextAccess, DictionaryRows) {
    const int32_t count = acr_def_count();
    ASSERT_GT(count, 0);
    int32_t index_0008_0010 = -1;
    for (int32_t i = 0; i < count; ++i) {
        AcrRow row = {};
        ASSERT_EQ(acr_def_entry_text(i, &row), 0);
        EXPECT_EQ(row.value, nullptr);
        if (std::string(row.tag) == "0008 0010") {
            index_0008_0010 = i;
            EXPECT_STREQ(row.name, "Recognition Code");
        }
    }
    EXPECT_GE(index_0008_0010, 0);
    AcrRow untouched = {};
    untouched.tag[0] = 'z';
    EXPECT_EQ(acr_def_entry_text(count, &untouched), 1);
    EXPECT_EQ(acr_def_entry_text(-1, &untouched), 1);
    EXPECT_EQ(untouched.tag[0], 'z');

    struct Query {
        const char *tag;
        int16_t multi;
        int32_t vr;
    };
    const Query queries[] = {
        {"0028 0010", 0, ACR_VR_BI}, {"0028 1050", 1, ACR_VR_AN}, {"0010 0010", 0, ACR_VR_AT},
        {"6002 0050", 1, ACR_VR_BI}, {"0008 0001", 0, ACR_VR_BD}, {"0009 1001", 0, ACR_VR_UNKNOWN},
        {"7fe0 0010", 0, ACR_VR_BI},
        {"garbage", 0, ACR_VR_BD},  // reads as 0000 0000, the command group length
    };
    for (const Query &q : queries) {
        EXPECT_EQ(acr_is_multi(q.tag), q.multi) << q.tag;
        EXPECT_EQ(acr_vr_of_text(q.tag), q.vr) << q.tag;
    }
}

TEST_F(TextAccess, ByteOrderTypeOfFilesAndSettings) {
    EXPECT_EQ(acr_get_type(sample(16, 0).c_str()), 0);
    EXPECT_EQ(acr_get_type(nullptr), 0);
    EXPECT_EQ(acr_get_type(sample(16, 3).c_str()), 3);
    acr_set_type(1);
    EXPECT_EQ(acr_get_type(nullptr), 1);
    acr_set_type(4);
    acr_set_type(-1);
    EXPECT_EQ(acr_get_type(nullptr), 1);
    EXPECT_EQ(acr_get_type("/nonexistent/file.acr"), -1);
}

TEST_F(TextAccess, PrintListsEveryElement) {
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(sample(8, 2).c_str(), &object), 0);
    testing::internal::CaptureStdout();
    acr_print_object(object);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("0028  0010  4\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("0009  0010  01\\02\\03\\04\\05\\06\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("7FE0  0010  Pixel Data\n"), std::string::npos) << printed;
    acr_object_free(&object);
}

}  // namespace
