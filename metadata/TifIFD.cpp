/*
 * Implements the tag and directory objects: a data object holding raw value bytes, tags that add a
 * number, data format and component count, lists of tags, and directories that pair a tag list
 * with thumbnail bytes. Stored values are read by IntValue and GetTagValue, and written by
 * AssignValue, through Get16/Get32 and Put16/Put32 with the same false order flag, so a value
 * written as text reads back unchanged. ConvertTifTagOrder reverses element bytes to move data
 * between byte orders and leaves byte-stream tags alone. Each class registers its properties and
 * binary streams with the metadata system; the streams are filled by ReadTifBytes, which takes the
 * rest of the stream. AssignObject runs the base copy first and then copies the class's own
 * fields.
 */
#include "metadata/TifIFD.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "metadata/ByteReader.h"
#include "metadata/TiffDirectory.h"
#include "platform/Exception.h"

namespace vev {

namespace {

bool ValidFormat(int F) {
  return F >= 1 && F <= 12;
}

const uint8_t* Bytes(const std::string& S) {
  return reinterpret_cast<const uint8_t*>(S.data());
}

constexpr uint16_t kUserCommentTag = 0x9286;

// One element at a time (rationals as two 4-byte halves).
void SwapElements(std::string& Data, TTifTagDataFormat Format) {
  // A format outside 1..12 has no known element size, so its bytes are left as they are.
  if (!ValidFormat(Format)) return;
  int Element = TiffTypeSize(Format);
  // A rational is two 32-bit numbers, so each half is reversed on its own; reversing all 8 bytes
  // would also swap the numerator and the denominator.
  if (Format == tdfUnsignedRational || Format == tdfSignedRational) Element = 4;
  if (Element <= 1) return;
  // A trailing piece shorter than one element is left unswapped.
  for (size_t I = 0; I + static_cast<size_t>(Element) <= Data.size(); I += Element)
    std::reverse(Data.begin() + static_cast<std::ptrdiff_t>(I),
                 Data.begin() + static_cast<std::ptrdiff_t>(I) + Element);
}

}  // namespace

// Swapping is its own inverse, so the same call converts in either direction.
void ConvertTifTagOrder(uint16_t Tag, TTifTagDataFormat Format, std::string& Data) {
  // The maker note and the IPTC block are byte streams whatever type they are
  // declared with (the IPTC block often as longs): they are never converted.
  if (Tag == kUserCommentTag && Data.compare(0, 8, std::string("UNICODE\0", 8)) == 0) {
    // A UNICODE comment's text is 16-bit units in the block's byte order.
    for (size_t I = 8; I + 1 < Data.size(); I += 2) std::swap(Data[I], Data[I + 1]);
    // The 8-byte "UNICODE\0" header stays as it is; an odd last byte has no partner and is
    // skipped.
    return;
  }
  // ASCII and undefined data are single bytes and have no order to change.
  if (Tag == ttMakerNote || Tag == ttIptcNaa || Format == tdfAsciiString || Format == tdfUndefined)
    return;
  SwapElements(Data, Format);
}

void WriteTifBytes(TStream& S, const std::string& Bytes) {
  if (!Bytes.empty()) S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

std::string ReadTifBytes(TStream& S) {
  // Takes everything left in the stream; a negative Remaining gives an empty string and no read.
  std::string Bytes(static_cast<size_t>(std::max<int64_t>(S.Remaining(), 0)), '\0');
  if (!Bytes.empty()) S.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

int TifDataFormatSize(TTifTagDataFormat Format) {
  return TiffTypeSize(Format);
}

// --- TTifDataObject ---

const TMetaClass& TTifDataObject::StaticClass() {
  using T = TTifDataObject;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TTifDataObject")
          .Binary("DataStream", &T::WriteDataStream, &T::ReadDataStream);
  return Class;
}

void TTifDataObject::WriteDataStream(TStream& S) const {
  WriteTifBytes(S, FData);
}

void TTifDataObject::ReadDataStream(TStream& S) {
  FData = ReadTifBytes(S);
}

void TTifDataObject::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
  // The D != this check skips copying a string onto itself.
  if (const auto* D = dynamic_cast<const TTifDataObject*>(Source); D && D != this) FData = D->FData;
}

// --- TTifTag ---

const TMetaClass& TTifTag::StaticClass() {
  using T = TTifTag;
  static const TMetaClass Class =
      TClassDecl<T, TTifDataObject>("TTifTag")
          .Prop("TagNumber", &T::TagNumber, &T::SetTagNumber)
          .Prop("DataFormat", &T::DataFormat, &T::SetDataFormat,
                {"tdfUnknown", "tdfUnsignedByte", "tdfAsciiString", "tdfUnsignedShort",
                 "tdfUnsignedLong", "tdfUnsignedRational", "tdfSignedByte", "tdfUndefined",
                 "tdfSignedShort", "tdfSignedLong", "tdfSignedRational", "tdfSingleFloat",
                 "tdfDoubleFloat"})
          .Prop("Components", &T::Components, &T::SetComponents);
  return Class;
}

void TTifTag::AssignObject(const TPersistent* Source) {
  TTifDataObject::AssignObject(Source);
  if (const auto* T = dynamic_cast<const TTifTag*>(Source); T && T != this) {
    FTagNumber = T->FTagNumber;
    FDataFormat = T->FDataFormat;
    FComponents = T->FComponents;
    // Unlike TTifIFD::CopyFrom, this also carries the data offset.
    FDataOffset = T->FDataOffset;
  }
}

namespace {

// A float of a file toward zero, held inside the 64-bit range (NaN gives 0).
int64_t TruncClamped(double D) {
  // NaN is the only value that is not equal to itself.
  if (!(D == D)) return 0;
  // 9.2e18 lies just under the int64 maximum (about 9.22e18), so any value past it clamps before
  // the cast, which would be undefined.
  if (D >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (D <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(D);
}

}  // namespace

int64_t TTifTag::IntValue(uint32_t Index) const {
  if (!ValidFormat(FDataFormat)) return 0;
  const size_t Size = static_cast<size_t>(TiffTypeSize(FDataFormat));
  // Index 2 of a short is read at byte 4; a position past the data, or a format of size 0, gives
  // 0.
  const size_t Pos = Index * Size;
  if (Size == 0 || Pos + Size > FData.size()) return 0;
  const uint8_t* P = Bytes(FData) + Pos;
  switch (FDataFormat) {
    case tdfSignedByte:
      return static_cast<int8_t>(P[0]);
    case tdfSignedShort:
      return static_cast<int16_t>(Get16(P, false));
    case tdfUnsignedShort:
      return Get16(P, false);
    case tdfSignedLong:
    // Rationals give only their numerator, the first 4 bytes of the element.
    case tdfSignedRational:
      return static_cast<int32_t>(Get32(P, false));
    case tdfUnsignedLong:
    case tdfUnsignedRational:
      return Get32(P, false);
    case tdfSingleFloat: {
      float F;
      std::memcpy(&F, P, 4);
      return TruncClamped(F);
    }
    case tdfDoubleFloat: {
      double D;
      std::memcpy(&D, P, 8);
      return TruncClamped(D);
    }
    default:
      // Unsigned bytes, ASCII and undefined data, all of size 1, give the raw byte.
      return P[0];
  }
}

std::string TTifTag::GetTagValue() const {
  // Strip tags give a fixed label rather than their list of offsets or counts.
  if (FTagNumber == ttStripOffsets) return "Strip offsets";
  if (FTagNumber == ttStripByteCounts) return "Strip Byte Counts";
  switch (FDataFormat) {
    case tdfUnsignedByte:
    case tdfUndefined:
      return FData;
    case tdfAsciiString: {
      std::string S = FData;
      while (!S.empty() && S.back() == '\0') S.pop_back();
      return S;
    }
    case tdfUnknown:
      return {};
    default:
      break;
  }
  if (!ValidFormat(FDataFormat)) return {};
  const size_t Size = static_cast<size_t>(TiffTypeSize(FDataFormat));
  // Bytes past the last whole element are ignored.
  const size_t N = FData.size() / Size;
  std::string Out;
  const bool Rational = FDataFormat == tdfUnsignedRational || FDataFormat == tdfSignedRational;
  const bool Signed = FDataFormat == tdfSignedRational;
  for (size_t I = 0; I < N; ++I) {
    if (I) Out += ',';
    if (Rational) {
      const uint8_t* P = Bytes(FData) + I * 8;
      const int64_t Num = Signed ? int64_t{static_cast<int32_t>(Get32(P, false))} : Get32(P, false);
      const int64_t Den =
          Signed ? int64_t{static_cast<int32_t>(Get32(P + 4, false))} : Get32(P + 4, false);
      // A single rational always prints as "Num/Den", for example "72/1". Only in a list is a zero
      // denominator printed as "0" and an exact division reduced, so 72/1 and 300/100 give "72,3".
      if (N > 1 && Den == 0)
        Out += "0";
      else if (N > 1 && Num % Den == 0)
        Out += std::to_string(Num / Den);
      else
        Out += std::to_string(Num) + "/" + std::to_string(Den);
    } else if (FDataFormat == tdfSingleFloat || FDataFormat == tdfDoubleFloat) {
      double D;
      if (FDataFormat == tdfSingleFloat) {
        float F;
        std::memcpy(&F, FData.data() + I * 4, 4);
        D = F;
      } else {
        std::memcpy(&D, FData.data() + I * 8, 8);
      }
      Out += Format("%g", D);
    } else {
      Out += std::to_string(IntValue(static_cast<uint32_t>(I)));
    }
  }
  return Out;
}

namespace {

// A whole number of the text inside [Lo, Hi]; raises EConvertError otherwise.
int64_t ParseWhole(const std::string& Text, int64_t Lo, int64_t Hi) {
  errno = 0;
  char* End = nullptr;
  // strtoll accepts leading spaces and a sign. Trailing text, including a trailing space, fails
  // the *End check.
  const long long V = std::strtoll(Text.c_str(), &End, 10);
  if (Text.empty() || End == Text.c_str() || *End != '\0' || errno == ERANGE || V < Lo || V > Hi)
    throw EConvertError(Format("'%s' is not a valid value for this tag", Text.c_str()));
  return V;
}

}  // namespace

void TTifTag::AssignValue(const std::string& Value) {
  // The new bytes are built in a local string and stored only at the end, so a value that fails to
  // parse leaves the tag as it was.
  std::string Data;
  uint32_t Count = 1;
  switch (FDataFormat) {
    case tdfAsciiString:
      Data = Value;
      // One NUL terminator is ensured and counted: "Canon" becomes 6 bytes with a count of 6.
      if (Data.empty() || Data.back() != '\0') Data += '\0';
      Count = static_cast<uint32_t>(Data.size());
      break;
    case tdfUndefined:
      Data = Value;
      Count = static_cast<uint32_t>(Data.size());
      break;
    case tdfUnsignedByte:
    case tdfSignedByte: {
      const bool S = FDataFormat == tdfSignedByte;
      // Only one value is taken, so Count stays 1 and any multi-value data is replaced.
      Data += static_cast<char>(ParseWhole(Value, S ? -128 : 0, S ? 127 : 255));
      break;
    }
    case tdfUnsignedShort:
    case tdfSignedShort: {
      const bool S = FDataFormat == tdfSignedShort;
      Put16(Data, static_cast<uint16_t>(ParseWhole(Value, S ? -32768 : 0, S ? 32767 : 65535)),
            false);
      break;
    }
    case tdfUnsignedLong:
    case tdfSignedLong: {
      const bool S = FDataFormat == tdfSignedLong;
      Put32(Data,
            static_cast<uint32_t>(ParseWhole(
                Value, S ? std::numeric_limits<int32_t>::min() : 0,
                S ? std::numeric_limits<int32_t>::max() : std::numeric_limits<uint32_t>::max())),
            false);
      break;
    }
    case tdfUnsignedRational:
    case tdfSignedRational: {
      const bool S = FDataFormat == tdfSignedRational;
      const int64_t Lo = S ? std::numeric_limits<int32_t>::min() : 0;
      const int64_t Hi =
          S ? std::numeric_limits<int32_t>::max() : std::numeric_limits<uint32_t>::max();
      const size_t Slash = Value.find('/');
      // "1/250" gives 1 and 250, and "5" gives 5 and a denominator of 1. A zero denominator is not
      // rejected. Signed values are stored in two's complement by the uint32_t cast.
      const int64_t Num = ParseWhole(Value.substr(0, Slash), Lo, Hi);
      const int64_t Den =
          Slash == std::string::npos ? 1 : ParseWhole(Value.substr(Slash + 1), Lo, Hi);
      Put32(Data, static_cast<uint32_t>(Num), false);
      Put32(Data, static_cast<uint32_t>(Den), false);
      break;
    }
    default:
      // Floats and tdfUnknown have no text form here and raise EConvertError.
      throw EConvertError(Format("Tag %d cannot take a text value", FTagNumber));
  }
  FData = std::move(Data);
  FComponents = Count;
}

// --- TTifTags ---

const TMetaClass& TTifTags::StaticClass() {
  static const TMetaClass Class = TClassDecl<TTifTags, TXOMClass>("TTifTags");
  return Class;
}

TTifTags::TTifTags(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TTifTag::StaticClass(), Owner, 0, Name) {}

TTifTag* TTifTags::FindTag(uint16_t Number) const {
  // Returns the first of any duplicates.
  for (int I = 0; I < Count(); ++I)
    if (Tag(I)->TagNumber() == Number) return Tag(I);
  return nullptr;
}

TTifTag* TTifTags::AddTag(uint16_t Number, TTifTagDataFormat Format, uint32_t Components,
                          std::string Data) {
  auto* T = static_cast<TTifTag*>(AddObject());
  T->SetTagNumber(Number);
  T->SetDataFormat(Format);
  T->SetComponents(Components);
  T->SetData(std::move(Data));
  return T;
}

bool TTifTags::DeleteTag(uint16_t Number) {
  bool Found = false;
  for (int I = Count() - 1; I >= 0; --I)
    if (Tag(I)->TagNumber() == Number) {
      Delete(I);
      Found = true;
    }
  return Found;
}

// --- TTifIFD ---

const TMetaClass& TTifIFD::StaticClass() {
  using T = TTifIFD;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TTifIFD")
          .Prop("Tags", &T::Tags)
          .Binary("ThumbDataStream", &T::WriteThumbDataStream, &T::ReadThumbDataStream);
  return Class;
}

// The tag list is created with this directory as its owner and lives as long as the directory.
TTifIFD::TTifIFD() : FTags(std::make_unique<TTifTags>(this, "Tags")) {}
TTifIFD::~TTifIFD() = default;

void TTifIFD::WriteThumbDataStream(TStream& S) const {
  WriteTifBytes(S, FThumbnail);
}

void TTifIFD::ReadThumbDataStream(TStream& S) {
  FThumbnail = ReadTifBytes(S);
}

void TTifIFD::ClearIFD() {
  FTags->Clear();
  FThumbnail.clear();
}

void TTifIFD::CopyFrom(const TTifIFD& Source) {
  // Without this check, ClearIFD would empty the source before it is copied.
  if (&Source == this) return;
  ClearIFD();
  for (int I = 0; I < Source.Tags()->Count(); ++I) {
    const TTifTag* T = Source.Tags()->Tag(I);
    // Fresh tags are added with number, format, components and data; data offsets are not carried
    // over.
    FTags->AddTag(static_cast<uint16_t>(T->TagNumber()), T->DataFormat(), T->Components(),
                  T->Data());
  }
  FThumbnail = Source.FThumbnail;
}

void TTifIFD::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
  // When the source is not a directory, only the base fields are assigned.
  if (const auto* S = dynamic_cast<const TTifIFD*>(Source)) CopyFrom(*S);
}

const TMetaClass& TTifIFDs::StaticClass() {
  static const TMetaClass Class = TClassDecl<TTifIFDs, TXOMClass>("TTifIFDs");
  return Class;
}

TTifIFDs::TTifIFDs(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TTifIFD::StaticClass(), Owner, 0, Name) {}

}  // namespace vev
