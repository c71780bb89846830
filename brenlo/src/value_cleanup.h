// Dates and times of ACR-NEMA files ("1996.05.24", "12:30:45", and the dotted
// times of other writers, "07.27.30.0000") as DICOM DA and TM values, and
// text values that some writers end with a zero byte and stray bytes.
#pragma once

#include <string>

namespace brenlo {

// The digits of the value, at most 8, padded to even length with a blank.
std::string clean_date(const std::string &value);
// The digits of the value, at most 6 (hours, minutes, seconds), padded to
// even length with a blank.
std::string clean_time(const std::string &value);

// True for the value representations whose values are character strings.
bool is_text_vr(const std::string &vr);
// A text value up to its first zero byte, padded to even length as its value
// representation pads: UI with a zero byte, the others with a blank. Writers
// such as medcon end a value with a zero byte and leave stray bytes behind it
// ("1", a zero byte, "know"); no DICOM text holds a zero byte.
std::string text_before_zero_byte(const std::string &value, const std::string &vr);
// True when a byte other than a zero byte or a blank follows the value's first
// zero byte: the bytes a cut there loses. medcon pads every value with one
// zero byte, and a cut that drops only padding loses nothing.
bool has_bytes_after_zero_byte(const std::string &value);

}  // namespace brenlo
