/*
 * Checks how texts become Tcl list elements, and how bytes cross between Latin-1 and the UTF-8
 * form Tcl uses, in which a zero byte is written as C0 80.
 */
#include "list_text.h"

#include <gtest/gtest.h>

namespace scrivel {
namespace {

struct ListCase {
    const char *text;
    const char *element;
};

TEST(ListText, ElementsInBracesWhereTheyKeepTheTextElseQuoted) {
    // Once braces are ruled out, the whole text is quoted: the blanks in the text ending in a
    // backslash are escaped too, not just its last character.
    const ListCase cases[] = {
        {"", "{}"},
        {"DOE^JOHN", "{DOE^JOHN}"},
        {"1\\2\\3", "{1\\2\\3}"},               // multiple values keep their backslashes
        {"a {b} c", "{a {b} c}"},               // balanced braces
        {"a}b", "a\\}b"},                       // unbalanced: quoted
        {"{a", "\\{a"},
        {"ends in \\", "ends\\ in\\ \\\\"},     // a trailing backslash would quote the brace
        {"x\\\ny", "x\\\\\\ny"},                // backslash before a line end
        {"[cmd] $v \"q\";", "{[cmd] $v \"q\";}"},
    };
    for (const ListCase &c : cases) {
        std::string list;
        append_list_element(list, c.text);
        EXPECT_EQ(list, c.element) << c.text;
    }
}

TEST(ListText, ListOfTextsIsOneElementEach) {
    EXPECT_EQ(list_of({"0010 0010", "", "a b", "x}"}), "{0010 0010} {} {a b} x\\}");
    // No texts give an empty list, unlike one empty text, which gives a pair of braces.
    EXPECT_EQ(list_of({}), "");
}

TEST(ListText, Latin1RoundTripsEveryByte) {
    std::string all;
    // Starts at 1 because zero has a special two-byte form, tested separately below.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(utf8_to_latin1(latin1_to_utf8(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(latin1_to_utf8("M\xFCller"), "M\xC3\xBCller");
}

TEST(ListText, CharactersOutsideLatin1AreRefused) {
    std::string bytes = "kept";
    EXPECT_FALSE(utf8_to_latin1("\xE2\x82\xAC", bytes));  // the euro sign
    EXPECT_FALSE(utf8_to_latin1("\xC3", bytes));          // cut short
    EXPECT_EQ(bytes, "kept");
    // The literal is split so that the b is not read as another hex digit of the escape before it.
    ASSERT_TRUE(utf8_to_latin1(std::string("a\xC0\x80" "b", 4), bytes));  // Tcl's zero byte
    EXPECT_EQ(bytes, std::string("a\0b", 3));
}

TEST(ListText, ZeroBytesCrossAsTclWritesThem) {
    const std::string zero("a\0b", 3);
    EXPECT_EQ(latin1_to_utf8(zero), "a\xC0\x80" "b");
    std::string back;
    ASSERT_TRUE(utf8_to_latin1(latin1_to_utf8(zero), back));
    EXPECT_EQ(back, zero);
}

}  // namespace
}  // namespace scrivel
