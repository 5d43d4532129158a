// Calendar arithmetic on the code base's date-times (days since 30 December
// 1899, the time of day in the fraction): the date and time parts, weekdays,
// month lengths and month steps, and comparison at 10 decimal places.
#pragma once

namespace vev {

// The whole day of a date-time (its time of day dropped).
double DatePart(double DateTime);
// The time of day as a fraction of a day (0 <= result < 1).
double TimePart(double DateTime);
// Monday 1 ... Sunday 7.
int IsoWeekDay(double DateTime);
int DaysInMonth(int Year, int Month);
// The date of Day in Month of Year.
double DateOf(int Year, int Month, int Day);
int YearOf(double DateTime);
int MonthOf(double DateTime);
// Months added to a date-time: the day is kept where the target month has it,
// otherwise the month's last day; the time of day is kept.
double IncMonth(double DateTime, int Months);
// Both sides rounded to 10 decimal places, then compared: -1, 0 or 1.
int CompareMoments(double A, double B);
// One millisecond, and 23:59:59.999, as fractions of a day.
constexpr double kOneMillisecond = 1.0 / 86400000.0;
constexpr double kEndOfDay = (86400000.0 - 1.0) / 86400000.0;

}  // namespace vev
