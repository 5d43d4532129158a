/*
 * Turns a property's value into a comparable number, boolean or text, converts a given value to
 * the kind of such a value, and orders two values. CompareValueOf supplies the kind that
 * CompareValueFrom then uses as Like, and CompareValues orders only values of one kind
 * meaningfully. Text is upper-cased for case-insensitive comparing, ASCII directly and other UTF-8
 * code points with towupper_l.
 */
#include "model/core/ValueCompare.h"

#include <locale.h>
#include <wctype.h>

#include <cmath>

#include "model/core/ComponentStream.h"
#include "model/core/PropEngine.h"

namespace vev {

namespace {

// The code point at Text[I] and its length; 0 bytes when the bytes are no valid UTF-8.
char32_t DecodeUtf8(std::string_view Text, size_t I, size_t& Length) {
  const auto B = [&](size_t K) { return static_cast<unsigned char>(Text[I + K]); };
  const unsigned char C = B(0);
  Length = 0;
  // An ASCII byte is a whole code point of length 1.
  if (C < 0x80) return Length = 1, C;
  // The lead byte sets the length; continuation bytes and 0xC0/0xC1 give 0 and are rejected.
  const size_t N = C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC2 ? 2 : 0;
  if (N == 0 || N > 4 || I + N > Text.size()) return 0;
  // Keeps the lead's payload bits (0x1F, 0x0F or 0x07); for "é", C3 A9 gives 0x03, then
  // (0x03<<6)|0x29 = 0xE9.
  char32_t Cp = C & (0x7F >> N);
  for (size_t K = 1; K < N; ++K) {
    if ((B(K) & 0xC0) != 0x80) return 0;
    Cp = (Cp << 6) | (B(K) & 0x3F);
  }
  static const char32_t Min[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, values above 0x10FFFF and surrogate code points.
  if (Cp < Min[N] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return 0;
  Length = N;
  return Cp;
}

locale_t Utf8Locale() {
  static const locale_t L = [] {
    // Created once; falls back to the "C" locale when "C.UTF-8" cannot be made.
    locale_t Loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return Loc ? Loc : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return L;
}

}  // namespace

std::string UpperCaseUtf8(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size();) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C < 0x80) {
      Out += static_cast<char>(C >= 'a' && C <= 'z' ? C - 32 : C);
      ++I;
      continue;
    }
    size_t Length;
    const char32_t Cp = DecodeUtf8(Text, I, Length);
    if (Length == 0) {
      // A byte that starts no valid sequence is copied unchanged and the scan moves on by one
      // byte.
      Out += static_cast<char>(C);
      ++I;
      continue;
    }
    const wint_t Up = towupper_l(static_cast<wint_t>(Cp), Utf8Locale());
    AppendUtf8(Out, static_cast<uint32_t>(Up));
    I += Length;
  }
  return Out;
}

TCompareValue CompareValueOf(TOMProp& Prop, TPublishedObject& Object, bool CaseSensitive) {
  TCompareValue V;
  if (Prop.IsNumeric()) {
    try {
      V.Number = VarToFloat(Prop.GetValue(&Object));
      V.Kind = TCompareValue::ckNumber;
      return V;
    } catch (const EConvertError&) {
      // A substitute turned the number into a text: it compares as text.
    }
  } else if (Prop.IsBoolean()) {
    const TVariant Raw = Prop.GetValue(&Object);
    // A stored bool is taken as is; otherwise only the exact texts "True" and "False" count,
    // whereas CompareValueFrom ignores case.
    if (const auto* B = std::get_if<bool>(&Raw)) {
      V.Kind = TCompareValue::ckBoolean;
      V.Boolean = *B;
      return V;
    }
    const std::string T = VarToStr(Raw);
    if (T == "True" || T == "False") {
      V.Kind = TCompareValue::ckBoolean;
      V.Boolean = T == "True";
      return V;
    }
  }
  // Anything else, including a boolean shown as another text, compares by its displayed text.
  V.Text = Prop.GetText(&Object);
  if (!CaseSensitive) V.Text = UpperCaseUtf8(V.Text);
  return V;
}

bool CompareValueFrom(const TVariant& Value, const TCompareValue& Like, bool CaseSensitive,
                      TCompareValue& Out) {
  // Starts from a fresh value with Like's kind, so the result can be ordered against Like.
  Out = TCompareValue();
  Out.Kind = Like.Kind;
  try {
    switch (Like.Kind) {
      case TCompareValue::ckNumber:
        Out.Number = VarToFloat(Value);
        return true;
      case TCompareValue::ckBoolean:
        if (const auto* B = std::get_if<bool>(&Value)) {
          Out.Boolean = *B;
          return true;
        }
        if (SameText(VarToStr(Value), "True") || SameText(VarToStr(Value), "False")) {
          Out.Boolean = SameText(VarToStr(Value), "True");
          return true;
        }
        return false;
      case TCompareValue::ckText:
        Out.Text = CaseSensitive ? VarToStr(Value) : UpperCaseUtf8(VarToStr(Value));
        return true;
    }
  } catch (const EConvertError&) {
  }
  // Reached when the conversion raised EConvertError; Out then holds no usable value.
  return false;
}

int CompareValues(const TCompareValue& A, const TCompareValue& B) {
  // Values of different kinds order by their kind's enum value.
  if (A.Kind != B.Kind) return A.Kind < B.Kind ? -1 : 1;
  switch (A.Kind) {
    case TCompareValue::ckNumber: {
      const bool NanA = std::isnan(A.Number), NanB = std::isnan(B.Number);
      // NaN sorts after every number, and two NaNs are equal.
      if (NanA || NanB) return NanA == NanB ? 0 : NanA ? 1 : -1;
      return A.Number < B.Number ? -1 : A.Number > B.Number ? 1 : 0;
    }
    case TCompareValue::ckBoolean:
      // True comes first.
      return A.Boolean == B.Boolean ? 0 : A.Boolean ? -1 : 1;
    case TCompareValue::ckText:
      break;
  }
  // Byte-wise comparison, reduced to -1, 0 or 1.
  const int C = A.Text.compare(B.Text);
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

}  // namespace vev
