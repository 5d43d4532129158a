/*
 * Escapes text and names for XML, and writes and reads the one-line property text form of an
 * object. RenderedProps chooses the definitions that both renderings use. PropsToTextForm joins
 * each non-empty display text as name, marker and text into comma text, then swaps every comma for
 * a second marker; ParsePropsText undoes those two steps in reverse order. PropsFromTextForm
 * writes the parsed values back through the definitions and records the earlier texts so it can
 * restore them if a value fails. Date and time texts use a fixed-format reader that yields day
 * counts since 1899-12-30.
 */
#include "model/core/ObjectXml.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "model/core/PropEngine.h"
#include "model/core/XOMObject.h"

namespace vev {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Separates a property name from its display text. ParsePropsText splits at the first occurrence,
// so a name cannot contain it, but a value can.
constexpr std::string_view kEquals = "\xFF==\xFF";
// Stands in for every comma of the finished comma text, so the form holds no literal comma.
// Reading turns it back into a comma before the entries are split.
constexpr std::string_view kComma = "\xFF~~\xFF";

// The UTF-8 sequence at Text[I]: its length (0 when the bytes are no UTF-8)
// and whether XML 1.0 may hold the character.
size_t Utf8Length(std::string_view Text, size_t I, bool& XmlChar) {
  const auto B = [&](size_t K) { return static_cast<unsigned char>(Text[I + K]); };
  const unsigned char C = B(0);
  XmlChar = false;
  if (C < 0x80) {
    XmlChar = C >= 0x20 || C == 0x09 || C == 0x0A || C == 0x0D;
    return 1;
  }
  // Sequence length from the lead byte. Continuation bytes 0x80 to 0xBF, the overlong leads 0xC0
  // and 0xC1, and leads from 0xF5 up all give 0. For example, 0xE2 gives 3.
  const size_t N = C >= 0xF5 ? 0 : C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC2 ? 2 : 0;
  if (N == 0 || I + N > Text.size()) return 0;
  // Keeps only the payload bits of the lead byte. For N = 3 the mask is 0x7F >> 3 = 0x0F.
  uint32_t Cp = C & (0x7Fu >> N);
  for (size_t K = 1; K < N; ++K) {
    if ((B(K) & 0xC0) != 0x80) return 0;
    Cp = (Cp << 6) | (B(K) & 0x3Fu);
  }
  static const uint32_t Min[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, values past U+10FFFF and surrogates. For example, E0 80 80 decodes to
  // 0, which is below Min[3] = 0x800, so it returns 0.
  if (Cp < Min[N] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return 0;
  XmlChar = Cp != 0xFFFE && Cp != 0xFFFF;
  return N;
}

// Comma text: an entry holding a comma, a quote or a character up to a space is quoted.
std::string CommaText(const std::vector<std::string>& Entries) {
  std::string Out;
  for (size_t I = 0; I < Entries.size(); ++I) {
    if (I) Out += ',';
    const std::string& E = Entries[I];
    bool Quote = false;
    for (const char C : E)
      Quote = Quote || C == ',' || C == '"' || static_cast<unsigned char>(C) <= ' ';
    if (!Quote) {
      Out += E;
      continue;
    }
    Out += '"';
    for (const char C : E) Out += C == '"' ? std::string("\"\"") : std::string(1, C);
    Out += '"';
  }
  return Out;
}

// Inverse of CommaText. A quote can open anywhere in an entry, and a doubled quote inside quotes
// is one literal quote. For example, a,"b,c" gives {a, b,c}. Empty text gives no entries.
std::vector<std::string> SplitCommaText(const std::string& Text) {
  std::vector<std::string> Entries;
  if (Text.empty()) return Entries;
  std::string Current;
  bool Quoted = false;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (Quoted) {
      if (C != '"')
        Current += C;
      else if (I + 1 < Text.size() && Text[I + 1] == '"')
        Current += '"', ++I;
      else
        Quoted = false;
    } else if (C == '"') {
      Quoted = true;
    } else if (C == ',') {
      Entries.push_back(std::move(Current));
      Current.clear();
    } else {
      Current += C;
    }
  }
  // The last entry is always pushed, so "a," gives {"a", ""}.
  Entries.push_back(std::move(Current));
  return Entries;
}

std::string ReplaceAll(std::string Text, std::string_view From, std::string_view To) {
  // The search resumes after the inserted text, so a replacement that contains From is not scanned
  // again.
  for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
    Text.replace(At, From.size(), To);
  return Text;
}

bool ReadNumber(std::string_view& Text, size_t Digits, int& Value) {
  if (Text.size() < Digits) return false;
  // The whole Digits-wide field must parse as a number; a shorter parse fails.
  const auto R = std::from_chars(Text.data(), Text.data() + Digits, Value);
  if (R.ec != std::errc() || R.ptr != Text.data() + Digits) return false;
  Text.remove_prefix(Digits);
  return true;
}

bool ReadSeparator(std::string_view& Text, char C) {
  if (Text.empty() || Text[0] != C) return false;
  Text.remove_prefix(1);
  return true;
}

// Days since 1899-12-30 of a civil date.
int64_t DaysFromCivil(int Y, int M, int D) {
  // Counts years from March so that a leap day falls at the end of a year. 400-year eras of 146097
  // days keep the arithmetic exact for negative years.
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t Yoe = Y - Era * 400;
  const int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + Doe - 719468 + 25569;  // 1970-01-01 is day 25569
}

bool ReadDate(std::string_view& Text, double& Days) {
  int Y, M, D;
  if (!ReadNumber(Text, 4, Y) || !ReadSeparator(Text, '-') || !ReadNumber(Text, 2, M) ||
      !ReadSeparator(Text, '-') || !ReadNumber(Text, 2, D))
    return false;
  // February allows 29 here; the leap-year test on the next lines rejects 29 February in other
  // years.
  static const int MonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (M < 1 || M > 12 || D < 1 || D > MonthDays[M - 1]) return false;
  const bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
  if (M == 2 && D == 29 && !Leap) return false;
  Days = static_cast<double>(DaysFromCivil(Y, M, D));
  return true;
}

bool ReadTime(std::string_view& Text, double& Fraction) {
  int H, N, S;
  if (!ReadNumber(Text, 2, H) || !ReadSeparator(Text, ':') || !ReadNumber(Text, 2, N) ||
      !ReadSeparator(Text, ':') || !ReadNumber(Text, 2, S))
    return false;
  if (H > 23 || N > 59 || S > 59) return false;
  // For example, 12:00:00 gives 43200 / 86400 = 0.5.
  Fraction = (H * 3600 + N * 60 + S) / 86400.0;
  return true;
}

// The text a definition's display text is written back from.
TVariant StoredText(TOMProp& P, const std::string& Text) {
  // For date-like types, empty text is stored as day 0, which GetText shows as empty, so an empty
  // date survives the round trip. Other types pass the text on for SetValue to convert.
  if (P.DataType == pdDate || P.DataType == pdDateTime || P.DataType == pdTime) {
    if (Text.empty()) return int64_t{0};
    double Value;
    if (!TextToDateTime(Text, Value))
      throw EConvertError(Format("'%s' is not a valid date and time", Text.c_str()));
    return Value;
  }
  return Text;
}

}  // namespace

std::string XmlEscape(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size();) {
    bool XmlChar;
    const size_t N = Utf8Length(Text, I, XmlChar);
    if (!XmlChar) {  // a character XML cannot hold, or each byte that is no UTF-8
      Out += kReplacement;
      // When N is 0, only one byte is skipped, so each invalid byte gets its own U+FFFD.
      I += N ? N : 1;
      continue;
    }
    // Valid multi-byte characters need no entity and are copied unchanged.
    if (N > 1) {
      Out.append(Text.substr(I, N));
      I += N;
      continue;
    }
    switch (const char C = Text[I++]) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '\'':
        Out += "&apos;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\r':
        Out += "&#13;";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

std::string XmlName(std::string_view Name) {
  std::string Out;
  for (size_t I = 0; I < Name.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(Name[I]);
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
    const bool Other = (C >= '0' && C <= '9') || C == '-' || C == '.';
    // The first character must be a letter or underscore; digits, '-' and '.' are allowed only
    // after it. Each non-ASCII byte becomes '_', so "2nd" gives "_nd".
    Out += Letter || (I > 0 && Other) ? static_cast<char>(C) : '_';
  }
  if (Out.empty()) Out = "_";
  // OR-ing with 0x20 folds ASCII letters to lower case, so "XML", "Xml" and "xml" are all caught.
  if (Out.size() >= 3 && (Out[0] | 0x20) == 'x' && (Out[1] | 0x20) == 'm' && (Out[2] | 0x20) == 'l')
    Out.insert(0, "_");  // names starting with "xml" are reserved
  return Out;
}

std::vector<TOMProp*> RenderedProps(TXOMObject& Object) {
  std::vector<TOMProp*> Out;
  Object.EnsureClassProps();
  for (TOMProp* P : MainProps().ForClass(&Object.ClassType())) {
    const TPropInfo* Info = Object.ClassType().FindProp(P->PropName);
    // Skips properties with no runtime info, unstored ones, unpublished definitions and methods.
    if (!Info || !Info->Stored || !P->Published || Info->Kind == tkMethod) continue;
    // A string list is written through its lines, with or without a setter.
    const bool Lines = Info->Kind == tkClass && P->DataType == pdStringList;
    // Other object properties are left out. Plain values need a setter and a definition that is
    // not ReadOnly.
    if (Lines || (Info->Kind != tkClass && Info->Writable() && !P->ReadOnly)) Out.push_back(P);
  }
  return Out;
}

std::string PropsToTextForm(TXOMObject& Object) {
  std::vector<std::string> Entries;
  for (TOMProp* P : RenderedProps(Object))
    if (std::string Text = P->GetText(&Object); !Text.empty())
      Entries.push_back(P->PropName + std::string(kEquals) + Text);
  // Commas are swapped only after CommaText has quoted the entries, so the quoting survives and
  // the result stays free of commas.
  return ReplaceAll(CommaText(Entries), ",", kComma);
}

std::vector<std::pair<std::string, std::string>> ParsePropsText(const std::string& Text) {
  std::vector<std::pair<std::string, std::string>> Out;
  // Undoes PropsToTextForm in reverse order: the markers become commas first, then the comma text
  // is split.
  for (std::string& E : SplitCommaText(ReplaceAll(Text, kComma, ",")))
    if (const size_t At = E.find(kEquals); At != std::string::npos)
      Out.emplace_back(E.substr(0, At), E.substr(At + kEquals.size()));
  return Out;
}

void PropsFromTextForm(TXOMObject& Object, const std::string& Text) {
  const std::vector<TOMProp*> Rendered = RenderedProps(Object);
  std::vector<std::pair<TOMProp*, std::string>> Undo;
  try {
    for (const auto& [Name, Value] : ParsePropsText(Text)) {
      TOMProp* P = nullptr;
      // The name is matched without regard to case. The loop runs through the whole list, so the
      // last matching definition wins.
      for (TOMProp* R : Rendered)
        if (SameText(R->PropName, Name)) P = R;
      if (!P) continue;
      // Converts before the undo entry is recorded. If the conversion fails, nothing is recorded
      // for this entry and nothing has been set for it.
      const TVariant Stored = StoredText(*P, Value);
      // Records the display text from before the write; the catch block writes it back through
      // StoredText.
      Undo.emplace_back(P, P->GetText(&Object));
      P->SetValue(nullptr, &Object, Stored);
    }
  } catch (const Exception&) {
    // Restores in reverse order, so a property set twice ends up with its oldest value.
    for (auto It = Undo.rbegin(); It != Undo.rend(); ++It) {
      try {
        It->first->SetValue(nullptr, &Object, StoredText(*It->first, It->second));
      } catch (const Exception&) {
        // The value it had was its own; putting it back cannot fail in practice.
      }
    }
    // Rethrows the original exception after the rollback.
    throw;
  }
}

bool TextToDateTime(std::string_view Text, double& Value) {
  double Days = 0, Fraction = 0;
  std::string_view Rest = Text;
  // Chooses the date form when the text has at least 10 characters and '-' at index 4. For
  // example, "2004-01-02 03:04:05" is read as a date, then one space, then a time. Any other text
  // must be a time alone.
  if (Rest.size() >= 10 && Rest[4] == '-') {
    if (!ReadDate(Rest, Days)) return false;
    if (!Rest.empty() && !(ReadSeparator(Rest, ' ') && ReadTime(Rest, Fraction))) return false;
  } else if (!ReadTime(Rest, Fraction)) {
    return false;
  }
  if (!Rest.empty()) return false;
  // For negative day counts the fraction is subtracted. This matches TimeToText, which reads the
  // size of the fractional part.
  Value = Days + (Days < 0 ? -Fraction : Fraction);
  return true;
}

}  // namespace vev
