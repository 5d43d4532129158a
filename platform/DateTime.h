// Dates and times as the code base stores them: days since 30 December 1899
// with the time of day in the fraction (a negative value counts the days back,
// its fraction still being the time of day). Also the process's date format and
// the conversion between such a local date and time and a file's time.
#pragma once

#include <cstdint>
#include <string>

namespace vev {

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  friend bool operator==(const TDateParts&, const TDateParts&) = default;
};

// Raises EConvertError for a date or time that does not exist.
double EncodeDateTime(const TDateParts& Parts);
TDateParts DecodeDateTime(double DateTime);

// The process's date format: DateSeparator replaces each "/" of ShortDateFormat
// ("d", "dd", "m", "mm", "yy", "yyyy"). The defaults come from the user's locale.
struct TFormatSettings {
  char DateSeparator = '/';
  std::string ShortDateFormat = "mm/dd/yy";
};
TFormatSettings& FormatSettings();
// The date format of the user's locale, as the defaults of FormatSettings.
TFormatSettings LocaleFormatSettings();
// A locale's strftime date format ("%d.%m.%Y") in this form ('.', "dd/mm/yyyy");
// the defaults for a format this form cannot say.
TFormatSettings FormatSettingsFromStrftime(const std::string& Pattern);

// A local date and time to a file time (seconds since 1970-01-01 UTC) and back,
// in steps of two seconds as files dates have always been compared here
// (cut toward the earlier even second). Thread-safe.
int64_t DateTimeToFileTime(double LocalDateTime);
double FileTimeToDateTime(int64_t FileTime);

}  // namespace vev
