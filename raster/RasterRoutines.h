// The raster library's small numeric and formatting routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Object.h"
#include "raster/Palettes.h"

namespace vev {

// Colour value of the raster library: 0x00RRGGBB (red in bits 16-23).
using TColorValue = uint32_t;

// X truncated toward zero; a value that cannot be converted (not a number, out
// of the 64-bit range) raises Exception "Error in SafeTrunc.".
int64_t SafeTrunc(long double X);
int64_t SafeCeil(long double X);
int64_t SafeFloor(long double X);

// Value raised to Min, then lowered to Max (Max wins when Min > Max).
constexpr int ClampInt(int Value, int Min, int Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}
constexpr long double ClampFloat(long double Value, long double Min, long double Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}
constexpr int IntMin(int A, int B) {
  return A < B ? A : B;
}
constexpr int IntMax(int A, int B) {
  return A > B ? A : B;
}
constexpr bool HasFlags(uint32_t Value, uint32_t Flags) {
  return (Value & Flags) == Flags;
}

// Base raised to Exponent, computed as 2^(Exponent * log2 Base).
long double Power(long double Base, long double Exponent);

// X rounded to Digits decimals by formatting it with that many and parsing back.
double RoundToDecimals(double X, int Digits);

// Percent of Current between Min and Max (0 when Max - Min <= 0), clamped to
// 0..100. Event(Sender, Percent) is called only when Percent differs from
// LastPercent (255 forces the call). Returns Percent, or 0 at once when Event
// is unset; the caller keeps the result as its next LastPercent.
uint8_t ReportProgress(TObject* Sender, int64_t Current, int64_t Min, uint8_t LastPercent,
                       int64_t Max, const TProgressEvent& Event);

// Date (platform day count: days since 30 December 1899) formatted with a
// pattern of y, m, d (date) or h, n, s (time) letters, e.g. "yyyy:mm:dd" or
// "hh:nn:ss"; other characters are copied, text in quotes literally.
std::string FormatDateWith(const std::string& Format, double Date);
std::string FormatTimeWith(const std::string& Format, double Time);

// "Black and white", "16 shades of gray", ..., "True color"; empty text for other values.
std::string ImageFormatName(TImageFormat Format);
// 1, 4, 8, 4, 8, 24; other values fail with "Internal error: Invalid image format".
int BitsPerPixel(TImageFormat Format);
// Number of palette colours of an indexed format (2, 16, 256); 0 for true colour.
int FormatColorCount(TImageFormat Format);

constexpr TColorValue RgbValue(uint8_t R, uint8_t G, uint8_t B) {
  return static_cast<TColorValue>(R) * 65536u + static_cast<TColorValue>(G) * 256u + B;
}

// Exchanges the first and third byte of each of ByteCount div 3 pixels in place.
void SwapRedBlue(uint8_t* Row, size_t ByteCount);

// Bytes of one stored row: ((Width * bits + 31) div 32) * 4.
constexpr int64_t RowBytes(int64_t Width, int Bits) {
  return (Width * Bits + 31) / 32 * 4;
}

}  // namespace vev
