// Dates and times of Interfile headers: fields of one or two digits, as
// writers put them ("2021:2:3", "12:5:6.5"), read into DICOM's fixed forms.
#include "interfile_dates.h"

#include <cctype>
#include <vector>

#include "interfile_text.h"

namespace velmor {

namespace {

// Turns loosely written dates into YYYYMMDD and times into HH, HHMM or HHMMSS with an optional
// fraction. Both conversions trim the text, split it into fields and pad these to two digits. A
// blank text gives an empty string, while a malformed or out-of-range one gives nullopt, so
// callers can tell absent from wrong.
bool all_digits(const std::string &text) {
    // Without this an empty field would pass the loop and reach std::stoi, which throws on it.
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The fields of a text between separators; an empty field stays empty.
std::vector<std::string> fields_of(const std::string &text, const std::string &separators) {
    // Starting with one field keeps back() valid; "12::5" gives "12", "" and "5".
    std::vector<std::string> fields(1);
    for (char c : text)
        if (separators.find(c) != std::string::npos) fields.emplace_back();
        else fields.back() += c;
    return fields;
}

// A field of one or two digits, with two.
std::optional<std::string> two_digits(const std::string &field) {
    if (!all_digits(field) || field.size() > 2) return std::nullopt;
    return field.size() == 1 ? "0" + field : field;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12 as it indexes the table; dicom_date tests that first in the same
    // condition.
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

std::optional<std::string> dicom_date(const std::string &value) {
    const std::string text = trim_blanks(value);
    if (text.empty()) return std::string();
    const std::vector<std::string> fields = fields_of(text, ":.-/");
    std::string digits;
    if (fields.size() == 1) {
        if (!all_digits(fields[0]) || fields[0].size() != 8) return std::nullopt;
        digits = fields[0];
    } else if (fields.size() == 3) {
        const auto month = two_digits(fields[1]), day = two_digits(fields[2]);
        if (!all_digits(fields[0]) || fields[0].size() != 4 || !month || !day) return std::nullopt;
        // "2021:2:3" becomes 20210203.
        digits = fields[0] + *month + *day;
    } else {
        return std::nullopt;
    }
    // All zeros count as no date, so this comes before the range check that would reject year 0.
    if (digits == "00000000") return std::string();
    const int year = std::stoi(digits.substr(0, 4)), month = std::stoi(digits.substr(4, 2)),
              day = std::stoi(digits.substr(6, 2));
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    return digits;
}

std::optional<std::string> dicom_time(const std::string &value) {
    const std::string text = trim_blanks(value);
    if (text.empty()) return std::string();
    std::vector<std::string> fields = fields_of(text, ":");
    if (fields.size() > 3) return std::nullopt;
    // Only the seconds may have a fraction.
    std::string fraction;
    const size_t point = fields.back().find('.');
    // With fewer fields the point stays in place and two_digits rejects it, as in "12:5.5".
    if (fields.size() == 3 && point != std::string::npos) {
        fraction = fields.back().substr(point + 1);
        fields.back().resize(point);
        // A point with nothing after it, as in "12:5:6.", is refused here.
        if (!all_digits(fraction)) return std::nullopt;
        if (fraction.size() > 6) fraction.resize(6);  // DICOM keeps microseconds
    }
    // Indexed by field position; the limit of three fields above keeps the index in range.
    static const int highest[] = {23, 59, 60};  // a leap second is 60
    std::string digits;
    for (size_t i = 0; i < fields.size(); ++i) {
        // "12:5:6.5" gives 120506.5, but "120506" without colons is one field of six digits and is
        // refused.
        const auto field = two_digits(fields[i]);
        if (!field || std::stoi(*field) > highest[i]) return std::nullopt;
        digits += *field;
    }
    return fraction.empty() ? digits : digits + "." + fraction;
}

}  // namespace velmor
