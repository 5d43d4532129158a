/*
 * Tests day-count date encoding, where day 0 is 1899-12-30 and the fraction is the time of day,
 * and the errors raised for dates that do not exist. It also tests conversion between local times
 * and file times, which are rounded down to even seconds. The last tests check how strftime date
 * patterns, and the C locale, map to a date separator and a short date format. Tests that change
 * TZ or LC_ALL put back the earlier value when they finish.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/Exception.h"

using namespace vev;

TEST(DateTime, EncodesAndDecodesTheDayCount) {
  const struct {
    TDateParts Parts;
    double Value;
  } Cases[] = {
      {{1899, 12, 30}, 0},
      {{1900, 1, 1}, 2},
      {{2000, 1, 1, 12}, 36526.5},
      {{2024, 2, 29, 18}, 45351.75},
      {{1899, 12, 29, 6}, -1.25},  // before the epoch the fraction
                                   // is still the time of day
      {{1, 1, 1}, -693593},
      {{9999, 12, 31}, 2958465},
  };
  for (const auto& C : Cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(C.Parts), C.Value) << C.Value;
    EXPECT_EQ(DecodeDateTime(C.Value), C.Parts) << C.Value;
  }
  const TDateParts WithTime{2010, 7, 4, 23, 59, 58, 999};
  EXPECT_EQ(DecodeDateTime(EncodeDateTime(WithTime)), WithTime);
}

TEST(DateTime, DatesThatDoNotExistRaise) {
  for (const TDateParts& P :
       {TDateParts{2023, 2, 29}, TDateParts{2024, 13, 1}, TDateParts{2024, 4, 31},
        TDateParts{0, 1, 1}, TDateParts{2024, 1, 1, 24}, TDateParts{2024, 1, 1, 0, 60}})
    EXPECT_THROW(EncodeDateTime(P), EConvertError);
  try {
    // The year 1900 is not a leap year, and the message shows the fields in full, zero-padded,
    // with milliseconds.
    EncodeDateTime({1900, 2, 29});
    ADD_FAILURE();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Invalid date or time: 1900-02-29 00:00:00.000");
  }
}

TEST(DateTime, FileTimesGoThroughLocalTimeInTwoSecondSteps) {
  const char* OldTz = std::getenv("TZ");
  const std::string Saved = OldTz ? OldTz : "";
  ::setenv("TZ", "UTC-2", 1);  // two hours east of UTC, no summer time
  ::tzset();
  // With TZ "UTC-2" (POSIX reverses the sign), 14:30:11 local time is 12:30:11 UTC, and the odd
  // second drops to 12:30:10.
  const double Local = EncodeDateTime({2021, 6, 15, 14, 30, 11});
  const int64_t File = DateTimeToFileTime(Local);
  EXPECT_EQ(File, 1623760210);  // 12:30:10 UTC
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(1623760211), EncodeDateTime({2021, 6, 15, 14, 30, 10}));
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(File), EncodeDateTime({2021, 6, 15, 14, 30, 10}));
  // An even second survives the round trip exactly.
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(DateTimeToFileTime(EncodeDateTime({1975, 1, 2, 3, 4, 6}))),
                   EncodeDateTime({1975, 1, 2, 3, 4, 6}));
  if (OldTz)
    ::setenv("TZ", Saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(DateTime, TheLocaleGivesTheDefaultDateFormat) {
  const char* OldLcAll = std::getenv("LC_ALL");
  const std::string Saved = OldLcAll ? OldLcAll : "";
  ::setenv("LC_ALL", "C", 1);
  const TFormatSettings C = LocaleFormatSettings();
  // The expected format uses '/' as a placeholder for the separator, and the separator itself is
  // held in DateSeparator.
  EXPECT_EQ(C.DateSeparator, '/');
  EXPECT_EQ(C.ShortDateFormat, "mm/dd/yy");
  if (OldLcAll)
    ::setenv("LC_ALL", Saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST(DateTime, LocaleDateFormatsInTheProcesssForm) {
  const struct {
    const char* Pattern;
    char Separator;
    const char* Format;
  } Cases[] = {
      {"%m/%d/%y", '/', "mm/dd/yy"},
      {"%d.%m.%Y", '.', "dd/mm/yyyy"},
      {"%Y-%m-%d", '-', "yyyy/mm/dd"},
      {"%F", '-', "yyyy/mm/dd"},
      {"%e. %m. %Y", '.', "d/mm/yyyy"},
      {"%d/%m/%Y", '/', "dd/mm/yyyy"},
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", '/', "mm/dd/yy"},  // no separator
      {"%x", '/', "mm/dd/yy"},                                          // nothing this form can say
      {"%d de %m de %Y", '/', "mm/dd/yy"},
      {"%Y-%m", '/', "mm/dd/yy"},
  };
  // Each pattern is read as: %d becomes dd, %e becomes d, %m becomes mm, %y becomes yy, and %Y
  // becomes yyyy. A pattern with all three fields and one punctuation separator keeps its own
  // field order, and %F counts as %Y-%m-%d. Every other pattern falls back to mm/dd/yy with '/'.
  for (const auto& C : Cases) {
    const TFormatSettings F = FormatSettingsFromStrftime(C.Pattern);
    EXPECT_EQ(F.DateSeparator, C.Separator) << C.Pattern;
    EXPECT_EQ(F.ShortDateFormat, C.Format) << C.Pattern;
  }
}
