// The schedule an image item carries: a recurrence rule (daily, weekly,
// monthly, yearly) with the time-of-day window of each occurrence and a
// repetition limit, turning a query window into concrete periods.
#pragma once

#include <cstdint>
#include <memory>

#include "model/core/XOMObject.h"
#include "services/schedules/Period.h"

namespace vev {

class TSchedule;

enum TScheduleType : uint8_t {
  stDaily,
  stWeekly,
  stMonthlyInterval,
  stMonthlyDay,
  stYearlyInterval,
  stYearlyDay
};
enum TFrequence : uint8_t { frFirst, frSecond, frThird, frFourth, frLast };
enum TWeekDay : uint8_t { wdMo, wdTu, wdWe, wdTh, wdFr, wdSa, wdSu };
enum TMonth : uint8_t {
  moJan,
  moFeb,
  moMar,
  moApr,
  moMay,
  moJun,
  moJul,
  moAug,
  moSep,
  moOct,
  moNov,
  moDec
};
enum TRepeatType : uint8_t { rtForever, rtMaximized, rtLimited };

// Base of the parts of a schedule: keeps a reference to its schedule.
class TScheduleObject : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TSchedule* Schedule() const { return FSchedule; }
  void SetSchedule(TSchedule* V) { FSchedule = V; }

 private:
  TSchedule* FSchedule = nullptr;
};

// One recurrence kind: emits its occurrences from S (the schedule's start)
// through the window's end into Periods.
class TSubScheduleObject : public TScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  virtual void Generate(const TPeriod&, TPeriods&, double) const {}
};

class TDailySchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  void Generate(const TPeriod& Window, TPeriods& Periods, double S) const override;
  int32_t Interval() const { return FInterval; }
  void SetInterval(int32_t V) { FInterval = V; }

 private:
  int32_t FInterval = 1;
};

class TWeeklySchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  void Generate(const TPeriod& Window, TPeriods& Periods, double S) const override;
  int32_t Interval() const { return FInterval; }
  void SetInterval(int32_t V) { FInterval = V; }
  // Bit n: TWeekDay n.
  uint32_t WeekDays() const { return FWeekDays; }
  void SetWeekDays(uint32_t V) { FWeekDays = V & 0x7F; }

 private:
  int32_t FInterval = 1;
  uint32_t FWeekDays = 0;
};

class TMonthlyIntervalSchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  void Generate(const TPeriod& Window, TPeriods& Periods, double S) const override;
  int32_t DayNumber() const { return FDayNumber; }
  void SetDayNumber(int32_t V) { FDayNumber = V; }
  int32_t Interval() const { return FInterval; }
  void SetInterval(int32_t V) { FInterval = V; }

 private:
  int32_t FDayNumber = 1, FInterval = 1;
};

class TMonthlyDaySchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  void Generate(const TPeriod& Window, TPeriods& Periods, double S) const override;
  TFrequence Frequence() const { return FFrequence; }
  void SetFrequence(TFrequence V) { FFrequence = V; }
  TWeekDay WeekDay() const { return FWeekDay; }
  void SetWeekDay(TWeekDay V) { FWeekDay = V; }
  int32_t Interval() const { return FInterval; }
  void SetInterval(int32_t V) { FInterval = V; }

 private:
  TFrequence FFrequence = frFirst;
  TWeekDay FWeekDay = wdMo;
  int32_t FInterval = 1;
};

class TYearlyIntervalSchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  void Generate(const TPeriod& Window, TPeriods& Periods, double S) const override;
  TMonth Month() const { return FMonth; }
  void SetMonth(TMonth V) { FMonth = V; }
  int32_t DayNumber() const { return FDayNumber; }
  void SetDayNumber(int32_t V) { FDayNumber = V; }

 private:
  TMonth FMonth = moJan;
  int32_t FDayNumber = 1;
};

class TYearlyDaySchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  void Generate(const TPeriod& Window, TPeriods& Periods, double S) const override;
  TFrequence Frequence() const { return FFrequence; }
  void SetFrequence(TFrequence V) { FFrequence = V; }
  TWeekDay WeekDay() const { return FWeekDay; }
  void SetWeekDay(TWeekDay V) { FWeekDay = V; }
  TMonth Month() const { return FMonth; }
  void SetMonth(TMonth V) { FMonth = V; }

 private:
  TFrequence FFrequence = frFirst;
  TWeekDay FWeekDay = wdMo;
  TMonth FMonth = moJan;
};

// The repetition limit: forever, a number of occurrences or a last day.
class TSchedRepeating : public TScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // RepeatUntil: today + 7 days at 23:59:59.999.
  TSchedRepeating();
  TRepeatType RepeatType() const { return FRepeatType; }
  void SetRepeatType(TRepeatType V) { FRepeatType = V; }
  int32_t MaxOccurences() const { return FMaxOccurences; }
  void SetMaxOccurences(int32_t V) { FMaxOccurences = V; }
  double RepeatUntil() const { return FRepeatUntil; }
  // Keeps the date of V, at 23:59:59.999.
  void SetRepeatUntil(double V);
  // True only for rtMaximized with at least MaxOccurences periods in Periods.
  bool LimitReached(const TPeriods* Periods) const;

 private:
  TRepeatType FRepeatType = rtForever;
  int32_t FMaxOccurences = 10;
  double FRepeatUntil = 0;
};

class TSchedule : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // StartMoment is today's date.
  TSchedule();
  ~TSchedule() override;

  TPeriod* Period() const { return FPeriod.get(); }
  TScheduleType ScheduleType() const { return FScheduleType; }
  void SetScheduleType(TScheduleType V) { FScheduleType = V; }
  double StartMoment() const { return FStartMoment; }
  void SetStartMoment(double V) { FStartMoment = V; }
  TDailySchedule* DaySched() const { return FDaySched.get(); }
  TWeeklySchedule* WeekSched() const { return FWeekSched.get(); }
  TMonthlyIntervalSchedule* MonthIntSched() const { return FMonthIntSched.get(); }
  TMonthlyDaySchedule* MonthDaySched() const { return FMonthDaySched.get(); }
  TYearlyIntervalSchedule* YearIntSched() const { return FYearIntSched.get(); }
  TYearlyDaySchedule* YearDaySched() const { return FYearDaySched.get(); }
  TSchedRepeating* Repeating() const { return FRepeating.get(); }

  TXOMObject* DefineProps() override;

  // Appends the occurrences inside Window to Periods. Window's start moves up
  // to StartMoment (SetStart first makes StartMoment the window's start), and
  // its end to RepeatUntil for rtLimited. An interval below 1 counts as 1.
  void Generate(TPeriod* Window, TPeriods* Periods, bool SetStart);

  // For the recurrence kinds: the occurrence on day D (Period's times of day),
  // cut to the window's times on its first and last day when Clip. It is
  // added unless it starts before StartMoment, and dropped again when it lies
  // outside Window or runs backwards. True when the repetition limit is
  // reached and generation stops.
  bool EmitOn(double D, const TPeriod& Window, bool Clip, TPeriods& Periods) const;

 private:
  std::unique_ptr<TPeriod> FPeriod = std::make_unique<TPeriod>();
  TScheduleType FScheduleType = stDaily;
  double FStartMoment = 0;
  std::unique_ptr<TDailySchedule> FDaySched = std::make_unique<TDailySchedule>();
  std::unique_ptr<TWeeklySchedule> FWeekSched = std::make_unique<TWeeklySchedule>();
  std::unique_ptr<TMonthlyIntervalSchedule> FMonthIntSched =
      std::make_unique<TMonthlyIntervalSchedule>();
  std::unique_ptr<TMonthlyDaySchedule> FMonthDaySched = std::make_unique<TMonthlyDaySchedule>();
  std::unique_ptr<TYearlyIntervalSchedule> FYearIntSched =
      std::make_unique<TYearlyIntervalSchedule>();
  std::unique_ptr<TYearlyDaySchedule> FYearDaySched = std::make_unique<TYearlyDaySchedule>();
  std::unique_ptr<TSchedRepeating> FRepeating = std::make_unique<TSchedRepeating>();
};

// Today's date as a day count (local time, no time of day).
double TodayDate();

}  // namespace vev
