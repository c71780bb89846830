// Texts of Interfile headers as the reader compares and reads them: keys
// matched ignoring case, '!' and blanks; values as numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// The key in the form keys are compared in: lower case, without a leading
// '!', runs of blanks as one, no blank before '[' or inside brackets.
std::string comparable_key(const std::string &key);

// The text without blanks (space, tab) at either end.
std::string trim_blanks(const std::string &text);

// True when both texts are equal ignoring case and blanks at either end.
bool same_word(const std::string &a, const std::string &b);

// A value read as a number: any decimal form strtod accepts ("13", "+1.3e1"),
// the whole value; nullopt for empty, non-numeric, infinite or NaN text.
std::optional<double> number_value(const std::string &value);

// A count or size: a whole number from 0 to `maximum` ("13", "1.3e1" and
// "13.0" are 13). Why it is not one goes into *problem.
std::optional<uint64_t> whole_value(const std::string &value, uint64_t maximum, std::string *problem);

}  // namespace velmor
