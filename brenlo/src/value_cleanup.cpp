#include "value_cleanup.h"

namespace brenlo {

namespace {

std::string leading_digits(const std::string &value, size_t most) {
    std::string digits;
    for (char c : value) {
        if (digits.size() == most) break;
        if (c >= '0' && c <= '9') digits += c;
    }
    if (digits.size() % 2) digits += ' ';
    return digits;
}

}  // namespace

std::string clean_date(const std::string &value) { return leading_digits(value, 8); }

std::string clean_time(const std::string &value) { return leading_digits(value, 6); }

}  // namespace brenlo
