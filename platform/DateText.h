// Dates and times as text for the user: the process's short date format
// (FormatSettings), and the month names, AM and PM texts and time format of
// the user's locale (LC_TIME, read on every call).
#pragma once

#include <string>

namespace vev {

// The short date text of FormatSettings ("03/05/06" for "mm/dd/yy").
std::string LocaleDateText(double DateTime);
// The time of day in the locale's time format ("08:07:09").
std::string LocaleTimeText(double DateTime);
// Both, separated by a space.
std::string LocaleDateTimeText(double DateTime);
// The locale's abbreviated name of Month (1 to 12; empty outside).
std::string ShortMonthName(int Month);
// The locale's AM text for hours 0 to 11, its PM text for 12 to 23; empty
// in a locale that has none.
std::string TimeAMPMText(int Hour);
// The local date and time now.
double NowDateTime();

}  // namespace vev
