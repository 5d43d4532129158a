/*
 * Checks how TSchedule turns a start moment, a time-of-day period and a repeat rule into
 * occurrences. Each case calls Generate over a window TPeriod and appends the results to a
 * TPeriods list. The results are compared as minute-precision text, built by Day and Text, which
 * convert between calendar parts and the double moments that EncodeDateTime and DecodeDateTime
 * use. The parameterised cases cover the daily, weekly, monthly and yearly rules and the Maximized
 * and Limited repeat types. Separate tests cover the occurrence limit counting periods already in
 * the list, the start-moving third argument of Generate, the window being rewritten, null
 * arguments, local time across daylight-saving changes, and how RepeatUntil is rounded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "services/schedules/Schedule.h"

namespace vev {
namespace {

// Builds a moment from calendar parts through EncodeDateTime. Only year, month, day, hour and
// minute are set here.
double Day(int Year, int Month, int D, int Hour = 0, int Minute = 0) {
  TDateParts P;
  P.Year = Year, P.Month = Month, P.Day = D, P.Hour = Hour, P.Minute = Minute;
  return EncodeDateTime(P);
}

std::string Text(double Moment) {
  // Half a millisecond (0.5 / 86400000 of a day) is added before decoding. A moment that
  // floating-point error leaves just below a whole minute, such as 16:59:59.9999, then still
  // decodes as 17:00.
  const TDateParts P = DecodeDateTime(Moment + 0.5 / 86400000.0);
  // "YYYY-MM-DD HH:MM" needs 17 bytes with its terminator, so 32 leaves room to spare.
  char Out[32];
  std::snprintf(Out, sizeof Out, "%04d-%02d-%02d %02d:%02d", P.Year, P.Month, P.Day, P.Hour,
                P.Minute);
  return Out;
}

// "2026-03-02 09:00-17:00" per period.
std::vector<std::string> Texts(const TPeriods& Periods) {
  std::vector<std::string> Out;
  for (int I = 0; I < Periods.Count(); ++I) {
    const TPeriod* P = Periods.GetPeriod(I);
    // substr(11) drops the 11-character "YYYY-MM-DD " prefix of the end moment, so only its time
    // is shown. A period ending on a later day would print the same as one ending on its start
    // day.
    Out.push_back(Text(P->FromMoment()) + "-" + Text(P->ToMoment()).substr(11));
  }
  return Out;
}

// A schedule starting at Start with occurrences 09:00 to 17:00, configured by Rule.
struct TRuleCase {
  // Becomes the suffix of the generated test name.
  const char* What;
  double Start;
  // Runs after the default daily 09:00-17:00 setup, so it can change the type, the interval, the
  // weekdays or the period end.
  std::function<void(TSchedule&)> Rule;
  // Generate receives these as a TPeriod; the Limited and SetStart tests show it may rewrite them.
  double WindowFrom, WindowTo;
  std::vector<std::string> Expected;
};

class ScheduleOccurrences : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(ScheduleOccurrences, FillTheWindow) {
  const TRuleCase& C = GetParam();
  TSchedule S;
  S.SetStartMoment(C.Start);
  // Times of day are fractions of a day: 9.0 / 24 is 09:00 and 17.0 / 24 is 17:00.
  S.Period()->SetFromMoment(9.0 / 24);
  S.Period()->SetToMoment(17.0 / 24);
  C.Rule(S);
  TPeriod Window(C.WindowFrom, C.WindowTo);
  TPeriods Periods;
  // With false the schedule keeps its own start moment. Compare the SetStart test, where true
  // moves the start to the window.
  S.Generate(&Window, &Periods, false);
  EXPECT_EQ(Texts(Periods), C.Expected);
}

// Sets bit D for each weekday D. For example, {wdMo, wdWe} sets the two bits numbered by those
// enumerators, which is the form SetWeekDays takes.
uint32_t Days(std::initializer_list<TWeekDay> List) {
  uint32_t Set = 0;
  for (TWeekDay D : List) Set |= 1u << D;
  return Set;
}

const TRuleCase kRules[] = {
    {"DailyCutToTheWindowTimesOnItsFirstAndLastDay",
     Day(2026, 3, 2),
     [](TSchedule&) {},
     Day(2026, 3, 2, 10, 30),
     Day(2026, 3, 4, 12, 0),
     {"2026-03-02 10:30-17:00", "2026-03-03 09:00-17:00", "2026-03-04 09:00-12:00"}},
    {"DailyEverySecondDay",
     Day(2026, 3, 1),
     [](TSchedule& S) { S.DaySched()->SetInterval(2); },
     Day(2026, 3, 1),
     Day(2026, 3, 7, 23, 0),
     {"2026-03-01 09:00-17:00", "2026-03-03 09:00-17:00", "2026-03-05 09:00-17:00",
      "2026-03-07 09:00-17:00"}},
    {"DailyWindowEndingAtMidnightDropsTheLastDay",
     Day(2026, 3, 1),
     [](TSchedule&) {},
     Day(2026, 3, 1),
     Day(2026, 3, 3),
     {"2026-03-01 09:00-17:00", "2026-03-02 09:00-17:00"}},
    {"DailyIntervalZeroCountsAsOne",
     Day(2026, 3, 1),
     [](TSchedule& S) { S.DaySched()->SetInterval(0); },
     Day(2026, 3, 1),
     Day(2026, 3, 2, 23, 0),
     {"2026-03-01 09:00-17:00", "2026-03-02 09:00-17:00"}},
    {"DailyStartLaterThanWindowMovesTheWindow",
     Day(2026, 3, 5),
     [](TSchedule&) {},
     Day(2026, 3, 1),
     Day(2026, 3, 6, 23, 0),
     {"2026-03-05 09:00-17:00", "2026-03-06 09:00-17:00"}},
    {"WeeklyMondaysAndWednesdays",
     Day(2026, 3, 2),
     [](TSchedule& S) {
       // Only Mondays and Wednesdays are kept. 2 March 2026 is a Monday, so two full weeks give
       // four occurrences.
       S.SetScheduleType(stWeekly);
       S.WeekSched()->SetWeekDays(Days({wdMo, wdWe}));
     },
     Day(2026, 3, 2),
     Day(2026, 3, 15, 23, 0),
     {"2026-03-02 09:00-17:00", "2026-03-04 09:00-17:00", "2026-03-09 09:00-17:00",
      "2026-03-11 09:00-17:00"}},
    {"WeeklyEverySecondWeekKeepsWholeCalendarWeeks",
     Day(2026, 3, 2),
     [](TSchedule& S) {
       // The interval counts calendar weeks from the start's week. The weeks of 2 and 16 March are
       // kept, and those of 9 and 23 March are skipped.
       S.SetScheduleType(stWeekly);
       S.WeekSched()->SetInterval(2);
       S.WeekSched()->SetWeekDays(Days({wdMo, wdWe}));
     },
     Day(2026, 3, 2),
     Day(2026, 3, 29, 23, 0),
     {"2026-03-02 09:00-17:00", "2026-03-04 09:00-17:00", "2026-03-16 09:00-17:00",
      "2026-03-18 09:00-17:00"}},
    {"WeeklyStartingMidweek",
     Day(2026, 3, 4),
     [](TSchedule& S) {
       // The start is Wednesday 4 March, so that week's Monday (2 March) comes too early and only
       // its Friday is kept. The next week is skipped, and the week of 16 March gives both days.
       // The window's earlier start of 1 March is ignored.
       S.SetScheduleType(stWeekly);
       S.WeekSched()->SetInterval(2);
       S.WeekSched()->SetWeekDays(Days({wdMo, wdFr}));
     },
     Day(2026, 3, 1),
     Day(2026, 3, 22, 23, 0),
     {"2026-03-06 09:00-17:00", "2026-03-16 09:00-17:00", "2026-03-20 09:00-17:00"}},
    {"MonthlyOnThe31stSkipsShortMonths",
     Day(2026, 1, 1),
     [](TSchedule& S) {
       // Months without a 31st (February, April and June) give no occurrence. The day is not moved
       // to the month's last day.
       S.SetScheduleType(stMonthlyInterval);
       S.MonthIntSched()->SetDayNumber(31);
     },
     Day(2026, 1, 1),
     Day(2026, 7, 31, 23, 0),
     {"2026-01-31 09:00-17:00", "2026-03-31 09:00-17:00", "2026-05-31 09:00-17:00",
      "2026-07-31 09:00-17:00"}},
    {"MonthlyOnThe29thInALeapYear",
     Day(2024, 1, 15),
     [](TSchedule& S) {
       // 2024 is a leap year, so February has its 29th.
       S.SetScheduleType(stMonthlyInterval);
       S.MonthIntSched()->SetDayNumber(29);
     },
     Day(2024, 1, 15),
     Day(2024, 3, 31, 23, 0),
     {"2024-01-29 09:00-17:00", "2024-02-29 09:00-17:00", "2024-03-29 09:00-17:00"}},
    {"MonthlyOnThe29thInACommonYear",
     Day(2025, 1, 15),
     [](TSchedule& S) {
       // In 2025 February has no 29th, so that month is simply left out. The day is not moved to
       // 28 February or 1 March.
       S.SetScheduleType(stMonthlyInterval);
       S.MonthIntSched()->SetDayNumber(29);
     },
     Day(2025, 1, 15),
     Day(2025, 3, 31, 23, 0),
     {"2025-01-29 09:00-17:00", "2025-03-29 09:00-17:00"}},
    {"MonthlyDayBeforeTheStartIsSkipped",
     Day(2026, 1, 20),
     [](TSchedule& S) {
       // 15 January comes before the 20 January start and is dropped. The three-month interval
       // still counts from January, giving April, July and October.
       S.SetScheduleType(stMonthlyInterval);
       S.MonthIntSched()->SetDayNumber(15);
       S.MonthIntSched()->SetInterval(3);
     },
     Day(2026, 1, 1),
     Day(2026, 12, 31, 23, 0),
     {"2026-04-15 09:00-17:00", "2026-07-15 09:00-17:00", "2026-10-15 09:00-17:00"}},
    {"MonthlyLastSundayOnAMonthEndingOnSunday",
     Day(2026, 4, 1),
     [](TSchedule& S) {
       // 31 May 2026 is itself a Sunday, so the search for the last Sunday must include the
       // month's final day.
       S.SetScheduleType(stMonthlyDay);
       S.MonthDaySched()->SetFrequence(frLast);
       S.MonthDaySched()->SetWeekDay(wdSu);
     },
     Day(2026, 4, 1),
     Day(2026, 6, 30, 23, 0),
     {"2026-04-26 09:00-17:00", "2026-05-31 09:00-17:00", "2026-06-28 09:00-17:00"}},
    {"MonthlyFirstMonday",
     Day(2026, 1, 1),
     [](TSchedule& S) { S.SetScheduleType(stMonthlyDay); },
     Day(2026, 1, 1),
     Day(2026, 3, 31, 23, 0),
     {"2026-01-05 09:00-17:00", "2026-02-02 09:00-17:00", "2026-03-02 09:00-17:00"}},
    {"MonthlyFourthFriday",
     Day(2026, 1, 1),
     [](TSchedule& S) {
       // The fourth Friday is taken by count from the month's start, not from its end. 27 February
       // is also the last Friday of that month.
       S.SetScheduleType(stMonthlyDay);
       S.MonthDaySched()->SetFrequence(frFourth);
       S.MonthDaySched()->SetWeekDay(wdFr);
     },
     Day(2026, 1, 1),
     Day(2026, 3, 31, 23, 0),
     {"2026-01-23 09:00-17:00", "2026-02-27 09:00-17:00", "2026-03-27 09:00-17:00"}},
    {"YearlyOn29FebruaryOnlyInLeapYears",
     Day(2023, 1, 1),
     [](TSchedule& S) {
       // 29 February occurs only in 2024 and 2028. The years 2023 and 2025-2027 give nothing at
       // all.
       S.SetScheduleType(stYearlyInterval);
       S.YearIntSched()->SetMonth(moFeb);
       S.YearIntSched()->SetDayNumber(29);
     },
     Day(2023, 1, 1),
     Day(2028, 12, 31, 23, 0),
     {"2024-02-29 09:00-17:00", "2028-02-29 09:00-17:00"}},
    {"YearlySecondSundayOfMay",
     Day(2026, 1, 1),
     [](TSchedule& S) {
       // Month, weekday and ordinal together select a different date each year: 10 May, 9 May and
       // 14 May.
       S.SetScheduleType(stYearlyDay);
       S.YearDaySched()->SetFrequence(frSecond);
       S.YearDaySched()->SetWeekDay(wdSu);
       S.YearDaySched()->SetMonth(moMay);
     },
     Day(2026, 1, 1),
     Day(2028, 12, 31, 23, 0),
     {"2026-05-10 09:00-17:00", "2027-05-09 09:00-17:00", "2028-05-14 09:00-17:00"}},
    {"MaximizedStopsAtTheLimit",
     Day(2026, 3, 1),
     [](TSchedule& S) {
       // Three occurrences are produced although the window runs to 31 March, so the limit ends
       // generation early.
       S.Repeating()->SetRepeatType(rtMaximized);
       S.Repeating()->SetMaxOccurences(3);
     },
     Day(2026, 3, 1),
     Day(2026, 3, 31, 23, 0),
     {"2026-03-01 09:00-17:00", "2026-03-02 09:00-17:00", "2026-03-03 09:00-17:00"}},
    {"MaximizedCountsOnlyKeptOccurrences",
     Day(2026, 3, 1),
     [](TSchedule& S) {
       // The window opens at 12:00 on 1 March, after that day's 09:00-11:00 period has ended, so
       // that day is not produced. It does not use up one of the two allowed occurrences, which go
       // to 2 and 3 March.
       S.Repeating()->SetRepeatType(rtMaximized);
       S.Repeating()->SetMaxOccurences(2);
       S.Period()->SetToMoment(11.0 / 24);
     },
     Day(2026, 3, 1, 12, 0),
     Day(2026, 3, 31, 23, 0),
     {"2026-03-02 09:00-11:00", "2026-03-03 09:00-11:00"}},
    {"LimitedCutsTheWindowAtTheEndOfItsLastDay",
     Day(2026, 3, 1),
     [](TSchedule& S) {
       // The limit is at 08:00 on 3 March, yet 3 March 09:00-17:00 is still produced. RepeatUntil
       // extends the limit to the end of its day, as the SchedRepeating test checks.
       S.Repeating()->SetRepeatType(rtLimited);
       S.Repeating()->SetRepeatUntil(Day(2026, 3, 3, 8, 0));
     },
     Day(2026, 3, 1),
     Day(2026, 3, 31, 23, 0),
     {"2026-03-01 09:00-17:00", "2026-03-02 09:00-17:00", "2026-03-03 09:00-17:00"}},
    {"WindowBeforeTheStartGivesNothing",
     Day(2026, 3, 10),
     [](TSchedule&) {},
     Day(2026, 3, 1),
     Day(2026, 3, 5),
     {}},
};

// Uses What as the parameter name. gtest allows only letters, digits and underscores there, which
// every What keeps.
INSTANTIATE_TEST_SUITE_P(Rules, ScheduleOccurrences, ::testing::ValuesIn(kRules),
                         [](const auto& Info) { return std::string(Info.param.What); });

// The list already holds a 2020 period. With a maximum of 3, only two new periods are added, and a
// second Generate over a later window adds none.
TEST(Schedule, PeriodsAlreadyInTheListCountTowardsTheMaximum) {
  TSchedule S;
  S.SetStartMoment(Day(2026, 3, 1));
  // Only the period end is set here (01:00), so the period starts at its default from-moment.
  S.Period()->SetToMoment(1.0 / 24);
  S.Repeating()->SetRepeatType(rtMaximized);
  S.Repeating()->SetMaxOccurences(3);
  TPeriods Periods;
  Periods.AddPeriod(Day(2020, 1, 1), Day(2020, 1, 2));
  TPeriod Window(Day(2026, 3, 1), Day(2026, 3, 31));
  S.Generate(&Window, &Periods, false);
  EXPECT_EQ(Periods.Count(), 3);
  // A full list gets nothing more.
  TPeriod Again(Day(2026, 4, 1), Day(2026, 4, 30));
  S.Generate(&Again, &Periods, false);
  EXPECT_EQ(Periods.Count(), 3);
}

// With true, Generate makes the window's start (08:00 on 2 March) the schedule's start, replacing
// the 2020 start. The 09:00 occurrence that follows is then the only one in the window.
TEST(Schedule, SetStartMakesTheWindowStartTheScheduleStart) {
  TSchedule S;
  S.SetStartMoment(Day(2020, 1, 1));
  S.Period()->SetFromMoment(9.0 / 24);
  S.Period()->SetToMoment(17.0 / 24);
  TPeriod Window(Day(2026, 3, 2, 8, 0), Day(2026, 3, 2, 23, 0));
  TPeriods Periods;
  S.Generate(&Window, &Periods, true);
  EXPECT_EQ(S.StartMoment(), Day(2026, 3, 2, 8, 0));
  EXPECT_EQ(Texts(Periods), std::vector<std::string>{"2026-03-02 09:00-17:00"});
}

// Generate writes through the window pointer. A February start is raised to the schedule start of
// 1 March, and the end is lowered to the last millisecond of the RepeatUntil day.
TEST(Schedule, LimitedChangesTheWindowItIsGiven) {
  TSchedule S;
  S.SetStartMoment(Day(2026, 3, 1));
  S.Repeating()->SetRepeatType(rtLimited);
  S.Repeating()->SetRepeatUntil(Day(2026, 3, 3, 8, 0));
  TPeriod Window(Day(2026, 2, 1), Day(2026, 3, 31));
  TPeriods Periods;
  S.Generate(&Window, &Periods, false);
  EXPECT_EQ(Window.FromMoment(), Day(2026, 3, 1));
  EXPECT_EQ(DecodeDateTime(Window.ToMoment()), (TDateParts{2026, 3, 3, 23, 59, 59, 999}));
}

// A null window or a null list returns before anything changes: the list stays empty and the
// window keeps its bounds.
TEST(Schedule, MissingWindowOrListDoesNothing) {
  TSchedule S;
  TPeriods Periods;
  TPeriod Window(Day(2026, 3, 1), Day(2026, 3, 31));
  S.Generate(nullptr, &Periods, true);
  S.Generate(&Window, nullptr, true);
  EXPECT_EQ(Periods.Count(), 0);
  EXPECT_EQ(Window.FromMoment(), Day(2026, 3, 1));
}

// Occurrences are local wall-clock times: a daylight-saving change keeps them
// at 09:00 to 17:00 on both sides of it.
class ScheduleInTimeZone : public ::testing::TestWithParam<const char*> {
 protected:
  // Saves TZ so TearDown can restore it. FHadTZ tells an unset variable apart from an empty one.
  // tzset must follow setenv so the C library rereads TZ for local-time conversions.
  void SetUp() override {
    const char* Old = std::getenv("TZ");
    FOldTZ = Old ? Old : "";
    FHadTZ = Old != nullptr;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  // Puts TZ back as it was and calls tzset again, so later tests do not run in the parameter's
  // zone.
  void TearDown() override {
    if (FHadTZ)
      setenv("TZ", FOldTZ.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string FOldTZ;
  bool FHadTZ = false;
};

TEST_P(ScheduleInTimeZone, DaylightSavingChangesKeepTheTimesOfDay) {
  TSchedule S;
  S.SetStartMoment(Day(2026, 3, 27));
  S.Period()->SetFromMoment(1.5 / 24);  // 01:30 to 03:30 spans the change in Europe
  S.Period()->SetToMoment(3.5 / 24);
  // Four consecutive days around the European spring change must all show 01:30-03:30, including
  // the day whose local clock skips an hour.
  TPeriod Window(Day(2026, 3, 27), Day(2026, 3, 30, 23, 0));
  TPeriods Periods;
  S.Generate(&Window, &Periods, false);
  EXPECT_EQ(Texts(Periods),
            (std::vector<std::string>{"2026-03-27 01:30-03:30", "2026-03-28 01:30-03:30",
                                      "2026-03-29 01:30-03:30", "2026-03-30 01:30-03:30"}));
  // The autumn change, on a weekly rule for the Sunday.
  S.SetScheduleType(stWeekly);
  // The rule switches to weekly on Sundays, with the same 01:30-03:30 period.
  S.WeekSched()->SetWeekDays(1u << wdSu);
  TPeriod Autumn(Day(2026, 10, 20), Day(2026, 11, 5));
  TPeriods Sundays;
  // true also moves the start to 20 October. The window holds the Sundays 25 October and 1
  // November, the European and US autumn changes under their current rules, and both keep
  // 01:30-03:30.
  S.Generate(&Autumn, &Sundays, true);
  EXPECT_EQ(Texts(Sundays),
            (std::vector<std::string>{"2026-10-25 01:30-03:30", "2026-11-01 01:30-03:30"}));
}

// gtest rejects '/' in parameter names, so "Europe/Berlin" becomes "Europe_Berlin".
INSTANTIATE_TEST_SUITE_P(Zones, ScheduleInTimeZone,
                         ::testing::Values("Europe/Berlin", "America/New_York", "UTC"),
                         [](const auto& Info) {
                           std::string Name = Info.param;
                           for (char& Ch : Name)
                             if (Ch == '/') Ch = '_';
                           return Name;
                         });

// A limit at 13:45 on 29 February 2024 is stored as 23:59:59.999 of that day. LimitReached is
// expected to be false when given no list.
TEST(SchedRepeating, RepeatUntilEndsAtTheLastMillisecondOfItsDay) {
  TSchedRepeating R;
  R.SetRepeatUntil(Day(2024, 2, 29, 13, 45));
  EXPECT_EQ(DecodeDateTime(R.RepeatUntil()), (TDateParts{2024, 2, 29, 23, 59, 59, 999}));
  EXPECT_FALSE(R.LimitReached(nullptr));
}

}  // namespace
}  // namespace vev
