/*
 * Converts between calendar parts and the stored day-count doubles, and derives the process's
 * short date format from the locale. EncodeDateTime and DecodeDateTime go through DaysFromCivil
 * and CivilFromDays, which count from 1970-01-01, and shift by kDaysFrom1899To1970 to reach the
 * 1899-12-30 origin. FormatSettings keeps one object, built on first use by LocaleFormatSettings
 * from the locale's strftime date pattern. The file-time pair joins these parts to the C library's
 * local-time conversions.
 */
#include "platform/DateTime.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cmath>
#include <ctime>

#include "platform/Exception.h"

namespace vev {

namespace {

constexpr int64_t kDaysFrom1899To1970 = 25569;
constexpr double kMsPerDay = 86400000.0;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t Y, unsigned M, unsigned D) {
  // The year is counted from March, so 29 February is the last day of its year. Example:
  // 2000-03-01 gives Era 5, Yoe 0, Doy 0, Doe 0, so 5*146097 - 719468 = 11017.
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}

void CivilFromDays(int64_t Z, int& Y, int& M, int& D) {
  // This is the inverse of DaysFromCivil: it splits into 400-year eras of 146097 days, then finds
  // the year of the era, the March-based day and the month. 11017 gives back 2000-03-01.
  Z += 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Z - Era * 146097);
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  D = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
  M = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
  Y = static_cast<int>(static_cast<int64_t>(Yoe) + Era * 400 + (M <= 2));
}

bool IsLeapYear(int Y) {
  return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
}

int DaysInMonth(int Y, int M) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeapYear(Y) ? 29 : Days[M - 1];
}

}  // namespace

double EncodeDateTime(const TDateParts& P) {
  const bool DateOk = P.Year >= 1 && P.Year <= 9999 && P.Month >= 1 && P.Month <= 12 &&
                      P.Day >= 1 && P.Day <= DaysInMonth(P.Year, P.Month);
  const bool TimeOk = P.Hour >= 0 && P.Hour < 24 && P.Minute >= 0 && P.Minute < 60 &&
                      P.Second >= 0 && P.Second < 60 && P.MilliSecond >= 0 && P.MilliSecond < 1000;
  Enforce<EConvertError>(DateOk && TimeOk,
                         Format("Invalid date or time: %04d-%02d-%02d %02d:%02d:%02d.%03d", P.Year,
                                P.Month, P.Day, P.Hour, P.Minute, P.Second, P.MilliSecond));
  // Example: 1970-01-01 12:00 gives 0 + 25569 days plus 43200000 / 86400000, so 25569.5.
  const double Days = static_cast<double>(
      DaysFromCivil(P.Year, static_cast<unsigned>(P.Month), static_cast<unsigned>(P.Day)) +
      kDaysFrom1899To1970);
  const double Time = ((P.Hour * 60.0 + P.Minute) * 60.0 + P.Second) * 1000.0 + P.MilliSecond;
  // Before the origin the time is subtracted, so the fraction's magnitude stays the time of day:
  // 1899-12-29 06:00 is -1 - 0.25 = -1.25.
  return Days >= 0 ? Days + Time / kMsPerDay : Days - Time / kMsPerDay;
}

TDateParts DecodeDateTime(double DateTime) {
  TDateParts P;
  // A value that is not finite or lies over 3.0e6 days from the origin yields the default parts,
  // 1899-12-30 00:00:00.000.
  if (!std::isfinite(DateTime) || std::fabs(DateTime) > 3.0e6) return P;
  const double WholeDays = std::trunc(DateTime);
  int64_t Ms = std::llround(std::fabs(DateTime - WholeDays) * kMsPerDay);
  int64_t Days = static_cast<int64_t>(WholeDays);
  if (Ms >= static_cast<int64_t>(kMsPerDay)) {  // rounding reached the next day
    Ms -= static_cast<int64_t>(kMsPerDay);
    // A fraction that rounds to a whole day moves one day away from the origin, following the sign
    // of the value.
    Days += DateTime >= 0 ? 1 : -1;
  }
  CivilFromDays(Days - kDaysFrom1899To1970, P.Year, P.Month, P.Day);
  P.MilliSecond = static_cast<int>(Ms % 1000);
  P.Second = static_cast<int>(Ms / 1000 % 60);
  P.Minute = static_cast<int>(Ms / 60000 % 60);
  P.Hour = static_cast<int>(Ms / 3600000);
  return P;
}

TFormatSettings FormatSettingsFromStrftime(const std::string& Pattern) {
  // Only punctuation separates the parts in this form; a format with words or
  // letters of other scripts keeps the defaults.
  for (size_t I = 0; I < Pattern.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(Pattern[I]);
    if (C == '%')
      ++I;  // the directive's letter
    else if (C != ' ' && !std::ispunct(C))
      return {};
  }
  TFormatSettings Result;
  std::string Format;
  bool SeparatorSeen = false;
  // The first non-blank literal becomes DateSeparator and each of its occurrences becomes '/';
  // blanks and other directives are dropped. "%d.%m.%Y" gives '.' and "dd/mm/yyyy"; "%Y-%m-%d"
  // gives '-' and "yyyy/mm/dd".
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pattern[I] == '%' && I + 1 < Pattern.size()) {
      switch (Pattern[++I]) {
        case 'd':
          Format += "dd";
          break;
        case 'e':
          Format += "d";
          break;
        case 'm':
          Format += "mm";
          break;
        case 'y':
          Format += "yy";
          break;
        case 'Y':
          Format += "yyyy";
          break;
        case 'F':
          Format += "yyyy/mm/dd", Result.DateSeparator = '-', SeparatorSeen = true;
          break;
        case 'D':
          Format += "mm/dd/yy", Result.DateSeparator = '/', SeparatorSeen = true;
          break;
        default:
          break;
      }
    } else if (Pattern[I] != ' ') {
      if (!SeparatorSeen) Result.DateSeparator = Pattern[I], SeparatorSeen = true;
      Format += Pattern[I] == Result.DateSeparator ? '/' : Pattern[I];
    }
  }
  // A pattern without a day, month or year directive, such as "%d/%m", keeps the defaults.
  if (Format.find('d') == std::string::npos || Format.find('m') == std::string::npos ||
      Format.find('y') == std::string::npos)
    return {};
  Result.ShortDateFormat = Format;
  return Result;
}

TFormatSettings& FormatSettings() {
  // Built from the locale on the first call only; the reference lets callers change the settings
  // for the whole process.
  static TFormatSettings Settings = LocaleFormatSettings();
  return Settings;
}

TFormatSettings LocaleFormatSettings() {
  // The empty name takes LC_TIME from the environment, with "C" as the fallback; with neither, the
  // defaults are returned.
  locale_t Locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!Locale) Locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  if (!Locale) return {};
  const TFormatSettings Result = FormatSettingsFromStrftime(nl_langinfo_l(D_FMT, Locale));
  freelocale(Locale);
  return Result;
}

int64_t DateTimeToFileTime(double LocalDateTime) {
  const TDateParts P = DecodeDateTime(LocalDateTime);
  std::tm Tm{};
  Tm.tm_year = P.Year - 1900;
  Tm.tm_mon = P.Month - 1;
  Tm.tm_mday = P.Day;
  Tm.tm_hour = P.Hour;
  Tm.tm_min = P.Minute;
  // The second is cut to even, so 13 becomes 12; milliseconds are dropped.
  Tm.tm_sec = P.Second & ~1;
  Tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&Tm));
}

double FileTimeToDateTime(int64_t FileTime) {
  const std::time_t T = static_cast<std::time_t>(FileTime);
  std::tm Tm{};
  if (!localtime_r(&T, &Tm)) return 0;
  TDateParts P;
  P.Year = Tm.tm_year + 1900;
  P.Month = Tm.tm_mon + 1;
  P.Day = Tm.tm_mday;
  P.Hour = Tm.tm_hour;
  P.Minute = Tm.tm_min;
  P.Second = Tm.tm_sec & ~1;
  // An odd second is cut to the even one below, and a leap second 60 becomes 58.
  if (P.Second > 58) P.Second = 58;  // a leap second
  if (P.Year < 1 || P.Year > 9999) return 0;
  return EncodeDateTime(P);
}

}  // namespace vev
