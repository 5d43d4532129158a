/*
 * Calendar helpers over day-count date-times, where the whole part is the day and the fraction the
 * time of day. Date and time parts are split with floor, weekdays are counted from a known Monday,
 * and month lengths follow the Gregorian leap rule. Month steps clamp the day to the target
 * month's length, and comparisons round both sides to 10 decimal places. Encoding and decoding of
 * year, month and day go through the platform's EncodeDateTime and DecodeDateTime.
 */
#include "services/schedules/CalendarDays.h"

#include <cmath>

#include "platform/DateTime.h"

namespace vev {

double DatePart(double DateTime) {
  return std::floor(DateTime);
}

double TimePart(double DateTime) {
  return DateTime - std::floor(DateTime);
}

int IsoWeekDay(double DateTime) {
  // Day 2 (1 January 1900) was a Monday.
  const long long Day = static_cast<long long>(std::floor(DateTime)) - 2;
  // The double modulo keeps the result in 0..6 for days before the anchor too: day 1 gives Day =
  // -1, ((-1 % 7) + 7) % 7 = 6, so weekday 7 (Sunday).
  return static_cast<int>(((Day % 7) + 7) % 7) + 1;
}

int DaysInMonth(int Year, int Month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && Leap ? 29 : kDays[Month - 1];
}

double DateOf(int Year, int Month, int Day) {
  TDateParts P;
  P.Year = Year, P.Month = Month, P.Day = Day;
  return EncodeDateTime(P);
}

int YearOf(double DateTime) {
  return DecodeDateTime(DatePart(DateTime)).Year;
}

int MonthOf(double DateTime) {
  return DecodeDateTime(DatePart(DateTime)).Month;
}

double IncMonth(double DateTime, int Months) {
  const TDateParts P = DecodeDateTime(DatePart(DateTime));
  const int Index = P.Year * 12 + (P.Month - 1) + Months;
  // Counting months as one index Year*12 + Month-1 lets the year carry: December plus one month
  // gives index Year*12+12, so January of the next year.
  const int Year = Index / 12, Month = Index % 12 + 1;
  // The day is clamped to the target month: 31 January plus one month in a non-leap year gives 28
  // February.
  const int Day = P.Day < DaysInMonth(Year, Month) ? P.Day : DaysInMonth(Year, Month);
  return DateOf(Year, Month, Day) + TimePart(DateTime);
}

int CompareMoments(double A, double B) {
  // Moments closer than about 1e-10 of a day (under 10 microseconds) compare equal, so
  // floating-point noise from adding time parts does not change the order.
  const double RA = std::round(A * 1e10), RB = std::round(B * 1e10);
  return RA < RB ? -1 : (RA > RB ? 1 : 0);
}

}  // namespace vev
