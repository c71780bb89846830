// Key comparison and number reading for Interfile headers.
#include "interfile_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace velmor {

namespace {

// Text helpers that make hand-written header lines comparable and turn their values into numbers.
// All of them trim with the same notion of a blank, space or tab, so a carriage return or other
// control character stays part of the text. Number reading is layered: whole_value builds on
// number_value and adds the reason for a refusal.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string trim_blanks(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Trims again after dropping one '!', so "! Matrix  Size [ 1 ]" becomes "matrix size[1]". Both
// sides of a comparison must pass through here, since the result is not the printed form of the
// key.
std::string comparable_key(const std::string &key) {
    std::string text = trim_blanks(key);
    if (!text.empty() && text[0] == '!') text = trim_blanks(text.substr(1));
    std::string out;
    out.reserve(text.size());
    bool in_brackets = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_blank(c)) {
            // One blank for a run, none inside brackets or before one.
            size_t next = i;
            while (next < text.size() && is_blank(text[next])) ++next;
            if (!in_brackets && next < text.size() && text[next] != '[') out += ' ';
            // Stops on the last blank of the run, as the loop's own increment then moves to the
            // next character.
            i = next - 1;
            continue;
        }
        if (c == '[') in_brackets = true;
        if (c == ']') in_brackets = false;
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool same_word(const std::string &a, const std::string &b) {
    const std::string x = trim_blanks(a), y = trim_blanks(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}

std::optional<double> number_value(const std::string &value) {
    const std::string text = trim_blanks(value);
    if (text.empty()) return std::nullopt;
    // Only decimal forms: strtod would also take "0x10", "inf" and "nan".
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
            c != 'e' && c != 'E')
            return std::nullopt;
    char *end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // Catches what the character filter lets through: "e" has no number, "1-2" leaves a rest, and
    // "1e999" overflows to infinity.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<uint64_t> whole_value(const std::string &value, uint64_t maximum, std::string *problem) {
    const std::optional<double> number = number_value(value);
    auto refuse = [&](const char *why) -> std::optional<uint64_t> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // Tested before the number, because number_value gives nullopt for empty and malformed text
    // alike.
    if (trim_blanks(value).empty()) return refuse("has no value");
    if (!number) return refuse("is not a number");
    if (*number < 0) return refuse("is negative");
    if (std::floor(*number) != *number) return refuse("is not a whole number");
    if (*number > double(maximum)) return refuse("is out of range");
    return uint64_t(*number);
}

}  // namespace velmor
