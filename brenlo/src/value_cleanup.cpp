/*
 * Reduces dates and times to their digits, and cuts text values at their first zero byte.
 */
#include "value_cleanup.h"

#include <algorithm>

namespace brenlo {

namespace {

std::string leading_digits(const std::string &value, size_t most) {
    std::string digits;
    for (char c : value) {
        // Digits past the limit are dropped: "07.27.30.0000" becomes "072730" as a time.
        if (digits.size() == most) break;
        if (c >= '0' && c <= '9') digits += c;
    }
    if (digits.size() % 2) digits += ' ';
    return digits;
}

}  // namespace

std::string clean_date(const std::string &value) { return leading_digits(value, 8); }

std::string clean_time(const std::string &value) { return leading_digits(value, 6); }

bool is_text_vr(const std::string &vr) {
    static const char *const kText[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT",
                                        "PN", "SH", "ST", "TM", "UC", "UI", "UR", "UT"};
    return std::any_of(std::begin(kText), std::end(kText), [&vr](const char *text) { return vr == text; });
}

std::string text_before_zero_byte(const std::string &value, const std::string &vr) {
    std::string text = value.substr(0, value.find('\0'));
    if (text.size() % 2) text += vr == "UI" ? '\0' : ' ';
    return text;
}

bool has_bytes_after_zero_byte(const std::string &value) {
    const size_t zero = value.find('\0');
    // The length 2 is needed because a plain C string would end at its zero byte. The set would
    // then be empty, and the search would stop at the zero byte it starts from and report lost
    // bytes for each cut.
    return zero != std::string::npos && value.find_first_not_of(std::string("\0 ", 2), zero) != std::string::npos;
}

}  // namespace brenlo
