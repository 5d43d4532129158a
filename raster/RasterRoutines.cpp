/*
 * Implements the small helpers declared in the header: truncation and rounding that raise an
 * exception instead of overflowing, a power function, progress percentages, date and time
 * formatting from a day count, per-format tables, and a red/blue byte swap. The date path decodes
 * the day count into calendar fields once and then expands a letter pattern into text.
 */
#include "raster/RasterRoutines.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Exception.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

bool TryTrunc(long double X, int64_t& Result) {
  if (std::isnan(X)) return false;
  const long double T = std::trunc(X);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (T >= 9223372036854775808.0L || T < -9223372036854775808.0L) return false;
  Result = static_cast<int64_t>(T);
  return true;
}

}  // namespace

int64_t SafeTrunc(long double X) {
  int64_t Result = 0;
  if (TryTrunc(X, Result)) return Result;
  if (TryTrunc(X, Result)) return Result;  // the conversion is tried once more
  throw Exception("Error in SafeTrunc.");
}

int64_t SafeCeil(long double X) {
  // For 2.5 the truncation gives 2 and the fraction 0.5 is positive, so the result is 3. For -2.5
  // the fraction is negative, so the result stays -2.
  const int64_t T = SafeTrunc(X);
  return (X - std::trunc(X)) > 0 ? T + 1 : T;
}

int64_t SafeFloor(long double X) {
  const int64_t T = SafeTrunc(X);
  // For -2.5 the truncation gives -2 and the fraction is negative, so the result is -3. For 2.5 it
  // stays 2.
  return (X - std::trunc(X)) < 0 ? T - 1 : T;
}

long double Power(long double Base, long double Exponent) {
  return std::exp2(Exponent * std::log2(Base));
}

double RoundToDecimals(double X, int Digits) {
  if (Digits < 0) Digits = 0;
  char Text[512];
  // Rounding is done by printf's decimal conversion. For example, 3.14159 with Digits 2 becomes
  // "3.14" and parses back as 3.14. The 512-byte buffer holds the widest fixed-point double.
  std::snprintf(Text, sizeof Text, "%.*f", Digits, X);
  return std::strtod(Text, nullptr);
}

uint8_t ReportProgress(TObject* Sender, int64_t Current, int64_t Min, uint8_t LastPercent,
                       int64_t Max, const TProgressEvent& Event) {
  if (!Event) return 0;
  int64_t Percent = 0;
  if (Max - Min > 0) {
    // For example, Current 50 with Min 0 and Max 200 gives 25.
    Percent = (Current - Min) * 100 / (Max - Min);
    if (Percent < 0) Percent = 0;
    if (Percent > 100) Percent = 100;
  }
  const auto Result = static_cast<uint8_t>(Percent);
  if (Result != LastPercent) Event(Sender, Result);
  return Result;
}

namespace {

struct TCivil {
  int Year, Month, Day, Hour, Minute, Second, Milli;
};

// Day count since 30 December 1899 (fraction = time of day) to calendar fields.
TCivil DecodeDayCount(double Value) {
  double Days = std::floor(Value);
  double Fraction = std::fabs(Value - std::trunc(Value));
  // For -1.25, floor would give -2, but truncation keeps day -1 with a time fraction of 0.25,
  // which is 06:00.
  if (Value < 0) Days = std::trunc(Value);  // negative dates keep their time as a positive fraction
  int64_t Ms = static_cast<int64_t>(std::llround(Fraction * 86400000.0));
  // A fraction that rounds up to a whole day is held at 23:59:59.999 so that the day does not roll
  // over.
  if (Ms >= 86400000) Ms = 86399999;
  // Days from 1970-01-01, then the civil-from-days conversion.
  int64_t Z = static_cast<int64_t>(Days) - 25569 + 719468;
  // Era floors the division for negative counts. A day count of 25569.0 traces to Z = 719468, Era
  // 4, Doy 306, Mp 10, which gives 1970-01-01.
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t Doe = Z - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  const int64_t D = Doy - (153 * Mp + 2) / 5 + 1;
  const int64_t M = Mp < 10 ? Mp + 3 : Mp - 9;
  const int64_t Y = Yoe + Era * 400 + (M <= 2 ? 1 : 0);
  return {static_cast<int>(Y),
          static_cast<int>(M),
          static_cast<int>(D),
          static_cast<int>(Ms / 3600000),
          static_cast<int>(Ms / 60000 % 60),
          static_cast<int>(Ms / 1000 % 60),
          static_cast<int>(Ms % 1000)};
}

std::string FormatCivil(const std::string& Pattern, const TCivil& C) {
  std::string Out;
  size_t I = 0;
  auto Run = [&](char Letter) {
    size_t N = 0;
    while (I + N < Pattern.size() &&
           std::tolower(static_cast<unsigned char>(Pattern[I + N])) == Letter)
      ++N;
    return N;
  };
  auto Number = [&](int Value, size_t Width) {
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "%0*d", static_cast<int>(Width), Value);
    Out += Buf;
  };
  while (I < Pattern.size()) {
    const char Ch = Pattern[I];
    const char Lower = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    // Text in single or double quotes is copied without its quotes. An unmatched quote copies the
    // rest of the pattern.
    if (Ch == '"' || Ch == '\'') {
      const size_t End = Pattern.find(Ch, I + 1);
      const size_t Stop = End == std::string::npos ? Pattern.size() : End;
      Out.append(Pattern, I + 1, Stop - I - 1);
      I = End == std::string::npos ? Stop : End + 1;
      continue;
    }
    size_t N = 0;
    switch (Lower) {
      case 'y':
        N = Run('y');
        // One or two y letters give the year modulo 100 in two digits; three or more give the full
        // year padded to four digits.
        if (N <= 2)
          Number(C.Year % 100, 2);
        else
          Number(C.Year, 4);
        break;
      case 'm':
        N = Run('m');
        // An m always means month, never minute; minutes use n.
        Number(C.Month, N >= 2 ? 2 : 1);
        break;
      case 'd':
        N = Run('d');
        Number(C.Day, N >= 2 ? 2 : 1);
        break;
      case 'h':
        N = Run('h');
        Number(C.Hour, N >= 2 ? 2 : 1);
        break;
      case 'n':
        N = Run('n');
        Number(C.Minute, N >= 2 ? 2 : 1);
        break;
      case 's':
        N = Run('s');
        Number(C.Second, N >= 2 ? 2 : 1);
        break;
      case 'z':
        N = Run('z');
        // A single z gives milliseconds unpadded; two or more give three digits.
        Number(C.Milli, N >= 2 ? 3 : 1);
        break;
      default:
        Out += Ch;
        N = 1;
        break;
    }
    I += N;
  }
  return Out;
}

}  // namespace

std::string FormatDateWith(const std::string& Format, double Date) {
  return FormatCivil(Format, DecodeDayCount(Date));
}

// Decodes the same way as FormatDateWith, so either routine can print both the date and the time
// of one value.
std::string FormatTimeWith(const std::string& Format, double Time) {
  return FormatCivil(Format, DecodeDayCount(Time));
}

std::string ImageFormatName(TImageFormat Format) {
  switch (Format) {
    case ifBlackWhite:
      return "Black and white";
    case ifGray16:
      return "16 shades of gray";
    case ifGray256:
      return "256 shades of gray";
    case ifColor16:
      return "16 color";
    case ifColor256:
      return "256 color";
    case ifTrueColor:
      return "True color";
  }
  // Reached only for values outside the six enumerators.
  return "";
}

int BitsPerPixel(TImageFormat Format) {
  switch (Format) {
    case ifBlackWhite:
      return 1;
    case ifGray16:
    case ifColor16:
      return 4;
    case ifGray256:
    case ifColor256:
      return 8;
    case ifTrueColor:
      return 24;
  }
  throw EZazuvazaError("Internal error: Invalid image format");
}

int FormatColorCount(TImageFormat Format) {
  const int Bits = BitsPerPixel(Format);
  // Gives 2, 16 or 256 for the indexed formats and 0 for 24 bits. Invalid formats fail inside
  // BitsPerPixel.
  return Bits > 8 ? 0 : 1 << Bits;
}

void SwapRedBlue(uint8_t* Row, size_t ByteCount) {
  // Bytes beyond the last whole pixel are left as they are. For example, a ByteCount of 10 swaps
  // three pixels and leaves byte 9 alone.
  for (size_t N = ByteCount / 3; N > 0; --N, Row += 3) {
    const uint8_t T = Row[0];
    Row[0] = Row[2];
    Row[2] = T;
  }
}

}  // namespace vev
