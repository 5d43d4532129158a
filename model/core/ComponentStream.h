// The binary component stream: how published objects are stored in files.
//
//   stream      = "TPF0" object
//   object      = [prefix] shortstr(class name) shortstr(object name)
//                 { property } 0x00 { object } 0x00          (properties, children)
//   prefix      = byte 0xF0 | flags (1 inherited, 2 child position, 4 inline)
//                 [integer value, when flag 2]
//   property    = shortstr(name) value         names of sub-object properties are
//                                              dotted paths ("Options.ThumbSize")
//   shortstr    = byte length, bytes
//   value       = tag, data; the tags and their data (little-endian):
//      0 vaNull        end of a list
//      1 vaList        values until vaNull
//      2 vaInt8        1 byte signed       3 vaInt16  2 bytes     4 vaInt32  4 bytes
//      5 vaExtended    10-byte x87 extended float
//      6 vaString      shortstr (8-bit text, ANSI code page 1252)
//      7 vaIdent       shortstr (enumeration value, identifier)
//      8 vaFalse       9 vaTrue            (no data)
//     10 vaBinary      4-byte length, bytes
//     11 vaSet         shortstr names until an empty one
//     12 vaLString     4-byte length, bytes (ANSI)
//     13 vaNil         (no data)
//     14 vaCollection  items until vaNull; item = [integer order value] vaList
//                      { property } vaNull
//     15 vaSingle      4-byte float        16 vaCurrency  8-byte integer, value x 10000
//     17 vaDate        8-byte double: days since 30 December 1899
//     18 vaWString     4-byte count of UTF-16 units, UTF-16LE
//     19 vaInt64       8 bytes             20 vaUTF8String  4-byte length, UTF-8
//     21 vaDouble      8-byte double
//
// Writing follows the component writer: integers take the smallest tag that
// holds them, texts are vaString (up to 255 bytes) or vaLString in code page
// 1252 when every character has a place there, else vaWString (UTF-16), so
// that readers of the 8-bit form load them; floats are vaExtended, date-times vaDate,
// Booleans vaFalse/vaTrue, enumerations vaIdent. Values equal to their default
// are left out (empty texts, zero floats and 64-bit integers, ordinals equal to
// a declared default, empty sets).
//
// Reading checks every length against the bytes left before it allocates,
// limits nesting, and raises EReadError naming what is wrong and where.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/MetaClass.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vev {

enum TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21
};
constexpr uint8_t kLastValueType = vaDouble;

// The four signature bytes of a component stream.
inline constexpr char kFilerSignature[4] = {'T', 'P', 'F', '0'};

// Deepest nesting of objects and lists a stream may have.
constexpr int kMaxStreamDepth = 200;

// Name of a value tag for messages ("vaInt8").
std::string ValueTypeName(uint8_t Tag);

// 10-byte x87 extended float <-> double (portable, rounding to nearest).
double ExtendedToDouble(const uint8_t Bytes[10]);
void DoubleToExtended(double Value, uint8_t Bytes[10]);

// Text conversion at the file's edge: ANSI (code page 1252) and UTF-16LE to UTF-8.
std::string AnsiToUtf8(std::string_view Ansi);
std::string Utf16ToUtf8(const uint8_t* Data, size_t Units);
bool IsAscii(std::string_view Text);
// Decodes the UTF-8 sequence at Text[I] and moves I past it; -1 for a bad sequence.
int32_t DecodeUtf8(std::string_view Text, size_t& I);
// UTF-8 to code page 1252; false when a character has no place there.
bool Utf8ToAnsi(std::string_view Text, std::string& Ansi);
void AppendUtf8(std::string& Out, uint32_t CodePoint);

// Writes values in the binary form into a memory buffer.
class TValueWriter {
 public:
  void WriteSignature() { WriteBytes(kFilerSignature, 4); }
  void WriteValue(TValueType Tag) { FData.push_back(Tag); }
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // A length byte and at most 255 bytes; longer texts raise EWriteError.
  void WriteStr(std::string_view Text);
  void WriteInteger(int64_t Value);
  void WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }
  void WriteString(std::string_view Text);
  // "False", "True", "nil" and "Null" become their own tags.
  void WriteIdent(std::string_view Ident);
  void WriteFloat(double Value);
  void WriteSingle(float Value);
  void WriteDate(double Value);
  void WriteCurrency(double Value);
  void WriteDouble(double Value);
  void WriteBinary(const void* Data, size_t Count);
  void WriteSetNames(const std::vector<std::string>& Names);

  void WriteBytes(const void* Data, size_t Count);
  std::vector<uint8_t>& Data() { return FData; }

 private:
  template <class T>
  void WriteRaw(T Value) {
    WriteBytes(&Value, sizeof(T));
  }
  std::vector<uint8_t> FData;
};

// Reads values of the binary form from a buffer it does not own.
class TValueReader {
 public:
  explicit TValueReader(std::span<const uint8_t> Data) : FData(Data) {}

  size_t Position() const { return FPos; }
  size_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }

  void ReadSignature();
  // The next tag without consuming it; raises at the end of the data.
  TValueType NextValue() const;
  TValueType ReadValue();
  // True at an end marker; property names are not tags, so only the zero byte is checked.
  bool EndOfList() const;
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  void CheckValue(TValueType Expected);
  std::string ReadStr();     // length byte and bytes
  int64_t ReadInteger();     // any integer tag
  bool ReadBoolean();        // vaFalse, vaTrue, or the identifiers False/True
  double ReadFloat();        // any number tag
  std::string ReadString();  // any text tag, as UTF-8
  std::string ReadIdent();   // vaIdent, vaFalse, vaTrue, vaNil, vaNull
  std::vector<uint8_t> ReadBinary();
  std::vector<std::string> ReadSetNames();
  // Skips one whole value of any kind.
  void SkipValue(int Depth = 0);

  // Raises EReadError "Invalid stream format: <What> at offset <pos>".
  [[noreturn]] void Error(const std::string& What) const;
  [[noreturn]] void Error(const std::string& What, size_t Offset) const;

  const uint8_t* Take(size_t Count);  // bounds-checked
  uint8_t ReadByte() { return *Take(1); }
  int PeekByte() const { return AtEnd() ? -1 : FData[FPos]; }

 private:
  template <class T>
  T ReadRaw();
  uint32_t ReadLength(const char* What, size_t UnitSize);
  std::span<const uint8_t> FData;
  size_t FPos = 0;
};

// The whole stored form of Root: signature, header, properties, end markers.
std::vector<uint8_t> WriteObjectToBinary(const TPublishedObject& Root, const std::string& Name);
// Reads a stored form into Root, whose class name must be the stream's;
// returns the object name the stream gives. Raises EReadError on bad data;
// Root may then be partly changed (callers read into a fresh object).
std::string ReadObjectFromBinary(std::span<const uint8_t> Data, TPublishedObject& Root);

// Property writing and reading for one object, also used by defined properties.
void WriteProperties(TValueWriter& W, const TPublishedObject& Object, const std::string& Path,
                     int Depth);
void ReadProperty(TValueReader& R, TPublishedObject& Object, int Depth);

}  // namespace vev
