// Comparing property values, for the class filter and the class sort:
// numbers by value, Booleans with true first, everything else by its display
// text, in upper case unless asked otherwise.
#pragma once

#include <string>
#include <string_view>

#include "model/core/Variant.h"

namespace vev {

class TOMProp;
class TPublishedObject;

// Upper case of a UTF-8 text, code point by code point ("é" -> "É"); bytes
// that are no UTF-8 stay as they are.
std::string UpperCaseUtf8(std::string_view Text);

// A property value ready to be compared.
struct TCompareValue {
  enum TKind { ckNumber, ckBoolean, ckText } Kind = ckText;
  double Number = 0;  // NaN sorts after every other number
  bool Boolean = false;
  std::string Text;
};

// The value of Prop on Object in the form its kind compares in.
TCompareValue CompareValueOf(TOMProp& Prop, TPublishedObject& Object, bool CaseSensitive);
// A filter's value in the form of Like's kind; false when it cannot take that form.
bool CompareValueFrom(const TVariant& Value, const TCompareValue& Like, bool CaseSensitive,
                      TCompareValue& Out);
// -1, 0 or 1, a strict weak order: values of different kinds order numbers,
// Booleans, texts; texts compare byte by byte.
int CompareValues(const TCompareValue& A, const TCompareValue& B);

}  // namespace vev
