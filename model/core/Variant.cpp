/*
 * Converts the dynamic variant values to text and to numbers, and tests two values for equality.
 * Values of different kinds are compared as text when either one is a text, and as numbers
 * otherwise.
 */
#include "model/core/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Exception.h"

namespace vev {

bool VarIsEmptyOrBlank(const TVariant& V) {
  if (VarIsEmpty(V)) return true;
  const auto* S = std::get_if<std::string>(&V);
  return S && S->empty();
}

std::string FloatToStr(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  char Buf[40];
  // %.15G gives at most 15 significant digits in upper case, so 0.5 becomes "0.5" and 1e20 becomes
  // "1E+20" before the cleanup below.
  std::snprintf(Buf, sizeof Buf, "%.15G", Value);
  std::string S = Buf;
  // Drop trailing zeros of the fraction and a bare exponent sign or zeros ("1E+20" -> "1E20").
  const size_t E = S.find('E');
  std::string Mantissa = S.substr(0, E);
  std::string Exponent = E == std::string::npos ? "" : S.substr(E + 1);
  if (Mantissa.find('.') != std::string::npos) {
    while (Mantissa.back() == '0') Mantissa.pop_back();
    if (Mantissa.back() == '.') Mantissa.pop_back();
  }
  if (!Exponent.empty()) {
    std::string Sign = Exponent[0] == '-' ? "-" : "";
    size_t I = 1;
    while (I + 1 < Exponent.size() && Exponent[I] == '0') ++I;
    Mantissa += "E" + Sign + Exponent.substr(I);
  }
  return Mantissa == "-0" ? "0" : Mantissa;
}

std::string VarToStr(const TVariant& V) {
  switch (V.index()) {
    case 1:
      return std::get<bool>(V) ? "True" : "False";
    case 2:
      return std::to_string(std::get<int64_t>(V));
    case 3:
      return FloatToStr(std::get<double>(V));
    case 4:
      return std::get<std::string>(V);
    default:
      return {};
  }
}

double VarToFloat(const TVariant& V) {
  switch (V.index()) {
    case 1:
      // True converts to -1, not 1.
      return std::get<bool>(V) ? -1 : 0;
    case 2:
      return static_cast<double>(std::get<int64_t>(V));
    case 3:
      return std::get<double>(V);
    case 4: {
      const std::string& S = std::get<std::string>(V);
      char* End = nullptr;
      const double D = std::strtod(S.c_str(), &End);
      // strtod reports where parsing stopped. An empty text, or one with anything left after the
      // number, raises the error instead of returning a partial value.
      if (S.empty() || *End != '\0')
        throw EConvertError(Format("'%s' is not a valid floating point value", S.c_str()));
      return D;
    }
    default:
      return 0;
  }
}

bool VarSameValue(const TVariant& A, const TVariant& B) {
  // Values of the same kind use exact variant equality, so two unassigned values are equal.
  if (A.index() == B.index()) return A == B;
  if (VarIsEmpty(A) || VarIsEmpty(B)) return false;
  // Comparing through text means 1 equals "1" and true equals "True", but 0.5 does not equal
  // "0.50".
  if (A.index() == 4 || B.index() == 4) return VarToStr(A) == VarToStr(B);
  return VarToFloat(A) == VarToFloat(B);
}

}  // namespace vev
