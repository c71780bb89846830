// Interfile dates and times as DICOM DA and TM values.
#pragma once

#include <optional>
#include <string>

namespace velmor {

// "yyyy:mm:dd" with a month and day of one or two digits (':', '.', '-' or
// '/' between the fields), or "yyyymmdd", as a DICOM date "yyyymmdd". An empty
// value and a date of zeros ("0000:00:00", an unknown date) give "";
// nullopt when the value is no date of the calendar.
std::optional<std::string> dicom_date(const std::string &value);

// "hh", "hh:mm" or "hh:mm:ss" with fields of one or two digits, the seconds
// with a fraction of up to six digits (more are cut), as a DICOM time
// "hhmmss.ffffff". An empty value gives ""; nullopt when it is no time of day.
std::optional<std::string> dicom_time(const std::string &value);

}  // namespace velmor
