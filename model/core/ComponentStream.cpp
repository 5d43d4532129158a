/*
 * Encodes and decodes published objects in a tagged binary stream: values start with a one-byte
 * type tag followed by their payload, lists end with a vaNull byte, and property names are
 * length-prefixed short strings. TValueWriter appends tags and payloads to a byte vector.
 * TValueReader walks the data with a bounds-checked cursor and throws EReadError, with the offset,
 * on malformed input. WriteProperties and ReadProperty map an object's metaclass properties onto
 * name/value pairs, recursing into sub-objects and collections up to kMaxStreamDepth. Conversions
 * between UTF-8, code page 1252 and UTF-16 let text use the most compact tag that represents it.
 */
#include "model/core/ComponentStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vev {

namespace {

// Indexed by tag in ValueTypeName, so the entries must follow the TValueType numbering up to
// kLastValueType.
const char* const kValueTypeNames[] = {
    "vaNull",    "vaList",  "vaInt8",       "vaInt16",  "vaInt32",    "vaExtended",
    "vaString",  "vaIdent", "vaFalse",      "vaTrue",   "vaBinary",   "vaSet",
    "vaLString", "vaNil",   "vaCollection", "vaSingle", "vaCurrency", "vaDate",
    "vaWString", "vaInt64", "vaUTF8String", "vaDouble"};

// Code page 1252 characters 0x80..0x9F; 0 where the code page has none.
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Encodes one code point as one to four UTF-8 bytes, chosen by its range. For example, U+00E9
// becomes 0xC3 0xA9, which is 0xC0|0x03 followed by 0x80|0x29.
void AppendUtf8(std::string& Out, uint32_t Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

namespace {

// These are the four tags ReadInteger accepts.
bool IsIntegerTag(TValueType T) {
  return T == vaInt8 || T == vaInt16 || T == vaInt32 || T == vaInt64;
}

}  // namespace

// Tags beyond kLastValueType are shown by number, so error messages can still name unknown tags.
std::string ValueTypeName(uint8_t Tag) {
  if (Tag <= kLastValueType) return kValueTypeNames[Tag];
  return Format("tag %u", Tag);
}

// Decodes a little-endian 80-bit extended float: a 64-bit mantissa with an explicit integer bit,
// then 15 exponent bits and the sign bit. The value is mantissa × 2^(exponent − 16383 − 63). For
// 1.0 the mantissa is 2^63 and the exponent 16383, giving 2^63 × 2^−63. Bits beyond a double's
// precision are rounded away.
double ExtendedToDouble(const uint8_t Bytes[10]) {
  uint64_t Mantissa;
  std::memcpy(&Mantissa, Bytes, 8);
  const int SignExp = Bytes[8] | (Bytes[9] << 8);
  const bool Negative = (SignExp & 0x8000) != 0;
  const int Exponent = SignExp & 0x7FFF;
  double Value;
  if (Exponent == 0x7FFF) {
    // The shift drops the integer bit. A zero remaining fraction means infinity; anything else is
    // NaN.
    Value = (Mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
  } else if (Mantissa == 0) {
    // A zero mantissa gives zero whatever the exponent. The sign is applied below, so negative
    // zero survives.
    Value = 0.0;
  } else {
    Value = std::ldexp(static_cast<double>(Mantissa), Exponent - 16383 - 63);
  }
  return Negative ? -Value : Value;
}

// Inverse of ExtendedToDouble. frexp splits |Value| into a fraction in [0.5, 1) and Exp. Scaling
// the fraction by 2^64 puts its leading bit at bit 63, the explicit integer bit, and the biased
// exponent becomes Exp − 1 + 16383. For 1.0: fraction 0.5, Exp 1, mantissa 2^63, exponent 16383.
void DoubleToExtended(double Value, uint8_t Bytes[10]) {
  uint64_t Mantissa = 0;
  // signbit, rather than Value < 0, keeps the sign of -0.0 and of a negative NaN.
  int SignExp = std::signbit(Value) ? 0x8000 : 0;
  if (std::isnan(Value)) {
    Mantissa = 0xC000000000000000ull;
    SignExp |= 0x7FFF;
  } else if (std::isinf(Value)) {
    Mantissa = 0x8000000000000000ull;
    SignExp |= 0x7FFF;
  } else if (Value != 0) {
    int Exp = 0;
    const double Fraction = std::frexp(std::fabs(Value), &Exp);  // [0.5, 1)
    // A double's 53 significant bits fit in the 64-bit mantissa, so this cast is exact.
    Mantissa = static_cast<uint64_t>(std::ldexp(Fraction, 64));
    SignExp |= (Exp - 1 + 16383);
  }
  std::memcpy(Bytes, &Mantissa, 8);
  Bytes[8] = static_cast<uint8_t>(SignExp & 0xFF);
  Bytes[9] = static_cast<uint8_t>(SignExp >> 8);
}

// Bytes 0xA0..0xFF equal their Unicode code points and are passed through unchanged in value. Only
// 0x80..0x9F need the table, and its zero entries become U+FFFD. Pure ASCII is already valid UTF-8
// and is returned as is.
std::string AnsiToUtf8(std::string_view Ansi) {
  if (IsAscii(Ansi)) return std::string(Ansi);
  std::string Out;
  // Leaves room for some bytes growing to two-byte sequences; the string still grows if more is
  // needed.
  Out.reserve(Ansi.size() + Ansi.size() / 2);
  for (const char Ch : Ansi) {
    const auto B = static_cast<unsigned char>(Ch);
    if (B >= 0x80 && B < 0xA0)
      AppendUtf8(Out, kCp1252High[B - 0x80] ? kCp1252High[B - 0x80] : 0xFFFD);
    else
      AppendUtf8(Out, B);
  }
  return Out;
}

// Reads Units little-endian 16-bit units, that is 2 × Units bytes. A high surrogate followed by a
// low one combines into one code point: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600.
std::string Utf16ToUtf8(const uint8_t* Data, size_t Units) {
  std::string Out;
  Out.reserve(Units);
  for (size_t I = 0; I < Units; ++I) {
    uint32_t C = Data[2 * I] | (Data[2 * I + 1] << 8);
    // The I + 1 < Units guard stops a high surrogate in the last unit from reading past the data.
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < Units) {
      const uint32_t Low = Data[2 * I + 2] | (Data[2 * I + 3] << 8);
      if (Low >= 0xDC00 && Low < 0xE000) {
        C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
        ++I;
      }
    }
    // Unpaired halves, including a low surrogate with no high one before it, become U+FFFD so the
    // output stays valid UTF-8.
    if (C >= 0xD800 && C < 0xE000) C = 0xFFFD;  // a lone surrogate
    AppendUtf8(Out, C);
  }
  return Out;
}

int32_t DecodeUtf8(std::string_view S, size_t& I) {
  const auto B = static_cast<unsigned char>(S[I]);
  int Extra;
  uint32_t Cp;
  if (B < 0x80) {
    ++I;
    return B;
  } else if ((B & 0xE0) == 0xC0) {
    Extra = 1, Cp = B & 0x1F;
  } else if ((B & 0xF0) == 0xE0) {
    Extra = 2, Cp = B & 0x0F;
  } else if ((B & 0xF8) == 0xF0) {
    Extra = 3, Cp = B & 0x07;
  } else {
    return -1;
  }
  // The last continuation byte sits at I + Extra, so that index must be below S.size().
  if (I + static_cast<size_t>(Extra) >= S.size()) return -1;
  for (int K = 1; K <= Extra; ++K) {
    const auto C = static_cast<unsigned char>(S[I + K]);
    if ((C & 0xC0) != 0x80) return -1;
    Cp = (Cp << 6) | (C & 0x3F);
  }
  // The smallest code point each length may encode. For example, 0xC0 0x80 decodes to 0 with Extra
  // 1 and is rejected as overlong.
  static const uint32_t Min[] = {0, 0x80, 0x800, 0x10000};
  if (Cp < Min[Extra] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp < 0xE000)) return -1;
  I += Extra + 1;
  return static_cast<int32_t>(Cp);
}

// Converts UTF-8 to code page 1252 bytes. It fails on invalid UTF-8 or on any character the code
// page lacks, and Ansi may then hold a partial result. Code points below 0x80 and from 0xA0 to
// 0xFF map to the same byte; the rest must be found in the table, where index B gives byte 0x80 +
// B.
bool Utf8ToAnsi(std::string_view Text, std::string& Ansi) {
  Ansi.clear();
  Ansi.reserve(Text.size());
  for (size_t I = 0; I < Text.size();) {
    const int32_t Cp = DecodeUtf8(Text, I);
    if (Cp < 0) return false;
    if (Cp < 0x80 || (Cp >= 0xA0 && Cp < 0x100)) {
      Ansi += static_cast<char>(Cp);
      continue;
    }
    int B = 0;
    while (B < 32 && kCp1252High[B] != Cp) ++B;
    if (B == 32) return false;
    Ansi += static_cast<char>(0x80 + B);
  }
  return true;
}

// Empty text counts as ASCII.
bool IsAscii(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

// --- TValueWriter ---

void TValueWriter::WriteBytes(const void* Data, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  FData.insert(FData.end(), P, P + Count);
}

// A short string carries a single length byte, hence the 255-byte limit. Longer names throw
// EWriteError, quoting their first 40 characters.
void TValueWriter::WriteStr(std::string_view Text) {
  if (Text.size() > 255)
    throw EWriteError(
        Format("Name too long to be stored: \"%.40s...\"", std::string(Text).c_str()));
  FData.push_back(static_cast<uint8_t>(Text.size()));
  WriteBytes(Text.data(), Text.size());
}

// Chooses the narrowest tag that holds the value: 100 gives vaInt8 plus one byte, 200 gives
// vaInt16, 70000 gives vaInt32, and 2^40 gives vaInt64.
void TValueWriter::WriteInteger(int64_t Value) {
  if (Value >= -128 && Value <= 127) {
    WriteValue(vaInt8);
    WriteRaw(static_cast<int8_t>(Value));
  } else if (Value >= -32768 && Value <= 32767) {
    WriteValue(vaInt16);
    WriteRaw(static_cast<int16_t>(Value));
  } else if (Value >= std::numeric_limits<int32_t>::min() &&
             Value <= std::numeric_limits<int32_t>::max()) {
    WriteValue(vaInt32);
    WriteRaw(static_cast<int32_t>(Value));
  } else {
    WriteValue(vaInt64);
    WriteRaw(Value);
  }
}

// Picks the most compact form that ReadString turns back into the same text. ASCII or code page
// 1252 text becomes vaString (one length byte) or vaLString (32-bit length). Other valid UTF-8
// becomes UTF-16 in vaWString. Bytes that are not valid UTF-8 are stored unchanged as
// vaUTF8String.
void TValueWriter::WriteString(std::string_view Text) {
  if (Text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EWriteError("Text too long to be stored");
  std::string Ansi;
  // For ASCII text Utf8ToAnsi is not called and Ansi stays empty; the ASCII case below uses Text
  // itself.
  if (!IsAscii(Text) && !Utf8ToAnsi(Text, Ansi)) {
    std::vector<uint16_t> Units;
    bool Valid = true;
    for (size_t I = 0; I < Text.size() && Valid;) {
      const int32_t Cp = DecodeUtf8(Text, I);
      if (Cp < 0)
        Valid = false;
      else if (Cp < 0x10000)
        Units.push_back(static_cast<uint16_t>(Cp));
      else {
        // Characters above U+FFFF become a surrogate pair; U+1F600 gives 0xD83D and 0xDE00.
        Units.push_back(static_cast<uint16_t>(0xD800 + ((Cp - 0x10000) >> 10)));
        Units.push_back(static_cast<uint16_t>(0xDC00 + ((Cp - 0x10000) & 0x3FF)));
      }
    }
    if (Valid) {  // beyond the code page: UTF-16, which every reader of the form knows
      WriteValue(vaWString);
      // The length counts 16-bit units, not characters or bytes.
      WriteRaw(static_cast<int32_t>(Units.size()));
      for (const uint16_t U : Units) WriteRaw(U);
    } else {  // not UTF-8 at all: the bytes as they are
      WriteValue(vaUTF8String);
      WriteRaw(static_cast<int32_t>(Text.size()));
      WriteBytes(Text.data(), Text.size());
    }
    return;
  }
  const std::string_view Bytes = IsAscii(Text) ? Text : std::string_view(Ansi);
  if (Bytes.size() <= 255) {
    WriteValue(vaString);
    FData.push_back(static_cast<uint8_t>(Bytes.size()));
  } else {
    WriteValue(vaLString);
    WriteRaw(static_cast<int32_t>(Bytes.size()));
  }
  WriteBytes(Bytes.data(), Bytes.size());
}

// These four names get their own one-byte tags with no payload. They are matched without regard to
// case, so "TRUE" is stored as vaTrue and reads back through ReadIdent as "True".
void TValueWriter::WriteIdent(std::string_view Ident) {
  if (SameText(Ident, "False")) return WriteValue(vaFalse);
  if (SameText(Ident, "True")) return WriteValue(vaTrue);
  if (SameText(Ident, "nil")) return WriteValue(vaNil);
  if (SameText(Ident, "Null")) return WriteValue(vaNull);
  WriteValue(vaIdent);
  WriteStr(Ident);
}

// Stored in the 10-byte extended form produced by DoubleToExtended.
void TValueWriter::WriteFloat(double Value) {
  uint8_t Bytes[10];
  DoubleToExtended(Value, Bytes);
  WriteValue(vaExtended);
  WriteBytes(Bytes, 10);
}

void TValueWriter::WriteSingle(float Value) {
  WriteValue(vaSingle);
  WriteRaw(Value);
}

void TValueWriter::WriteDate(double Value) {
  WriteValue(vaDate);
  WriteRaw(Value);
}

// Currency is a 64-bit count of ten-thousandths, rounded to nearest: 12.34567 becomes 123457.
void TValueWriter::WriteCurrency(double Value) {
  WriteValue(vaCurrency);
  WriteRaw(static_cast<int64_t>(std::llround(Value * 10000.0)));
}

void TValueWriter::WriteDouble(double Value) {
  WriteValue(vaDouble);
  WriteRaw(Value);
}

void TValueWriter::WriteBinary(const void* Data, size_t Count) {
  if (Count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EWriteError("Binary value too large to be stored");
  WriteValue(vaBinary);
  WriteRaw(static_cast<int32_t>(Count));
  WriteBytes(Data, Count);
}

// Element names follow the tag one after another, and an empty name closes the set, which
// ReadSetNames relies on.
void TValueWriter::WriteSetNames(const std::vector<std::string>& Names) {
  WriteValue(vaSet);
  for (const auto& N : Names) WriteStr(N);
  WriteStr("");
}

// --- TValueReader ---

void TValueReader::Error(const std::string& What) const {
  Error(What, FPos);
}

void TValueReader::Error(const std::string& What, size_t Offset) const {
  throw EReadError(Format("%s (offset %zu)", What.c_str(), Offset));
}

// Returns a pointer into the data and moves the cursor past Count bytes. On short data it throws
// before the cursor moves.
const uint8_t* TValueReader::Take(size_t Count) {
  if (Count > Remaining())
    Error(Format("Invalid stream format: the data ends early, %zu bytes needed where %zu are left",
                 Count, Remaining()));
  const uint8_t* P = FData.data() + FPos;
  FPos += Count;
  return P;
}

// memcpy makes unaligned offsets work; the bytes are taken in the machine's byte order.
template <class T>
T TValueReader::ReadRaw() {
  T Value;
  std::memcpy(&Value, Take(sizeof(T)), sizeof(T));
  return Value;
}

void TValueReader::ReadSignature() {
  if (Remaining() < 4 || std::memcmp(FData.data() + FPos, kFilerSignature, 4) != 0)
    Error("Invalid stream format: the signature \"TPF0\" is missing");
  FPos += 4;
}

// Looks at the tag without consuming it. It throws at the end of the data and on tags beyond
// kLastValueType.
TValueType TValueReader::NextValue() const {
  if (AtEnd()) Error("Invalid stream format: the data ends early, a value is missing");
  const uint8_t Tag = FData[FPos];
  if (Tag > kLastValueType) Error(Format("Invalid stream format: unknown value tag %u", Tag));
  return static_cast<TValueType>(Tag);
}

// Only looks at the next byte; callers consume the vaNull themselves, through ReadListEnd or
// ++FPos.
bool TValueReader::EndOfList() const {
  if (AtEnd()) Error("Invalid stream format: the data ends early, an end marker is missing");
  return FData[FPos] == vaNull;
}

TValueType TValueReader::ReadValue() {
  const TValueType T = NextValue();
  ++FPos;
  return T;
}

void TValueReader::CheckValue(TValueType Expected) {
  const TValueType T = NextValue();
  if (T != Expected)
    Error(Format("Invalid stream format: %s expected, %s found", ValueTypeName(Expected).c_str(),
                 ValueTypeName(T).c_str()));
  ++FPos;
}

// One length byte, then that many raw bytes, with no text conversion.
std::string TValueReader::ReadStr() {
  const uint8_t Length = ReadByte();
  const uint8_t* P = Take(Length);
  return std::string(reinterpret_cast<const char*>(P), Length);
}

// Reads a 32-bit count of UnitSize-byte units and checks it against the bytes left before any are
// taken, so errors report the offset of the length itself. The product is computed in 64 bits so a
// large count cannot wrap, and negative lengths are rejected.
uint32_t TValueReader::ReadLength(const char* What, size_t UnitSize) {
  const size_t At = FPos;
  const int32_t Length = ReadRaw<int32_t>();
  if (Length < 0 || static_cast<uint64_t>(Length) * UnitSize > Remaining())
    Error(Format("Invalid stream format: %s length %d exceeds the %zu bytes left", What, Length,
                 Remaining()),
          At);
  return static_cast<uint32_t>(Length);
}

// Widens any of the four integer tags to 64 bits. Any other tag throws with the tag's offset.
int64_t TValueReader::ReadInteger() {
  const size_t At = FPos;
  switch (ReadValue()) {
    case vaInt8:
      return ReadRaw<int8_t>();
    case vaInt16:
      return ReadRaw<int16_t>();
    case vaInt32:
      return ReadRaw<int32_t>();
    case vaInt64:
      return ReadRaw<int64_t>();
    default:
      Error(Format("Invalid property value: an integer expected, %s found",
                   ValueTypeName(FData[At]).c_str()),
            At);
  }
}

// Accepts the vaFalse and vaTrue tags, and also an identifier spelled True or False in any case.
bool TValueReader::ReadBoolean() {
  const size_t At = FPos;
  const TValueType T = NextValue();
  if (T == vaFalse || T == vaTrue) {
    ++FPos;
    return T == vaTrue;
  }
  if (T == vaIdent) {
    const std::string Ident = ReadIdent();
    if (SameText(Ident, "True")) return true;
    if (SameText(Ident, "False")) return false;
    Error(Format("Invalid property value: True or False expected, '%s' found", Ident.c_str()), At);
  }
  Error(
      Format("Invalid property value: True or False expected, %s found", ValueTypeName(T).c_str()),
      At);
}

// Integer tags are accepted too and widened to double. vaDate is read as a raw double, and
// vaCurrency as a scaled integer, so 123457 gives 12.3457.
double TValueReader::ReadFloat() {
  const size_t At = FPos;
  const TValueType T = NextValue();
  // ReadInteger consumes the tag itself, so this check comes before the cursor steps past the tag.
  if (IsIntegerTag(T)) return static_cast<double>(ReadInteger());
  ++FPos;
  switch (T) {
    case vaExtended:
      return ExtendedToDouble(Take(10));
    case vaDouble:
    case vaDate:
      return ReadRaw<double>();
    case vaSingle:
      return ReadRaw<float>();
    case vaCurrency:
      return static_cast<double>(ReadRaw<int64_t>()) / 10000.0;
    default:
      Error(Format("Invalid property value: a number expected, %s found", ValueTypeName(T).c_str()),
            At);
  }
}

// Always returns UTF-8. Short and long strings are converted from code page 1252, UTF-8 strings
// are returned as stored, and wide strings are converted from UTF-16.
std::string TValueReader::ReadString() {
  const size_t At = FPos;
  const TValueType T = ReadValue();
  switch (T) {
    case vaString:
      return AnsiToUtf8(ReadStr());
    case vaLString: {
      const uint32_t L = ReadLength("text", 1);
      return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(Take(L)), L));
    }
    case vaUTF8String: {
      const uint32_t L = ReadLength("text", 1);
      return std::string(reinterpret_cast<const char*>(Take(L)), L);
    }
    case vaWString: {
      const uint32_t L = ReadLength("text", 2);
      // L counts 16-bit units; ReadLength has already checked that 2 × L bytes remain.
      return Utf16ToUtf8(Take(size_t{L} * 2), L);
    }
    default:
      Error(Format("Invalid property value: a text expected, %s found", ValueTypeName(T).c_str()),
            At);
  }
}

// Reverses WriteIdent: the four special tags come back in their canonical spelling.
std::string TValueReader::ReadIdent() {
  const size_t At = FPos;
  const TValueType T = ReadValue();
  switch (T) {
    case vaIdent:
      return ReadStr();
    case vaFalse:
      return "False";
    case vaTrue:
      return "True";
    case vaNil:
      return "nil";
    case vaNull:
      return "Null";
    default:
      Error(Format("Invalid property value: an identifier expected, %s found",
                   ValueTypeName(T).c_str()),
            At);
  }
}

std::vector<uint8_t> TValueReader::ReadBinary() {
  CheckValue(vaBinary);
  const uint32_t L = ReadLength("binary value", 1);
  const uint8_t* P = Take(L);
  return std::vector<uint8_t>(P, P + L);
}

// Collects names until the empty terminator that WriteSetNames writes.
std::vector<std::string> TValueReader::ReadSetNames() {
  CheckValue(vaSet);
  std::vector<std::string> Names;
  for (;;) {
    std::string S = ReadStr();
    if (S.empty()) break;
    Names.push_back(std::move(S));
  }
  return Names;
}

// Consumes one value of any tag without interpreting it, using the same layouts the reader uses.
// Depth counts nesting of lists and collections and is bounded by kMaxStreamDepth, so deeply
// nested input fails with EReadError instead of recursing without limit.
void TValueReader::SkipValue(int Depth) {
  if (Depth > kMaxStreamDepth) Error("Invalid stream format: values nested too deeply");
  const TValueType T = ReadValue();
  switch (T) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      break;
    case vaList:
      while (!EndOfList()) SkipValue(Depth + 1);
      // Consumes the vaNull that ended the list.
      ++FPos;
      break;
    case vaInt8:
      Take(1);
      break;
    case vaInt16:
      Take(2);
      break;
    case vaInt32:
    case vaSingle:
      Take(4);
      break;
    case vaInt64:
    case vaDouble:
    case vaDate:
    case vaCurrency:
      Take(8);
      break;
    case vaExtended:
      Take(10);
      break;
    case vaString:
    case vaIdent:
      Take(ReadByte());
      break;
    case vaLString:
    case vaUTF8String:
    case vaBinary:
      Take(ReadLength("value", 1));
      break;
    case vaWString:
      Take(size_t{ReadLength("text", 2)} * 2);
      break;
    case vaSet:
      while (ReadByte() != 0) Take(FData[FPos - 1]);
      break;
    // Each item is an optional integer order value, then a list of property names with their
    // values ended by vaNull. One more vaNull closes the collection.
    case vaCollection:
      while (!EndOfList()) {
        if (IsIntegerTag(NextValue())) ReadInteger();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue(Depth + 1);
        }
        ++FPos;
      }
      ++FPos;
      break;
  }
}

// --- Objects ---

namespace {

// Writes one published property under the name Path + P.Name. It skips values that need not be
// stored: ordinals equal to their declared default, zero 64-bit integers and floats, empty text,
// and absent sub-objects. Plain sub-objects are flattened into dotted names such as "Font.Size",
// while collections become a vaCollection value.
void WriteProp(TValueWriter& W, const TPublishedObject& Object, const TPropInfo& P,
               const std::string& Path, int Depth) {
  switch (P.Kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkSet: {
      const int64_t V = P.GetOrd(Object);
      if (P.HasDefault && V == P.Default) return;
      W.WriteStr(Path + P.Name);
      if (P.Kind == tkSet) {
        std::vector<std::string> Names;
        for (size_t I = 0; I < P.ValueNames.size() && I < 64; ++I)
          if (V & (int64_t{1} << I)) Names.push_back(P.ValueNames[I]);
        W.WriteSetNames(Names);
      } else if (P.Boolean) {
        W.WriteBoolean(V != 0);
      } else if (P.Kind == tkEnumeration && V >= 0 &&
                 static_cast<size_t>(V) < P.ValueNames.size()) {
        W.WriteIdent(P.ValueNames[static_cast<size_t>(V)]);
      } else {
        // A value listed in IntIdents is written as its identifier instead of a number. Otherwise
        // an unsigned 0xFFFFFFFF is written as -1, so it takes the one-byte vaInt8 form, and
        // ReadPropValue maps it back to 0xFFFFFFFF.
        for (const auto& [Value, Ident] : P.IntIdents)
          if (Value == V) return W.WriteIdent(Ident);
        // A cardinal is stored as its 32 bits, as the component writer does.
        W.WriteInteger(
            P.Unsigned ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(V))) : V);
      }
      return;
    }
    case tkInt64: {
      const int64_t V = P.GetOrd(Object);
      if (V == 0) return;
      W.WriteStr(Path + P.Name);
      W.WriteInteger(V);
      return;
    }
    // The float type decides the tag; ftExtended uses the 10-byte form written by WriteFloat.
    case tkFloat: {
      const double V = P.GetFloat(Object);
      if (V == 0) return;
      W.WriteStr(Path + P.Name);
      switch (P.FloatType) {
        case TFloatType::ftSingle:
          W.WriteSingle(static_cast<float>(V));
          break;
        case TFloatType::ftDateTime:
          W.WriteDate(V);
          break;
        case TFloatType::ftCurrency:
          W.WriteCurrency(V);
          break;
        case TFloatType::ftExtended:
          W.WriteFloat(V);
          break;
      }
      return;
    }
    case tkLString:
    case tkString:
    case tkWString: {
      const std::string V = P.GetStr(Object);
      if (V.empty()) return;
      W.WriteStr(Path + P.Name);
      W.WriteString(V);
      return;
    }
    case tkClass: {
      const TPublishedObject* Sub = P.GetObj(Object);
      if (!Sub) return;
      // Checked before recursing, so objects nested beyond kMaxStreamDepth fail with EWriteError.
      if (Depth >= kMaxStreamDepth) throw EWriteError("Objects nested too deeply to be stored");
      // Items are written with an empty path because each item's properties sit inside the item's
      // own list.
      if (const auto* Coll = dynamic_cast<const TCollection*>(Sub)) {
        W.WriteStr(Path + P.Name);
        W.WriteValue(vaCollection);
        const int N = Coll->Count();
        for (int I = 0; I < N; ++I) {
          W.WriteListBegin();
          WriteProperties(W, *Coll->CollectionItem(I), "", Depth + 1);
          W.WriteListEnd();
        }
        W.WriteListEnd();
      } else {
        WriteProperties(W, *Sub, Path + P.Name + ".", Depth + 1);
      }
      return;
    }
    default:
      return;  // methods and other kinds are not stored
  }
}

// Reports a value error that names the object's class and the property, at offset At, where the
// value starts.
[[noreturn]] void BadValue(const TValueReader& R, size_t At, const TPublishedObject& O,
                           const TPropInfo& P, const std::string& What) {
  R.Error(Format("Invalid property value for %s.%s: %s", O.ClassName().c_str(), P.Name.c_str(),
                 What.c_str()),
          At);
}

// An empty item list leaves the existing items in place; any other list replaces them. Items are
// created in stream order, and CollectionLoaded runs after the closing marker is consumed.
void ReadCollection(TValueReader& R, TCollection& Coll, int Depth) {
  R.CheckValue(vaCollection);
  if (!R.EndOfList()) Coll.ClearCollection();
  while (!R.EndOfList()) {
    // The order value is read and discarded.
    if (IsIntegerTag(R.NextValue())) R.ReadInteger();  // the item's order value
    R.ReadListBegin();
    TPublishedObject* Item = Coll.AddCollectionItem();
    while (!R.EndOfList()) ReadProperty(R, *Item, Depth + 1);
    R.ReadListEnd();
  }
  R.ReadListEnd();
  Coll.CollectionLoaded();
}

// Reads the value for P at the current position into O. Each case looks at the tag first, so a
// mismatch is reported with the property's name rather than as the reader's generic error.
// Read-only properties are accepted only for object and method kinds, which are filled in place or
// skipped.
void ReadPropValue(TValueReader& R, TPublishedObject& O, const TPropInfo& P, int Depth) {
  const size_t At = R.Position();
  if (!P.Writable() && P.Kind != tkClass && P.Kind != tkMethod)
    BadValue(R, At, O, P, "the property is read-only");
  switch (P.Kind) {
    case tkInteger:
    case tkChar: {
      int64_t V;
      // Integer properties with named constants also accept an identifier, matched against
      // IntIdents without regard to case.
      if (R.NextValue() == vaIdent && !P.IntIdents.empty()) {
        const std::string Ident = R.ReadIdent();
        const auto It = std::find_if(P.IntIdents.begin(), P.IntIdents.end(),
                                     [&](const auto& E) { return SameText(E.second, Ident); });
        if (It == P.IntIdents.end())
          BadValue(R, At, O, P, Format("unknown name '%s'", Ident.c_str()));
        V = It->first;
      } else {
        if (!IsIntegerTag(R.NextValue()))
          BadValue(R, At, O, P, "an integer expected, " + ValueTypeName(R.NextValue()) + " found");
        V = R.ReadInteger();
        const int64_t Low = std::numeric_limits<int32_t>::min();
        // Unsigned properties accept both the signed 32-bit form that WriteProp writes and plain
        // values up to 0xFFFFFFFF. The cast below then turns -1 back into 0xFFFFFFFF.
        const int64_t High = P.Unsigned ? int64_t{0xFFFFFFFF} : std::numeric_limits<int32_t>::max();
        if (V < Low || V > High)
          BadValue(R, At, O, P, Format("%lld is out of range", static_cast<long long>(V)));
        if (P.Unsigned) V = static_cast<uint32_t>(V);
      }
      P.SetOrd(O, V);
      return;
    }
    case tkEnumeration: {
      if (P.Boolean) {
        if (const TValueType T = R.NextValue(); T != vaFalse && T != vaTrue && T != vaIdent)
          BadValue(R, At, O, P, "True or False expected, " + ValueTypeName(T) + " found");
        P.SetOrd(O, R.ReadBoolean() ? 1 : 0);
        return;
      }
      if (IsIntegerTag(R.NextValue())) {
        const int64_t V = R.ReadInteger();
        // A numeric ordinal outside ValueNames goes to UnknownValue as decimal text when the
        // property has one; otherwise it is an error.
        if ((V < 0 || static_cast<size_t>(V) >= P.ValueNames.size()) && P.UnknownValue)
          return P.UnknownValue(O, std::to_string(V));
        if (V < 0 || static_cast<size_t>(V) >= P.ValueNames.size())
          BadValue(R, At, O, P, Format("%lld is out of range", static_cast<long long>(V)));
        P.SetOrd(O, V);
        return;
      }
      if (R.NextValue() != vaIdent)
        BadValue(R, At, O, P, "a value name expected, " + ValueTypeName(R.NextValue()) + " found");
      const std::string Ident = R.ReadIdent();
      for (size_t I = 0; I < P.ValueNames.size(); ++I)
        if (SameText(P.ValueNames[I], Ident)) return P.SetOrd(O, static_cast<int64_t>(I));
      if (P.UnknownValue) return P.UnknownValue(O, Ident);
      BadValue(R, At, O, P, Format("unknown value name '%s'", Ident.c_str()));
    }
    case tkSet: {
      if (R.NextValue() != vaSet)
        BadValue(R, At, O, P, "a set expected, " + ValueTypeName(R.NextValue()) + " found");
      int64_t Mask = 0;
      // Each element sets the bit of its position in ValueNames, matched without regard to case.
      // Names at position 64 or beyond cannot be represented and are rejected.
      for (const auto& Name : R.ReadSetNames()) {
        size_t I = 0;
        while (I < P.ValueNames.size() && !SameText(P.ValueNames[I], Name)) ++I;
        if (I >= P.ValueNames.size() || I >= 64)
          BadValue(R, At, O, P, Format("unknown element '%s'", Name.c_str()));
        Mask |= int64_t{1} << I;
      }
      P.SetOrd(O, Mask);
      return;
    }
    case tkInt64: {
      if (!IsIntegerTag(R.NextValue()))
        BadValue(R, At, O, P, "an integer expected, " + ValueTypeName(R.NextValue()) + " found");
      P.SetOrd(O, R.ReadInteger());
      return;
    }
    case tkFloat: {
      const TValueType T = R.NextValue();
      if (!IsIntegerTag(T) && T != vaExtended && T != vaDouble && T != vaSingle &&
          T != vaCurrency && T != vaDate)
        BadValue(R, At, O, P, "a number expected, " + ValueTypeName(T) + " found");
      P.SetFloat(O, R.ReadFloat());
      return;
    }
    case tkLString:
    case tkString:
    case tkWString: {
      const TValueType T = R.NextValue();
      if (T != vaString && T != vaLString && T != vaWString && T != vaUTF8String)
        BadValue(R, At, O, P, "a text expected, " + ValueTypeName(T) + " found");
      P.SetStr(O, R.ReadString());
      return;
    }
    // vaNil is consumed and leaves the current sub-object untouched. Only collections are read
    // here; plain sub-objects are reached through dotted names in ReadProperty.
    case tkClass: {
      TPublishedObject* Sub = P.GetObj(O);
      if (R.NextValue() == vaNil) {
        R.ReadValue();
        return;
      }
      auto* Coll = dynamic_cast<TCollection*>(Sub);
      if (!Coll || R.NextValue() != vaCollection)
        BadValue(R, At, O, P, "an item list expected, " + ValueTypeName(R.NextValue()) + " found");
      if (Depth >= kMaxStreamDepth) R.Error("Invalid stream format: objects nested too deeply", At);
      ReadCollection(R, *Coll, Depth);
      return;
    }
    case tkMethod: {
      const TValueType T = R.NextValue();
      if (T != vaIdent && T != vaNil)
        BadValue(R, At, O, P, "a method name expected, " + ValueTypeName(T) + " found");
      R.SkipValue();  // method references are not restored from files
      return;
    }
    default:
      BadValue(R, At, O, P, "this kind of property cannot be read");
  }
}

}  // namespace

// Writes the streamed published properties first, then the defined properties whose HasData is
// absent or returns true, each as a name followed by a value. Only the pairs are written; the
// caller adds the closing vaNull.
void WriteProperties(TValueWriter& W, const TPublishedObject& Object, const std::string& Path,
                     int Depth) {
  const TMetaClass& Class = Object.ClassType();
  for (const TPropInfo& P : Class.Props())
    if (P.Streamed()) WriteProp(W, Object, P, Path, Depth);
  for (const TDefinedProp& D : Class.DefinedProps()) {
    if (D.HasData && !D.HasData(Object)) continue;
    W.WriteStr(Path + D.Name);
    D.Write(Object, W);
  }
}

// Reads one name/value pair into Object. A dotted name walks through plain sub-objects, so
// "Font.Size" sets Size on the object held by Font. A missing part, a part that is not an object,
// or a collection in the path is an error. The last part is looked up as a published property
// first, then as a defined property.
void ReadProperty(TValueReader& R, TPublishedObject& Object, int Depth) {
  const size_t At = R.Position();
  const std::string Name = R.ReadStr();
  if (Name.empty()) R.Error("Invalid stream format: a property without name", At);
  TPublishedObject* Target = &Object;
  std::string_view Rest = Name;
  for (size_t Dot; (Dot = Rest.find('.')) != std::string_view::npos;) {
    const std::string_view Part = Rest.substr(0, Dot);
    const TPropInfo* P = Target->ClassType().FindProp(Part);
    TPublishedObject* Sub = P && P->Kind == tkClass ? P->GetObj(*Target) : nullptr;
    if (!Sub || dynamic_cast<TCollection*>(Sub))
      R.Error(
          Format("Property \"%s\" does not exist in %s", Name.c_str(), Object.ClassName().c_str()),
          At);
    Target = Sub;
    Rest = Rest.substr(Dot + 1);
  }
  if (const TPropInfo* P = Target->ClassType().FindProp(Rest))
    return ReadPropValue(R, *Target, *P, Depth);
  if (const TDefinedProp* D = Target->ClassType().FindDefinedProp(Rest)) return D->Read(*Target, R);
  R.Error(Format("Property \"%s\" does not exist in %s", Name.c_str(), Object.ClassName().c_str()),
          At);
}

// Layout: signature, class name, object name, the property pairs, the end of the properties, then
// an empty child list.
std::vector<uint8_t> WriteObjectToBinary(const TPublishedObject& Root, const std::string& Name) {
  TValueWriter W;
  W.Data().reserve(4096);
  W.WriteSignature();
  W.WriteStr(Root.ClassName());
  W.WriteStr(Name);
  WriteProperties(W, Root, "", 0);
  W.WriteListEnd();  // end of the properties
  W.WriteListEnd();  // no child objects
  return std::move(W.Data());
}

// Reads an object in the layout WriteObjectToBinary produces into Root and returns the stored
// object name. The class name must equal Root's, and child objects are rejected.
std::string ReadObjectFromBinary(std::span<const uint8_t> Data, TPublishedObject& Root) {
  TValueReader R(Data);
  R.ReadSignature();
  // A byte with high nibble 0xF before the class name is a flags prefix. Flag value 2 means a
  // child position integer follows, which is read and dropped.
  if (R.PeekByte() >= 0 && (R.PeekByte() & 0xF0) == 0xF0) {
    const uint8_t Flags = R.ReadByte() & 0x0F;
    if (Flags & 2) R.ReadInteger();  // child position
  }
  const size_t At = R.Position();
  const std::string ClassName = R.ReadStr();
  if (ClassName != Root.ClassName())
    R.Error(Format("The stream holds a %s where a %s was expected", ClassName.c_str(),
                   Root.ClassName().c_str()),
            At);
  std::string Name = R.ReadStr();
  while (!R.EndOfList()) ReadProperty(R, Root, 0);
  R.ReadListEnd();
  if (!R.EndOfList())
    R.Error(Format("Invalid stream format: %s holds child objects, which a model does not have",
                   ClassName.c_str()));
  R.ReadListEnd();
  return Name;
}

// --- Helpers declared in MetaClass.h ---

void DefineBinaryProp(TDefinedProp& D, std::function<void(const TPublishedObject&, TStream&)> Write,
                      std::function<void(TPublishedObject&, TStream&)> Read) {
  // With HasData empty, WriteProperties writes this property every time.
  D.HasData = nullptr;  // always written
  // The Write callback fills a memory stream, whose whole contents become one vaBinary value. On
  // reading, the Read callback gets a memory stream built from that value's bytes.
  D.Write = [Write](const TPublishedObject& O, TValueWriter& W) {
    TMemoryStream S;
    Write(O, S);
    W.WriteBinary(S.Memory(), static_cast<size_t>(S.Size()));
  };
  D.Read = [Read](TPublishedObject& O, TValueReader& R) {
    TMemoryStream S(R.ReadBinary());
    Read(O, S);
  };
}

}  // namespace vev
