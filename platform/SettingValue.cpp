/*
 * Converts the variant setting value between its kinds. The int, bool and float conversions parse
 * text after trimming whitespace and one leading '+', and they demand that the whole text be used.
 * Every failure goes through CannotConvert as EConvertError quoting the value as text.
 * SettingToFloat is the common route for the numeric kinds, and SettingToString falls back to it
 * for double, currency and date.
 */
#include "platform/SettingValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/Exception.h"

namespace vev {

namespace {

[[noreturn]] void CannotConvert(const TSettingValue& V, const char* Kind) {
  throw EConvertError(
      Format("Could not convert the setting value \"%s\" to %s", SettingToString(V).c_str(), Kind));
}

std::string_view Trimmed(std::string_view S) {
  const auto First = S.find_first_not_of(" \t\r\n");
  // Text of only whitespace gives an empty view, which both parsers reject.
  if (First == std::string_view::npos) return {};
  const auto Last = S.find_last_not_of(" \t\r\n");
  return S.substr(First, Last - First + 1);
}

bool ParseWhole(std::string_view S, int64_t& Out) {
  S = Trimmed(S);
  // from_chars accepts no '+', so one is removed here; trailing text such as "12abc" fails the end
  // check.
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Out);
  return Error == std::errc() && End == S.data() + S.size() && !S.empty();
}

bool ParseFloat(std::string_view S, double& Out) {
  S = Trimmed(S);
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Out);
  // Overflowing text such as "1e999" sets an error, and "inf" or "nan" parse but fail isfinite.
  return Error == std::errc() && End == S.data() + S.size() && !S.empty() && std::isfinite(Out);
}

bool EqualsNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    const auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; };
    if (Lower(A[I]) != Lower(B[I])) return false;
  }
  return true;
}

// Nearest whole number, ties to even, when it fits an int32_t.
bool RoundToInt(double X, int32_t& Out) {
  if (!std::isfinite(X)) return false;
  // nearbyint follows the current rounding mode, which is ties to even by default: 2.5 gives 2 and
  // 3.5 gives 4.
  const double R = std::nearbyint(X);
  if (R < std::numeric_limits<int32_t>::min() || R > std::numeric_limits<int32_t>::max())
    return false;
  Out = static_cast<int32_t>(R);
  return true;
}

std::string FloatText(double X) {
  char Buffer[40];
  // Fifteen significant digits, so 0.1 prints as "0.1" rather than with its binary tail.
  std::snprintf(Buffer, sizeof Buffer, "%.15g", X);
  return Buffer;
}

}  // namespace

TSettingCurrency TSettingCurrency::FromDouble(double Amount) {
  // For example, 1.23456 scales to 12345.6 and rounds to 12346; a NaN fails both comparisons below
  // and yields the minimum.
  const double Scaled = std::nearbyint(Amount * 10000.0);
  // Beyond the range of the fixed-point form the amount saturates.
  if (!(Scaled > -9.2e18)) return {std::numeric_limits<int64_t>::min()};
  if (!(Scaled < 9.2e18)) return {std::numeric_limits<int64_t>::max()};
  return {static_cast<int64_t>(Scaled)};
}

int32_t SettingToInt(const TSettingValue& V) {
  int32_t Result = 0;
  if (const auto* I = std::get_if<int32_t>(&V)) return *I;
  if (const auto* B = std::get_if<bool>(&V)) return *B ? 1 : 0;
  if (SettingIsEmpty(V)) return 0;
  if (const auto* S = std::get_if<std::string>(&V)) {
    int64_t Whole = 0;
    double Float = 0;
    // Whole-number text is tried first, so "2147483647" stays exact; after that, "2.5" rounds to 2
    // and "3e9" raises.
    if (ParseWhole(*S, Whole) && Whole >= std::numeric_limits<int32_t>::min() &&
        Whole <= std::numeric_limits<int32_t>::max())
      return static_cast<int32_t>(Whole);
    if (ParseFloat(*S, Float) && RoundToInt(Float, Result)) return Result;
    CannotConvert(V, "an integer");
  }
  // Double, currency and date values round through their float value.
  if (!RoundToInt(SettingToFloat(V), Result)) CannotConvert(V, "an integer");
  return Result;
}

bool SettingToBool(const TSettingValue& V) {
  if (const auto* S = std::get_if<std::string>(&V)) {
    const std::string_view T = Trimmed(*S);
    // Case is ignored, so the "True" and "False" that SettingToString produces read back, while
    // "yes" raises.
    if (EqualsNoCase(T, "true")) return true;
    if (EqualsNoCase(T, "false")) return false;
    double Float = 0;
    if (ParseFloat(T, Float)) return Float != 0;
    CannotConvert(V, "a boolean");
  }
  if (const auto* B = std::get_if<bool>(&V)) return *B;
  return SettingToFloat(V) != 0;
}

double SettingToFloat(const TSettingValue& V) {
  if (SettingIsEmpty(V)) return 0;
  if (const auto* I = std::get_if<int32_t>(&V)) return *I;
  if (const auto* D = std::get_if<double>(&V)) return *D;
  if (const auto* C = std::get_if<TSettingCurrency>(&V)) return C->Amount();
  if (const auto* T = std::get_if<TSettingDate>(&V)) return T->Days;
  if (const auto* B = std::get_if<bool>(&V)) return *B ? 1 : 0;
  double Float = 0;
  // Every other alternative was handled above, so only text reaches std::get.
  if (!ParseFloat(std::get<std::string>(V), Float)) CannotConvert(V, "a number");
  return Float;
}

std::string SettingToString(const TSettingValue& V) {
  if (SettingIsEmpty(V)) return "";
  if (const auto* I = std::get_if<int32_t>(&V)) return std::to_string(*I);
  if (const auto* B = std::get_if<bool>(&V)) return *B ? "True" : "False";
  if (const auto* S = std::get_if<std::string>(&V)) return *S;
  return FloatText(SettingToFloat(V));
}

}  // namespace vev
