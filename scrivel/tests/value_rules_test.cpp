// The rules a new value text meets beyond its form: the characters each text
// VR takes (PS 3.5's table of VRs and its control characters), the later
// text VRs UC, UR and UT with their own limits, the character set of the
// level a value goes to, the VR a "US or SS" element takes from Pixel
// Representation, and what an element already shows taken back unchecked.
#include "value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "velmor.h"

namespace scrivel {
namespace {

using Bytes = std::vector<uint8_t>;

// Adds no padding: the node's length is the text's own byte count, odd ones included, so "ISO_IR
// 100 " gives 11 bytes. A text that has to be even must bring its own blank.
Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Copies the number in the host's own byte order. On a little-endian host word(1) is 01 00, the
// same order as the byte lists written out by hand further down.
Bytes word(uint16_t value) {
    Bytes bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

// An element level (a data set's root) with the elements given, linked as
// the core links them: the children of the root, the root their parent.
class Level {
public:
    Level() = default;
    // Each node points at root_ as its parent and into values_ for its bytes, so a copied level
    // would hold nodes that still point into the source object.
    Level(const Level &) = delete;
    Level &operator=(const Level &) = delete;

    // Appends in call order, without sorting by tag or replacing an element already there. The
    // bytes are copied into values_ first, so the caller's vector may be a temporary. The returned
    // node stays valid as long as the level does.
    ElementNode *add(uint16_t group, uint16_t element, const Bytes &value) {
        values_.push_back(value);
        nodes_.emplace_back();
        ElementNode &node = nodes_.back();
        node.group = group;
        node.element = element;
        // An element without a value gets a null pointer and length 0, rather than whatever data()
        // gives for an empty vector.
        node.value = values_.back().empty() ? nullptr : values_.back().data();
        node.length = uint32_t(values_.back().size());
        node.parent = &root_;
        // The walk goes over links, not nodes, so the first child (the root's own link is still
        // null) needs no special case. It ends only because new nodes start with a null next.
        ElementNode **link = &root_.child;
        while (*link) link = &(*link)->next;
        *link = &node;
        return &node;
    }
    ElementNode *root() { return &root_; }

private:
    ElementNode root_{};
    // Lists, not vectors: growing them never moves an entry, and the next, child and value
    // pointers set in add() rely on that.
    std::list<ElementNode> nodes_;
    std::list<Bytes> values_;
};

class ValueRules : public ::testing::Test {
protected:
    // The dictionary goes into an AppData that has already been set up, hence the order. A fatal
    // failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(init_AppData(&app, "value_rules_test", "1", nullptr), 0);
        ASSERT_EQ(InitTagDef(&app, 0), 0) << "the build tree's dicom.dic must load";
    }
    // Undoes SetUp in reverse: the tag dictionary first, then the AppData that holds it.
    void TearDown() override {
        DoneTagDef(&app);
        done_AppData(&app);
    }
    AppData app{};
};

// The text is a std::string so that long cases can be built by count. It is handed on through
// c_str(), so a zero character inside it would cut it short.
struct RuleCase {
    const char *tag;
    std::string text;
    const char *problem;  // "" when the text reads
};

// Runs each case and goes on after a mismatch, so one run reports all the failing rows. A null
// level means the text is judged without a data set, and so without a character set or Pixel
// Representation to look up.
void expect_rules(AppData *app, const std::vector<RuleCase> &cases, const ElementNode *level = nullptr) {
    for (const RuleCase &c : cases) {
        ParsedElement parsed;
        const int16_t status = element_from_text(app, c.tag, c.text.c_str(), parsed, level);
        // Some texts run to thousands of characters, so the failure message shows only the first
        // 40.
        const std::string what = std::string(c.tag) + " \"" + c.text.substr(0, 40) + "\"";
        EXPECT_EQ(status, c.problem[0] ? 1 : 0) << what;
        EXPECT_EQ(parsed.problem, c.problem) << what;
        if (status == 0) {
            // An accepted text is stored byte for byte and padded to an even length: "a\x1B(Bb"
            // has 5 bytes and must give 6, while an empty text stays at 0.
            EXPECT_EQ(parsed.element.length, c.text.size() + c.text.size() % 2) << what;
        }
    }
}

// These messages are compared whole with the parser's problem text, so a change of wording there
// has to be made here too.
constexpr const char *kLoControls = "LO takes no control characters other than ESC";
constexpr const char *kShControls = "SH takes no control characters other than ESC";
constexpr const char *kUcControls = "UC takes no control characters other than ESC";
constexpr const char *kPnControls = "PN takes no control characters other than TAB and ESC (no LF, FF or CR)";
constexpr const char *kPnComponents =
    "PN takes at most five components (joined by ^) in each of at most three component groups (joined by =)";
constexpr const char *kAeRule = "AE takes printable ASCII characters, no backslashes, and no value of blanks only";
constexpr const char *kLtControls = "LT takes no control characters other than CR, LF, FF, ESC and TAB";
constexpr const char *kStControls = "ST takes no control characters other than CR, LF, FF, ESC and TAB";
constexpr const char *kUtControls = "UT takes no control characters other than CR, LF, FF, ESC and TAB";
constexpr const char *kUrRule =
    "UR takes one URI or URL of the characters RFC 3986 allows: no blanks but trailing padding, no backslashes";

// (0008,1090) LO, (0008,0050) SH, (0008,0119) UC, (0018,9908) UC 1-n,
// (0010,0010) PN, (0008,0054) AE 1-n, (0020,4000) LT, (0008,0081) ST,
// (0032,1066) UT, (0008,1190) UR.
TEST_F(ValueRules, CharactersByVr) {
    // No level is given, so a byte such as \xE9 counts as one character. PN components are counted
    // per value and group: in "A^B\\C^D^E^F^G^H" the second value has six and is refused, while 5,
    // 5 and 1 components in three groups pass. Literals such as "a\x07" "b" are split because a
    // hex escape takes in every hex digit that follows, and "\x07b" would be the single character
    // 0x7B.
    expect_rules(&app, {
        {"0008 1090", "line1\nline2", kLoControls}, {"0008 1090", "a\tb", kLoControls},
        {"0008 1090", "a\rb", kLoControls}, {"0008 1090", "a\x07" "b", kLoControls},
        {"0008 1090", "a\x7F", kLoControls}, {"0008 1090", "a\x85", kLoControls},
        {"0008 1090", "a\x1B(Bb", ""}, {"0008 1090", "caf\xE9", ""}, {"0008 1090", "A\\B C", ""},
        {"0008 0050", "a\tb", kShControls}, {"0008 0050", "\x1B$B", ""},
        {"0008 0119", "a\nb", kUcControls}, {"0008 0119", std::string(65, 'U'), ""},
        {"0018 9908", "first\\" + std::string(300, 'u'), ""}, {"0018 9908", "a\\b\tc", kUcControls},
        {"0010 0010", "Doe\nJohn", kPnControls}, {"0010 0010", "Doe\fJohn", kPnControls},
        {"0010 0010", "Doe\rJohn", kPnControls}, {"0010 0010", "Doe\x07", kPnControls},
        {"0010 0010", "Doe\tJohn", ""}, {"0010 0010", "Doe^John\x1B", ""},
        {"0010 0010", "Doe^John^A^B^C", ""}, {"0010 0010", "Doe^John^A^B^C^D", kPnComponents},
        {"0010 0010", "A=B=C", ""}, {"0010 0010", "A=B=C=D", kPnComponents},
        {"0010 0010", "A^B\\C^D^E^F^G^H", kPnComponents}, {"0010 0010", "A^B^C^D^E=F^G^H^I^J=K", ""},
        {"0008 0054", "STATION\t", kAeRule}, {"0008 0054", "  ", kAeRule}, {"0008 0054", " ", kAeRule},
        {"0008 0054", "A\\ ", kAeRule}, {"0008 0054", "caf\xE9", kAeRule}, {"0008 0054", "ST ATION", ""},
        {"0008 0054", "A\\B", ""}, {"0008 0054", "", ""},
        {"0020 4000", "a\r\nb\tc\fd\x1B" "e\\f", ""}, {"0020 4000", "a\x07", kLtControls},
        {"0020 4000", "a\x0B", kLtControls},
        {"0008 0081", "a\nb", ""}, {"0008 0081", "a\x08", kStControls},
        {"0032 1066", std::string(10241, 'A'), ""}, {"0032 1066", "a\nb\\c", ""},
        {"0032 1066", "a\x07", kUtControls},
        {"0008 1190", "http://host/" + std::string(1988, 'a'), ""}, {"0008 1190", "http://a/b ", ""},
        {"0008 1190", "http://a/b?c=d&e=%20#f", ""}, {"0008 1190", "http://a b", kUrRule},
        {"0008 1190", "http://a\\b", kUrRule}, {"0008 1190", "http://a/\t", kUrRule},
        {"0008 1190", "http://a/{b}", kUrRule},
    });
}

// PS 3.5 allows up to 2^32-2 bytes for each; UC is multi-valued, UT and UR
// are not, so a backslash is a character of UT.
TEST_F(ValueRules, LaterTextVrsHaveTheirOwnLimits) {
    // 70000 is more than a 16-bit length can hold (65535), so a length narrowed on the way would
    // show. It is also even, so no padding is added and the stored length equals the text's.
    const std::string long_text(70000, 'x');
    for (const char *tag : {"0032 1066", "0008 0119", "0008 1190"}) {
        ParsedElement parsed;
        ASSERT_EQ(element_from_text(&app, tag, long_text.c_str(), parsed), 0) << tag;
        EXPECT_EQ(parsed.element.length, long_text.size()) << tag;
    }
    ParsedElement parsed;
    ASSERT_EQ(element_from_text(&app, "0032 1066", "a\\b", parsed), 0);
    // Three characters, the backslash among them, plus one byte of padding.
    EXPECT_EQ(parsed.element.length, 4u);
}

TEST_F(ValueRules, Iso_Ir_192_CountsCharacters) {
    Level utf8;
    utf8.add(0x0008, 0x0005, bytes_of("ISO_IR 192"));
    // Counted in bytes this would break the SH limit of 16; counted in characters it is well
    // inside.
    const std::string nine = "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA"
                             "\xE9\x83\x8E\xE5\xB1\xB1";  // 9 characters, 27 bytes
    std::string e_acute_64;
    // 64 characters in 128 bytes, exactly at the LO limit; the case that adds one "e" makes 65 and
    // must fail.
    for (int i = 0; i < 64; ++i) e_acute_64 += "\xC3\xA9";
    const char *sh_rule = "SH takes at most 16 characters a value";
    // The last case holds the two bytes C2 85, which decode to the single control character
    // U+0085. The control check therefore has to look at decoded characters, not only at bytes
    // below 0x20.
    const std::vector<RuleCase> under_utf8 = {
        {"0008 0050", nine, ""}, {"0008 1090", e_acute_64, ""}, {"0008 1090", e_acute_64 + "e", "LO takes at most 64 characters a value"},
        {"0010 0010", "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E", ""},
        {"0008 1090", "a\xC2\x85", kLoControls},
    };
    expect_rules(&app, under_utf8, utf8.root());
    Level latin1;
    latin1.add(0x0008, 0x0005, bytes_of("ISO_IR 100"));
    // Nine characters of two bytes each in UTF-8: 18 bytes, 18 characters of ISO 8859-1.
    std::string e_acute_9;
    for (int i = 0; i < 9; ++i) e_acute_9 += "\xC3\xA9";
    // The same 18 bytes three times: 9 characters under ISO_IR 192 pass, but 18 characters under
    // ISO_IR 100, or with no level at all, exceed 16.
    expect_rules(&app, {{"0008 0050", e_acute_9, ""}}, utf8.root());
    expect_rules(&app, {{"0008 0050", e_acute_9, sh_rule}}, latin1.root());
    expect_rules(&app, {{"0008 0050", e_acute_9, sh_rule}});
}

TEST_F(ValueRules, UsOrSsFollowsPixelRepresentation) {
    Level unsigned_image, signed_image, other;
    unsigned_image.add(0x0028, 0x0103, word(0));
    signed_image.add(0x0028, 0x0103, word(1));
    // This level has no Pixel Representation. It and the null level are expected to behave like
    // Pixel Representation 0, down to the wording of the message.
    other.add(0x0010, 0x0010, bytes_of("X^Y "));
    const char *us_rule = "US (\"US or SS\" by Pixel Representation 0) takes whole numbers of 0 to 65535";
    const char *ss_rule = "SS (\"US or SS\" by Pixel Representation 1) takes whole numbers of -32768 to 32767";
    struct Case {
        ElementNode *level;
        const char *text;
        const char *problem;
        Bytes value;
    };
    // 65535 and -1 are stored as the same bytes FF FF, so what tells the two readings apart is
    // which text is refused. In the two-value case -2000 is 0xF830, stored as 30 F8, and 32767 is
    // 0x7FFF, stored as FF 7F.
    const Case cases[] = {
        {unsigned_image.root(), "-1", us_rule, {}},
        {unsigned_image.root(), "65535", "", word(65535)},
        {signed_image.root(), "65535", ss_rule, {}},
        {signed_image.root(), "-1", "", word(0xFFFF)},
        {signed_image.root(), "-2000\\32767", "", {0x30, 0xF8, 0xFF, 0x7F}},
        {other.root(), "-1", us_rule, {}},
        {nullptr, "-1", us_rule, {}},
    };
    for (const Case &c : cases) {
        for (const char *tag : {"0028 0106", "0028 0120", "0040 9216"}) {
            ParsedElement parsed;
            const int16_t status = element_from_text(&app, tag, c.text, parsed, c.level);
            EXPECT_EQ(status, c.problem[0] ? 1 : 0) << tag << " " << c.text;
            EXPECT_EQ(parsed.problem, c.problem) << tag << " " << c.text;
            // A refused text is expected to leave no value. The length is used only when the
            // pointer is set, so a null value gives an empty range that compares equal to {}.
            const auto *bytes = static_cast<const uint8_t *>(parsed.element.value);
            EXPECT_EQ(Bytes(bytes, bytes + (bytes ? parsed.element.length : 0)), c.value) << tag << " " << c.text;
        }
    }
    // Shown the same way: the bytes of -2000 on each image.
    const Bytes minus_2000 = {0x30, 0xF8};
    // Unsigned, the bytes 30 F8 read as 65536 - 2000 = 63536. element_value_text gets no level, so
    // it can find the Pixel Representation only through the node's links, which is why the node is
    // added to the level first. The pairs hold pointers because a Level cannot be copied.
    for (auto [level, shown] : {std::pair<Level *, const char *>{&unsigned_image, "63536"},
                                {&signed_image, "-2000"}, {&other, "63536"}}) {
        const ElementNode *node = level->add(0x0028, 0x0120, minus_2000);
        std::string text;
        EXPECT_EQ(element_value_text(&app, node, text), 0);
        EXPECT_EQ(text, shown);
    }
}

// Values cross as UTF-8 under ISO_IR 192, as ISO 8859-1 otherwise; what an
// element shows is taken back without a check, padding aside.
TEST_F(ValueRules, ScriptTextsCrossByCharacterSet) {
    Level utf8, latin1, unnamed;
    utf8.add(0x0008, 0x0005, bytes_of("ISO_IR 192"));
    latin1.add(0x0008, 0x0005, bytes_of("ISO_IR 100 "));
    // Valid UTF-8 followed by a lone E9, which is not. The shown text has C3 A9 in its place, so
    // it differs from the stored bytes, and still has to count as unchanged when it comes back.
    const ElementNode *name = utf8.add(0x0010, 0x0010, bytes_of("\xE5\xB1\xB1\xE7\x94\xB0^Zo\xE9 "));
    // This date with dots, and the 22-character SH value after it, break the rules of their own
    // VRs. They can be accepted only because the element already shows them.
    unnamed.add(0x0010, 0x0030, bytes_of("1993.11.24"));
    unnamed.add(0x0054, 0x0400, bytes_of("JASZCZAK_PHAN_DH[ATTC]"));
    unnamed.add(0x0009, 0x1010, bytes_of("AB"));  // outside the dictionary: shown as hex bytes
    std::string shown;
    // Fatal on failure, since the shown text is fed back in as one of the cases below.
    ASSERT_EQ(element_script_text(&app, name, shown), 0);
    EXPECT_EQ(shown, "\xE5\xB1\xB1\xE7\x94\xB0^Zo\xC3\xA9 ");  // a stray Latin-1 byte shows as its character
    // The last field is the problem text when the status is 1 and the stored bytes, padding
    // included, when it is 0. It is not looked at when the text is unchanged.
    struct Case {
        ElementNode *level;
        const char *tag;
        std::string text;
        int16_t status;
        bool unchanged;
        std::string stored_or_problem;
    };
    // Under ISO_IR 100 the four bytes of "Zo\xC3\xAB" become three, plus a blank. C0 80 is an
    // overlong form of U+0000 and is refused as a zero character. Changing one character of a
    // malformed date or an overlong SH brings the check back, and so does a null level, which has
    // no element to compare with. The hex text "41" is stored as one byte, without padding.
    const Case cases[] = {
        {utf8.root(), "0008 1090", "Zo\xC3\xAB M\xC3\xBCller", 0, false, "Zo\xC3\xAB M\xC3\xBCller"},
        {utf8.root(), "0010 0010", "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E", 0, false,
         "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E "},
        {utf8.root(), "0010 0010", shown, 0, true, ""},
        {utf8.root(), "0010 0010", "\xE5\xB1\xB1\xE7\x94\xB0^Zo\xC3\xA9", 0, true, ""},
        {utf8.root(), "0008 1090", "a\xC0\x80", 1, false, "no value holds a zero character (U+0000)"},
        {latin1.root(), "0008 1090", "Zo\xC3\xAB", 0, false, "Zo\xEB "},
        {latin1.root(), "0010 0010", "\xE5\xB1\xB1", 1, false,
         "the value holds a character that ISO_IR 100 (ISO 8859-1) cannot hold"},
        {unnamed.root(), "0010 0010", "\xE5\xB1\xB1", 1, false,
         "the value holds a character that ISO 8859-1 (no Specific Character Set) cannot hold"},
        {unnamed.root(), "0010 0030", "1993.11.24", 0, true, ""},
        {unnamed.root(), "0010 0030", "1993.11.24  ", 0, true, ""},
        {unnamed.root(), "0010 0030", "1993.11.25", 1, false, "DA takes dates YYYYMMDD"},
        {unnamed.root(), "0054 0400", "JASZCZAK_PHAN_DH[ATTC]", 0, true, ""},
        {unnamed.root(), "0054 0400", "JASZCZAK_PHAN_DH[ATTD]", 1, false, "SH takes at most 16 characters a value"},
        {unnamed.root(), "0009 1010", "41\\42", 0, true, ""},
        {unnamed.root(), "0009 1010", "41\\43", 0, false, "AC"},
        {unnamed.root(), "0009 1010", "41", 0, false, "A"},
        {nullptr, "0010 0030", "1993.11.24", 1, false, "DA takes dates YYYYMMDD"},
    };
    for (const Case &c : cases) {
        ParsedElement parsed;
        EXPECT_EQ(element_from_script_text(&app, c.level, c.tag, c.text, parsed), c.status) << c.tag << " " << c.text;
        EXPECT_EQ(parsed.unchanged, c.unchanged) << c.tag << " " << c.text;
        if (c.status != 0) {
            EXPECT_EQ(parsed.problem, c.stored_or_problem) << c.tag << " " << c.text;
        } else if (!c.unchanged) {
            const auto *bytes = static_cast<const char *>(parsed.element.value);
            // The length comes from the element, so the comparison covers the padding blank and
            // does not depend on a terminating zero.
            EXPECT_EQ(std::string(bytes, parsed.element.length), c.stored_or_problem) << c.tag << " " << c.text;
        }
    }
}

}  // namespace
}  // namespace scrivel
