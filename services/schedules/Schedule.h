// The schedule an image item carries: a recurrence rule (daily, weekly,
// monthly, yearly) with the time-of-day window of each occurrence and a
// repetition limit. This holds the schedule's stored state; generating the
// concrete periods is built on it separately.
#pragma once

#include <cstdint>
#include <memory>

#include "model/core/PlanObject.h"
#include "model/core/XOMObject.h"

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

// A span of time from FromMoment to ToMoment (date-times).
class TPeriod : public TPlanObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  double FromMoment() const { return FFromMoment; }
  void SetFromMoment(double V) { FFromMoment = V; }
  double ToMoment() const { return FToMoment; }
  void SetToMoment(double V) { FToMoment = V; }
  double Data() const { return FData; }
  void SetData(double V) { FData = V; }
  double Duration() const { return FToMoment - FFromMoment; }
  bool Split() const { return FSplit; }
  void SetSplit(bool V) { FSplit = V; }

 private:
  double FFromMoment = 0, FToMoment = 0, FData = 0;
  bool FSplit = false;
};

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

class TSubScheduleObject : public TScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
};

class TDailySchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int32_t Interval() const { return FInterval; }
  void SetInterval(int32_t V) { FInterval = V; }

 private:
  int32_t FInterval = 1;
};

class TWeeklySchedule : public TSubScheduleObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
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
