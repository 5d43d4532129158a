// The dynamic value of the settings store: what a setting is written as and
// what it reads back as, with the conversions callers apply to it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vev {

// A fixed-point amount with four decimals, kept as the amount times 10000.
struct TSettingCurrency {
  int64_t Scaled = 0;
  static TSettingCurrency FromDouble(double Amount);
  double Amount() const { return static_cast<double>(Scaled) / 10000.0; }
  friend bool operator==(const TSettingCurrency&, const TSettingCurrency&) = default;
};

// A date and time as days since 30 December 1899, the time of day in the fraction.
struct TSettingDate {
  double Days = 0;
  friend bool operator==(const TSettingDate&, const TSettingDate&) = default;
};

// std::monostate is the empty value.
using TSettingValue = std::variant<std::monostate, int32_t, double, TSettingCurrency, TSettingDate,
                                   bool, std::string>;

inline bool SettingIsEmpty(const TSettingValue& V) {
  return std::holds_alternative<std::monostate>(V);
}

// Conversions of a value read from the store into what the caller expects.
// Empty converts to 0, false or "". A value that cannot be converted (a text
// that is no number, a number out of range) raises EConvertError.
int32_t SettingToInt(const TSettingValue& V);
bool SettingToBool(const TSettingValue& V);
double SettingToFloat(const TSettingValue& V);
std::string SettingToString(const TSettingValue& V);

}  // namespace vev
