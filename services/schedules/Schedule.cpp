/*
 * Registers the schedule classes with the metaclass system, with the enumerated properties named
 * through fixed name lists. It also provides the schedule's defaults: StartMoment is today and
 * RepeatUntil is a week ahead at the end of the day. TSchedule owns one part for each recurrence
 * kind plus the repetition limit, and links each part back to itself. Generate adjusts the query
 * window, checks the occurrence limit and then hands off to the part chosen by ScheduleType. That
 * part calls back into EmitOn for every candidate day.
 */
#include "services/schedules/Schedule.h"

#include <cmath>
#include <ctime>

#include "platform/DateTime.h"
#include "services/schedules/CalendarDays.h"

namespace vev {

double TodayDate() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  // localtime_r fills a caller-owned tm. Its tm_year counts from 1900 and tm_mon from 0, hence the
  // +1900 and +1 below.
  localtime_r(&Now, &Local);
  TDateParts P;
  P.Year = Local.tm_year + 1900;
  P.Month = Local.tm_mon + 1;
  P.Day = Local.tm_mday;
  return EncodeDateTime(P);
}

const TMetaClass& TScheduleObject::StaticClass() {
  static const TMetaClass Class = TClassDecl<TScheduleObject, TXOMObject>("TScheduleObject");
  return Class;
}

const TMetaClass& TSubScheduleObject::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TSubScheduleObject, TScheduleObject>("TSubScheduleObject");
  return Class;
}

namespace {
// These lists follow the order of the TFrequence, TWeekDay and TMonth enumerators, so each name
// sits at its value's position.
const std::vector<std::string> kFrequences = {"frFirst", "frSecond", "frThird", "frFourth",
                                              "frLast"};
const std::vector<std::string> kWeekDays = {"wdMo", "wdTu", "wdWe", "wdTh", "wdFr", "wdSa", "wdSu"};
const std::vector<std::string> kMonths = {"moJan", "moFeb", "moMar", "moApr", "moMay", "moJun",
                                          "moJul", "moAug", "moSep", "moOct", "moNov", "moDec"};
}  // namespace

const TMetaClass& TDailySchedule::StaticClass() {
  using T = TDailySchedule;
  static const TMetaClass Class = TClassDecl<T, TSubScheduleObject>("TDailySchedule")
                                      .Prop("Interval", &T::Interval, &T::SetInterval);
  return Class;
}

const TMetaClass& TWeeklySchedule::StaticClass() {
  using T = TWeeklySchedule;
  static const TMetaClass Class = TClassDecl<T, TSubScheduleObject>("TWeeklySchedule")
                                      .Prop("Interval", &T::Interval, &T::SetInterval)
                                      .SetOf("WeekDays", &T::WeekDays, &T::SetWeekDays, kWeekDays);
  return Class;
}

const TMetaClass& TMonthlyIntervalSchedule::StaticClass() {
  using T = TMonthlyIntervalSchedule;
  static const TMetaClass Class = TClassDecl<T, TSubScheduleObject>("TMonthlyIntervalSchedule")
                                      .Prop("DayNumber", &T::DayNumber, &T::SetDayNumber)
                                      .Prop("Interval", &T::Interval, &T::SetInterval);
  return Class;
}

const TMetaClass& TMonthlyDaySchedule::StaticClass() {
  using T = TMonthlyDaySchedule;
  static const TMetaClass Class =
      TClassDecl<T, TSubScheduleObject>("TMonthlyDaySchedule")
          .Prop("Frequence", &T::Frequence, &T::SetFrequence, kFrequences)
          .Prop("WeekDay", &T::WeekDay, &T::SetWeekDay, kWeekDays)
          .Prop("Interval", &T::Interval, &T::SetInterval);
  return Class;
}

const TMetaClass& TYearlyIntervalSchedule::StaticClass() {
  using T = TYearlyIntervalSchedule;
  static const TMetaClass Class = TClassDecl<T, TSubScheduleObject>("TYearlyIntervalSchedule")
                                      .Prop("Month", &T::Month, &T::SetMonth, kMonths)
                                      .Prop("DayNumber", &T::DayNumber, &T::SetDayNumber);
  return Class;
}

const TMetaClass& TYearlyDaySchedule::StaticClass() {
  using T = TYearlyDaySchedule;
  static const TMetaClass Class =
      TClassDecl<T, TSubScheduleObject>("TYearlyDaySchedule")
          .Prop("Frequence", &T::Frequence, &T::SetFrequence, kFrequences)
          .Prop("WeekDay", &T::WeekDay, &T::SetWeekDay, kWeekDays)
          .Prop("Month", &T::Month, &T::SetMonth, kMonths);
  return Class;
}

const TMetaClass& TSchedRepeating::StaticClass() {
  using T = TSchedRepeating;
  static const TMetaClass Class =
      TClassDecl<T, TScheduleObject>("TSchedRepeating")
          .Prop("RepeatType", &T::RepeatType, &T::SetRepeatType,
                {"rtForever", "rtMaximized", "rtLimited"})
          .Prop("MaxOccurences", &T::MaxOccurences, &T::SetMaxOccurences)
          .Prop("RepeatUntil", &T::RepeatUntil, &T::SetRepeatUntil)
          .AsDateTime();
  return Class;
}

TSchedRepeating::TSchedRepeating() {
  // Today plus seven days; SetRepeatUntil then moves this to 23:59:59.999 of that day.
  SetRepeatUntil(TodayDate() + 7);
}

void TSchedRepeating::SetRepeatUntil(double V) {
  // trunc rather than floor is used, so the sign decides the direction: 45000.3 becomes 45000 +
  // kEndOfDay, while -3.5 becomes -3 - kEndOfDay.
  FRepeatUntil = std::trunc(V) + (V < 0 ? -kEndOfDay : kEndOfDay);
}

const TMetaClass& TSchedule::StaticClass() {
  using T = TSchedule;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TSchedule")
                                      .Prop("Period", &T::Period)
                                      .Prop("ScheduleType", &T::ScheduleType, &T::SetScheduleType,
                                            {"stDaily", "stWeekly", "stMonthlyInterval",
                                             "stMonthlyDay", "stYearlyInterval", "stYearlyDay"})
                                      .Prop("StartMoment", &T::StartMoment, &T::SetStartMoment)
                                      .AsDateTime()
                                      .Prop("DaySched", &T::DaySched)
                                      .Prop("WeekSched", &T::WeekSched)
                                      .Prop("MonthIntSched", &T::MonthIntSched)
                                      .Prop("MonthDaySched", &T::MonthDaySched)
                                      .Prop("YearIntSched", &T::YearIntSched)
                                      .Prop("YearDaySched", &T::YearDaySched)
                                      .Prop("Repeating", &T::Repeating);
  return Class;
}

TSchedule::TSchedule() : FStartMoment(TodayDate()) {
  // The parts already exist from the member initialisers. Every recurrence kind's Generate
  // dereferences Schedule(), so this back link must be set before any generation.
  for (TScheduleObject* Part : std::initializer_list<TScheduleObject*>{
           FDaySched.get(), FWeekSched.get(), FMonthIntSched.get(), FMonthDaySched.get(),
           FYearIntSched.get(), FYearDaySched.get(), FRepeating.get()})
    Part->SetSchedule(this);
}

bool TSchedRepeating::LimitReached(const TPeriods* Periods) const {
  // The count covers every entry in Periods, including ones already there before this generation.
  // With the default 10, generation stops once the list holds 10 periods.
  return FRepeatType == rtMaximized && Periods && Periods->Count() >= FMaxOccurences;
}

TSchedule::~TSchedule() = default;

void TSchedule::Generate(TPeriod* Window, TPeriods* Periods, bool SetStart) {
  if (!Window || !Periods) return;
  // Window is changed in place, so the caller sees the moved start and end.
  if (SetStart) FStartMoment = Window->FromMoment();
  if (CompareMoments(FStartMoment, Window->FromMoment()) > 0) Window->SetFromMoment(FStartMoment);
  // For rtLimited, the window end is replaced by RepeatUntil, whether that is earlier or later
  // than the caller's end.
  if (FRepeating->RepeatType() == rtLimited) Window->SetToMoment(FRepeating->RepeatUntil());
  // A window that now runs backwards yields nothing, for example when RepeatUntil falls before
  // StartMoment.
  if (Window->Duration() < 0) return;
  // A list that already holds the maximum gets nothing more.
  if (FRepeating->LimitReached(Periods)) return;
  const TSubScheduleObject* Kinds[] = {FDaySched.get(),      FWeekSched.get(),
                                       FMonthIntSched.get(), FMonthDaySched.get(),
                                       FYearIntSched.get(),  FYearDaySched.get()};
  // Values past the last kind would index beyond Kinds, so they produce no periods.
  if (FScheduleType > stYearlyDay) return;
  // Kinds lists the parts in the order of the TScheduleType values, so stDaily picks FDaySched and
  // stYearlyDay picks FYearDaySched.
  Kinds[FScheduleType]->Generate(*Window, *Periods, FStartMoment);
}

TXOMObject* TSchedule::DefineProps() {
  // A property name that FindPropDef does not find is skipped.
  for (const char* Name : {"Period", "ScheduleType"})
    if (TOMProp* P = FindPropDef(Name)) P->InCaption = true;
  return this;
}

}  // namespace vev
