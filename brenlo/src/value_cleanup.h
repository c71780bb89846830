// Dates and times of ACR-NEMA files ("1996.05.24", "12:30:45", and the dotted
// times of other writers, "07.27.30.0000") as DICOM DA and TM values.
#pragma once

#include <string>

namespace brenlo {

// The digits of the value, at most 8, padded to even length with a blank.
std::string clean_date(const std::string &value);
// The digits of the value, at most 6 (hours, minutes, seconds), padded to
// even length with a blank.
std::string clean_time(const std::string &value);

}  // namespace brenlo
