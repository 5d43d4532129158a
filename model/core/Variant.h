// The dynamic value of the object model: property values read and written by
// name, property defaults, substitute keys and limits.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vev {

// std::monostate is the unassigned value.
using TVariant = std::variant<std::monostate, bool, int64_t, double, std::string>;

inline bool VarIsEmpty(const TVariant& V) {
  return std::holds_alternative<std::monostate>(V);
}
// Unassigned, or an empty text.
bool VarIsEmptyOrBlank(const TVariant& V);
// The value as text: "" for unassigned, "True"/"False", whole numbers without
// decimals, floats in their shortest general form with 15 significant digits.
std::string VarToStr(const TVariant& V);
// The value as a number; texts are parsed. Raises EConvertError when a text is not a number.
double VarToFloat(const TVariant& V);
// Equal values of comparable kinds; numbers compare by value, texts exactly.
bool VarSameValue(const TVariant& A, const TVariant& B);
// The shortest general rendering of a float with 15 significant digits ("40", "0.5", "1E20").
std::string FloatToStr(double Value);

}  // namespace vev
