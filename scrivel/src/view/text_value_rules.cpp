#include "text_value_rules.h"

#include <algorithm>
#include <cstdint>

#include "value_text.h"

namespace scrivel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

// The number that a run of digits writes (at most a few digits here).
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::string_view trim_leading_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::string_view trim_trailing_blanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool in_range(std::string_view digits, int low, int high) {
    const int value = number(digits);
    return value >= low && value <= high;
}

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// YYYYMMDD, a day that the month has.
bool is_date(std::string_view text) {
    if (text.size() != 8 || !all_digits(text)) return false;
    const int year = number(text.substr(0, 4)), month = number(text.substr(4, 2));
    return month >= 1 && month <= 12 && in_range(text.substr(6, 2), 1, days_in_month(year, month));
}

// Up to six digits after a point, at least one.
bool is_fraction(std::string_view text) {
    return text.size() >= 2 && text.size() <= 7 && text[0] == '.' && all_digits(text.substr(1));
}

// HH, HHMM, HHMMSS or HHMMSS.F to HHMMSS.FFFFFF (SS 60 for a leap second).
bool is_time(std::string_view text) {
    const std::string_view clock = text.substr(0, 6);
    if (clock.size() % 2 != 0 || clock.empty() || !all_digits(clock)) return false;
    if (!in_range(clock.substr(0, 2), 0, 23)) return false;
    if (clock.size() >= 4 && !in_range(clock.substr(2, 2), 0, 59)) return false;
    if (clock.size() == 6 && !in_range(clock.substr(4, 2), 0, 60)) return false;
    return text.size() == clock.size() || (clock.size() == 6 && is_fraction(text.substr(6)));
}

// YYYY, then MM, DD, HH, MM, SS each optional from the right, a fraction of
// seconds after SS, and an offset from UTC &HHMM (& a sign) at the end.
bool is_date_time(std::string_view text) {
    const size_t sign = text.find_first_of("+-");
    if (sign != std::string_view::npos) {
        const std::string_view offset = text.substr(sign + 1);
        if (offset.size() != 4 || !all_digits(offset) || !in_range(offset.substr(2), 0, 59) ||
            !in_range(offset.substr(0, 2), 0, text[sign] == '+' ? 14 : 12))
            return false;
        text = text.substr(0, sign);
    }
    const std::string_view stamp = text.substr(0, 14);
    if (stamp.size() < 4 || stamp.size() % 2 != 0 || !all_digits(stamp)) return false;
    if (stamp.size() >= 6) {
        const int year = number(stamp.substr(0, 4)), month = number(stamp.substr(4, 2));
        if (month < 1 || month > 12) return false;
        if (stamp.size() >= 8 && !in_range(stamp.substr(6, 2), 1, days_in_month(year, month))) return false;
    }
    if (stamp.size() >= 10 && !is_time(stamp.substr(8))) return false;
    return text.size() == stamp.size() || (stamp.size() == 14 && is_fraction(text.substr(14)));
}

// Digits with an optional point, or a point and digits; an optional sign
// before, an optional exponent after.
bool is_decimal(std::string_view text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const size_t start = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        if (at == start) return false;
    }
    return at == text.size();
}

// An optional sign and digits, within 32 bits.
bool is_integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !all_digits(text)) return false;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 10) return false;
    int64_t value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return negative ? value <= 2147483648LL : value <= 2147483647LL;
}

// Three digits and D, W, M or Y: days, weeks, months or years.
bool is_age(std::string_view text) {
    return text.size() == 4 && all_digits(text.substr(0, 3)) && std::string_view("DWMY").find(text[3]) !=
                                                                    std::string_view::npos;
}

bool is_code(std::string_view text) {
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || is_digit(c) || c == ' ' || c == '_')) return false;
    return true;
}

// Numbers joined by points, none with a leading zero.
bool is_uid(std::string_view text) {
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(text.find('.', start), text.size());
        const std::string_view component = text.substr(start, end - start);
        if (component.empty() || !all_digits(component) || (component.size() > 1 && component[0] == '0'))
            return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

// An absolute or relative URI of the characters RFC 3986 allows.
bool is_uri(std::string_view text) {
    static constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) ||
              kMarks.find(c) != std::string_view::npos))
            return false;
    return true;
}

// Which blanks around a value are padding rather than part of it.
enum class Blanks { none, trailing, both };

// The control characters a VR takes; a form that names its characters
// takes none of them anyway.
enum class Controls { none, esc, names, texts };

struct TextRule {
    const char *vr;
    size_t length;   // characters a value (a component group for PN); 0: no limit but the element's
    const char *rule;  // after the VR's letters
    Blanks blanks;
    bool (*form)(std::string_view);  // null: any characters the controls allow
    bool single;                     // the backslash is a character, not a separator
    Controls controls;
};

constexpr size_t kNoLimit = 0;

const TextRule kRules[] = {
    {"AE", 16, "takes at most 16 characters a value", Blanks::both, nullptr, false, Controls::none},
    {"AS", 4, "takes an age of three digits and D, W, M or Y (\"045Y\")", Blanks::none, is_age, false,
     Controls::none},
    {"CS", 16, "takes upper-case letters, digits, blanks and underscores, at most 16 characters a value",
     Blanks::both, is_code, false, Controls::none},
    {"DA", 8, "takes dates YYYYMMDD", Blanks::trailing, is_date, false, Controls::none},
    {"DS", 16, "takes decimal numbers (digits, an optional sign, point and exponent), at most 16 characters a value",
     Blanks::both, is_decimal, false, Controls::none},
    {"DT", 26, "takes dates and times YYYYMMDDHHMMSS.FFFFFF&ZZXX (from the year on, the rest optional), at most 26 "
               "characters a value",
     Blanks::trailing, is_date_time, false, Controls::none},
    {"IS", 12, "takes whole numbers of -2147483648 to 2147483647, at most 12 characters a value", Blanks::both,
     is_integer, false, Controls::none},
    {"LO", 64, "takes at most 64 characters a value", Blanks::both, nullptr, false, Controls::esc},
    {"LT", 10240, "takes one text of at most 10240 characters", Blanks::trailing, nullptr, true, Controls::texts},
    {"PN", 64, "takes at most 64 characters a component group", Blanks::trailing, nullptr, false, Controls::names},
    {"SH", 16, "takes at most 16 characters a value", Blanks::both, nullptr, false, Controls::esc},
    {"ST", 1024, "takes one text of at most 1024 characters", Blanks::trailing, nullptr, true, Controls::texts},
    {"TM", 16, "takes times HHMMSS.FFFFFF (from the hour on, the rest optional), at most 16 characters a value",
     Blanks::trailing, is_time, false, Controls::none},
    {"UI", 64, "takes numbers joined by points, none with a leading zero, at most 64 characters a value",
     Blanks::none, is_uid, false, Controls::none},
    {"UC", kNoLimit, "takes texts of any length", Blanks::trailing, nullptr, false, Controls::esc},
    {"UR", kNoLimit,
     "takes one URI or URL of the characters RFC 3986 allows: no blanks but trailing padding, no backslashes",
     Blanks::trailing, is_uri, true, Controls::none},
    {"UT", kNoLimit, "takes one text of any length", Blanks::trailing, nullptr, true, Controls::texts},
};

const TextRule *rule_of(std::string_view vr) {
    for (const TextRule &rule : kRules)
        if (vr == rule.vr) return &rule;
    return nullptr;
}

bool is_control(uint32_t c, ValueCharset::Kind charset) {
    if (c < 0x20 || c == 0x7F) return true;
    // C1 controls: characters of ISO 8859-1 and of Unicode, but in other
    // sets bytes of multi-byte characters.
    return c >= 0x80 && c <= 0x9F && charset != ValueCharset::Kind::other;
}

bool control_allowed(uint32_t c, Controls controls) {
    constexpr uint32_t tab = 0x09, line_feed = 0x0A, form_feed = 0x0C, carriage_return = 0x0D, escape = 0x1B;
    switch (controls) {
    case Controls::none: return false;
    case Controls::esc: return c == escape;
    case Controls::names: return c == escape || c == tab;
    case Controls::texts:
        return c == escape || c == tab || c == line_feed || c == form_feed || c == carriage_return;
    }
    return false;
}

std::string characters_rule(const TextRule &rule) {
    switch (rule.controls) {
    case Controls::none: return rule.rule;
    case Controls::esc: return "takes no control characters other than ESC";
    case Controls::names: return "takes no control characters other than TAB and ESC (no LF, FF or CR)";
    case Controls::texts: return "takes no control characters other than CR, LF, FF, ESC and TAB";
    }
    return std::string();
}

constexpr const char *kApplicationEntityRule =
    "takes printable ASCII characters, no backslashes, and no value of blanks only";
constexpr const char *kNameComponentsRule =
    "takes at most five components (joined by ^) in each of at most three component groups (joined by =)";

// The parts of a value whose length is limited: a person name's component
// groups, else the value itself.
bool within_length(const TextRule &rule, std::string_view value, bool utf8) {
    if (rule.length == kNoLimit) return true;
    if (std::string_view(rule.vr) != "PN") return character_count(value, utf8) <= rule.length;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(value.find('=', start), value.size());
        if (character_count(value.substr(start, end - start), utf8) > rule.length) return false;
        if (end == value.size()) return true;
        start = end + 1;
    }
}

// At most three groups of at most five components. Under code extensions
// (an ESC in the value) the bytes of multi-byte characters may look like
// delimiters, so the count is left to the value's own set.
bool within_components(std::string_view value) {
    if (value.find('\x1B') != std::string_view::npos) return true;
    size_t groups = 0;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(value.find('=', start), value.size());
        const std::string_view group = value.substr(start, end - start);
        if (++groups > 3 || std::count(group.begin(), group.end(), '^') > 4) return false;
        if (end == value.size()) return true;
        start = end + 1;
    }
}

struct Reading {
    bool fits = true;
    std::string why;
};

// `padded`: the value is the last one of a text of even length that ends in a
// blank, the blank that pads a stored value to an even length (UI pads with
// a zero byte, which no text holds). The pad is no part of the value.
Reading read_as(const TextRule &rule, std::string_view value, bool padded, ValueCharset::Kind charset) {
    const std::string letters = rule.vr;
    if (padded && letters != "UI") value.remove_suffix(1);
    const bool utf8 = charset == ValueCharset::Kind::utf8;
    CharacterReader reader(value, utf8);
    for (uint32_t c = 0; reader.next(c);) {
        if (letters == "AE" && (c >= 0x80 || c == '\\')) return {false, kApplicationEntityRule};
        if (is_control(c, charset) && !control_allowed(c, rule.controls)) {
            // A VR of a form of its own names its characters in its rule.
            if (letters == "AE") return {false, kApplicationEntityRule};
            return {false, rule.controls == Controls::none ? rule.rule : characters_rule(rule)};
        }
    }
    if (!within_length(rule, value, utf8)) return {false, rule.rule};
    std::string_view meaning = value;
    if (rule.blanks != Blanks::none) meaning = trim_trailing_blanks(meaning);
    if (rule.blanks == Blanks::both) meaning = trim_leading_blanks(meaning);
    if (letters == "AE" && meaning.empty() && !value.empty()) return {false, kApplicationEntityRule};
    if (letters == "PN" && !within_components(value)) return {false, kNameComponentsRule};
    if (rule.form && !meaning.empty() && !rule.form(meaning)) return {false, rule.rule};
    return {};
}

}  // namespace

bool is_text_vr(int32_t vr) {
    return vr >= 0 && vr < kVrTableSize && kVrTable[vr].length > 0 && rule_of(kVrTable[vr].code) != nullptr;
}

std::string text_value_problem(std::string_view vr_letters, std::string_view text, ValueCharset::Kind charset) {
    const TextRule *rule = rule_of(vr_letters);
    if (!rule) return std::string();
    const bool padded = text.size() % 2 == 0 && !text.empty() && text.back() == ' ';
    Reading reading;
    if (rule->single) {
        reading = read_as(*rule, text, padded, charset);
    } else {
        for (size_t start = 0; reading.fits;) {
            const size_t end = std::min(text.find('\\', start), text.size());
            reading = read_as(*rule, text.substr(start, end - start), padded && end == text.size(), charset);
            if (end == text.size()) break;
            start = end + 1;
        }
    }
    if (reading.fits) return std::string();
    return std::string(rule->vr) + " " + reading.why;
}

}  // namespace scrivel
