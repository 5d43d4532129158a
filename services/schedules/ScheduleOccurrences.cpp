// The six recurrence kinds of a schedule: the days each one selects, and the
// occurrence emitted on each of them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "services/schedules/CalendarDays.h"
#include "services/schedules/Schedule.h"

namespace vev {

bool TSchedule::EmitOn(double D, const TPeriod& Window, bool Clip, TPeriods& Periods) const {
  const double StartTime = TimePart(FPeriod->FromMoment());
  const double EndTime = TimePart(FPeriod->ToMoment());
  // The occurrence takes Period's times of day on day D. For example, Period 08:00–17:00 on D
  // gives D+08:00 to D+17:00.
  double Start = D + StartTime, End = D + EndTime;
  if (Clip) {
    const double FirstTime = TimePart(Window.FromMoment());
    const double LastTime = TimePart(Window.ToMoment());
    // With Clip, the window's first and last days narrow the occurrence: a window starting on D at
    // 10:00 moves an 08:00 start to 10:00.
    if (D == DatePart(Window.FromMoment()) && CompareMoments(FirstTime, StartTime) > 0)
      Start = D + FirstTime;
    if (D == DatePart(Window.ToMoment()) && CompareMoments(EndTime, LastTime) > 0)
      End = D + LastTime;
  }
  // An occurrence before StartMoment adds nothing and returns false, so generation carries on to
  // later days.
  if (CompareMoments(Start, FStartMoment) < 0) return false;
  const TPeriod Occurrence(Start, End);
  // The Duration test drops a Period whose end time of day is earlier than its start time, such as
  // 22:00–02:00, because End then falls before Start on the same D.
  if (Occurrence.Overlaps(&Window) && Occurrence.Duration() >= 0) Periods.AddPeriod(Start, End);
  // The limit is checked after every candidate day, even when nothing was added.
  return FRepeating->LimitReached(&Periods);
}

namespace {

int AtLeastOne(int Interval) {
  return std::max(Interval, 1);
}

// The day of the month of the Frequence-th WeekDay of Month in Year.
int NthWeekDay(int Year, int Month, TFrequence Frequence, TWeekDay WeekDay) {
  const int Target = static_cast<int>(WeekDay) + 1;
  if (Frequence == frLast) {
    const int Last = DaysInMonth(Year, Month);
    // This steps back from the month's last day to the target weekday: a last day on Wednesday (3)
    // with Monday (1) wanted gives (3-1+7)%7 = 2, so Last-2.
    return Last - (IsoWeekDay(DateOf(Year, Month, Last)) - Target + 7) % 7;
  }
  // A month starting on Thursday (4) with Monday (1) wanted gives 1 + (1-4+7)%7 = 5; later
  // frequences add whole weeks.
  const int First = 1 + (Target - IsoWeekDay(DateOf(Year, Month, 1)) + 7) % 7;
  return First + 7 * static_cast<int>(Frequence);
}

// Whole months from the first day of S's month to the end of the window's last month.
int MonthsToWindowEnd(double S, const TPeriod& Window) {
  const int Year = YearOf(Window.ToMoment()), Month = MonthOf(Window.ToMoment());
  const double End = DateOf(Year, Month, DaysInMonth(Year, Month)) + kEndOfDay;
  // 30.4375 is 365.25/12 days, and the cast truncates. For S in January and a window ending in
  // March of a non-leap year, about 89.99 days gives 2, so the loop visits three months.
  return static_cast<int>(std::abs(End - DateOf(YearOf(S), MonthOf(S), 1)) / 30.4375);
}

// Whole years from 1 January of S's year to 31 December of the window's last year.
int YearsToWindowEnd(double S, const TPeriod& Window) {
  const double End = DateOf(YearOf(Window.ToMoment()), 12, 31);
  // Within one year, the span is 364 or 365 days, which gives 0, so a single year is visited.
  return static_cast<int>(std::abs(End - DateOf(YearOf(S), 1, 1)) / 365.25);
}

}  // namespace

void TDailySchedule::Generate(const TPeriod& Window, TPeriods& Periods, double S) const {
  const TSchedule& Owner = *Schedule();
  const double Last = DatePart(Window.ToMoment());
  // Days start at S's date even when it lies before the window; EmitOn drops what falls outside. A
  // stride of at least one keeps the loop moving.
  for (double D = DatePart(S); D <= Last; D += AtLeastOne(FInterval))
    if (Owner.EmitOn(D, Window, true, Periods)) return;
}

void TWeeklySchedule::Generate(const TPeriod& Window, TPeriods& Periods, double S) const {
  const TSchedule& Owner = *Schedule();
  const double Last = DatePart(Window.ToMoment());
  // Weeks run Monday to Sunday; week 0 is the one S falls in.
  int Week = 0;
  for (double D = DatePart(S); D <= Last;) {
    // Subtracting 1 from IsoWeekDay maps Monday to bit 0, which is wdMo.
    const bool DayChosen = (FWeekDays >> (IsoWeekDay(D) - 1)) & 1;
    if (Week % AtLeastOne(FInterval) == 0 && DayChosen)
      if (Owner.EmitOn(D, Window, true, Periods)) return;
    D += 1;
    // The week count rises on each Monday. With Interval 2, weeks 0, 2, 4 and so on are used,
    // counted from S's week.
    if (IsoWeekDay(D) == 1) ++Week;
  }
}

void TMonthlyIntervalSchedule::Generate(const TPeriod& Window, TPeriods& Periods, double S) const {
  const TSchedule& Owner = *Schedule();
  const int Months = MonthsToWindowEnd(S, Window);
  double X = S;
  for (int A = 0; Months >= A; A += AtLeastOne(FInterval)) {
    // Only X's year and month are used, so the day that IncMonth clamps has no effect.
    const int Year = YearOf(X), Month = MonthOf(X);
    // A DayNumber beyond the month's length skips that month; for example, 31 skips April.
    if (DaysInMonth(Year, Month) >= FDayNumber && FDayNumber >= 1)
      if (Owner.EmitOn(DateOf(Year, Month, FDayNumber), Window, false, Periods)) return;
    X = IncMonth(X, AtLeastOne(FInterval));
  }
}

void TMonthlyDaySchedule::Generate(const TPeriod& Window, TPeriods& Periods, double S) const {
  const TSchedule& Owner = *Schedule();
  const int Months = MonthsToWindowEnd(S, Window);
  double X = S;
  for (int A = 0; Months >= A; A += AtLeastOne(FInterval)) {
    const int Year = YearOf(X), Month = MonthOf(X);
    const int Day = NthWeekDay(Year, Month, FFrequence, FWeekDay);
    if (DaysInMonth(Year, Month) >= Day)
      if (Owner.EmitOn(DateOf(Year, Month, Day), Window, false, Periods)) return;
    X = IncMonth(X, AtLeastOne(FInterval));
  }
}

void TYearlyIntervalSchedule::Generate(const TPeriod& Window, TPeriods& Periods, double S) const {
  const TSchedule& Owner = *Schedule();
  const int Years = YearsToWindowEnd(S, Window);
  // FMonth counts from 0, while DateOf expects months from 1.
  const int Month = static_cast<int>(FMonth) + 1;
  double X = S;
  for (int I = 0; Years >= I; ++I) {
    const int Year = YearOf(X);
    // For example, DayNumber 29 with February produces an occurrence only in leap years.
    if (DaysInMonth(Year, Month) >= FDayNumber && FDayNumber >= 1)
      if (Owner.EmitOn(DateOf(Year, Month, FDayNumber), Window, false, Periods)) return;
    X = IncMonth(X, 12);
  }
}

void TYearlyDaySchedule::Generate(const TPeriod& Window, TPeriods& Periods, double S) const {
  const TSchedule& Owner = *Schedule();
  const int Years = YearsToWindowEnd(S, Window);
  const int Month = static_cast<int>(FMonth) + 1;
  double X = S;
  for (int I = 0; Years >= I; ++I) {
    // The weekday is counted in Month itself, so the day found is that weekday.
    const int Year = YearOf(X);
    const int Day = NthWeekDay(Year, Month, FFrequence, FWeekDay);
    if (DaysInMonth(Year, Month) >= Day)
      if (Owner.EmitOn(DateOf(Year, Month, Day), Window, false, Periods)) return;
    X = IncMonth(X, 12);
  }
}

}  // namespace vev
