/*
 * Formats dates and times for display. The date text walks the process's short date pattern one
 * run of a repeated character at a time. The time format, month names and AM/PM strings come from
 * the user's LC_TIME locale, which a small holder opens for each call and frees on leaving.
 * NowDateTime encodes the current local time for the date-time helpers.
 */
#include "platform/DateText.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <ctime>

#include "platform/DateTime.h"

namespace vev {

namespace {

// The user's LC_TIME locale for one call, the C locale when it cannot be had.
class TTimeLocale {
 public:
  TTimeLocale() {
    // The empty name takes LC_TIME from the environment, with C as the fallback; if both fail,
    // Info gives "" and Handle is null.
    FLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!FLocale) FLocale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  }
  ~TTimeLocale() {
    if (FLocale) freelocale(FLocale);
  }
  TTimeLocale(const TTimeLocale&) = delete;
  TTimeLocale& operator=(const TTimeLocale&) = delete;
  std::string Info(nl_item Item) const { return FLocale ? nl_langinfo_l(Item, FLocale) : ""; }
  locale_t Handle() const { return FLocale; }

 private:
  locale_t FLocale = static_cast<locale_t>(nullptr);
};

std::string Padded(int Value, int Width) {
  char Buffer[16];
  // %0*d takes the width from the argument: Padded(7, 2) gives "07", and a wider value is not cut.
  std::snprintf(Buffer, sizeof Buffer, "%0*d", Width, Value);
  return Buffer;
}

// How often the character at Pos repeats from there.
size_t RunLength(const std::string& Text, size_t Pos) {
  size_t End = Pos;
  while (End < Text.size() && Text[End] == Text[Pos]) ++End;
  return End - Pos;
}

}  // namespace

std::string LocaleDateText(double DateTime) {
  const TDateParts P = DecodeDateTime(DateTime);
  const TFormatSettings& F = FormatSettings();
  const std::string& Format = F.ShortDateFormat;
  std::string Out;
  for (size_t I = 0; I < Format.size();) {
    const char C = Format[I];
    const size_t Run = RunLength(Format, I);
    if (C == 'd' || C == 'D') {
      Out += Padded(P.Day, Run >= 2 ? 2 : 1);
    } else if (C == 'm' || C == 'M') {
      Out += Padded(P.Month, Run >= 2 ? 2 : 1);
    } else if (C == 'y' || C == 'Y') {
      // Three or more y give four digits; one or two give the last two digits of the year, e.g.
      // 2006 gives "06".
      Out += Run >= 3 ? Padded(P.Year, 4) : Padded(P.Year % 100, 2);
    } else {
      // Any other character is copied as often as it repeats, with '/' replaced by DateSeparator;
      // "mm/dd/yy" with '.' as separator gives "03.05.06".
      Out.append(Run, C == '/' ? F.DateSeparator : C);
    }
    I += Run;
  }
  return Out;
}

std::string LocaleTimeText(double DateTime) {
  const TDateParts P = DecodeDateTime(DateTime);
  const TTimeLocale Locale;
  // Only the hour, minute and second are set; the date fields stay zero.
  std::tm Tm{};
  Tm.tm_hour = P.Hour;
  Tm.tm_min = P.Minute;
  Tm.tm_sec = P.Second;
  std::string Format = Locale.Info(T_FMT);
  if (Format.empty()) Format = "%H:%M:%S";
  char Buffer[128];
  const size_t Size =
      Locale.Handle() ? strftime_l(Buffer, sizeof Buffer, Format.c_str(), &Tm, Locale.Handle()) : 0;
  // Size 0 means there is no locale or strftime produced nothing, including output too long for
  // the 128-byte buffer; a fixed HH:MM:SS is then built instead.
  if (Size == 0) return Padded(P.Hour, 2) + ":" + Padded(P.Minute, 2) + ":" + Padded(P.Second, 2);
  return std::string(Buffer, Size);
}

std::string LocaleDateTimeText(double DateTime) {
  return LocaleDateText(DateTime) + " " + LocaleTimeText(DateTime);
}

std::string ShortMonthName(int Month) {
  static const nl_item Items[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                    ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  // Guards the index into Items, so 0 or 13 gives an empty string.
  if (Month < 1 || Month > 12) return {};
  return TTimeLocale().Info(Items[Month - 1]);
}

std::string TimeAMPMText(int Hour) {
  return TTimeLocale().Info(Hour < 12 ? AM_STR : PM_STR);
}

double NowDateTime() {
  const std::time_t Now = std::time(nullptr);
  std::tm Tm{};
  // A failed conversion to local time gives 0.
  if (!localtime_r(&Now, &Tm)) return 0;
  TDateParts P;
  P.Year = Tm.tm_year + 1900;
  P.Month = Tm.tm_mon + 1;
  P.Day = Tm.tm_mday;
  P.Hour = Tm.tm_hour;
  P.Minute = Tm.tm_min;
  // tm_sec may be 60; it is clamped so the encoded time stays within 0 to 59 seconds.
  P.Second = Tm.tm_sec > 59 ? 59 : Tm.tm_sec;  // a leap second
  return EncodeDateTime(P);
}

}  // namespace vev
