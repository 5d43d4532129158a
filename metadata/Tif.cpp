#include "metadata/Tif.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <vector>

#include "formats/FormatErrors.h"
#include "metadata/ByteReader.h"
#include "metadata/JpegSegments.h"
#include "metadata/TiffDirectory.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

constexpr int32_t kAPP1 = 0xFFE1;
constexpr int32_t kAPP13 = 0xFFED;
constexpr int32_t kIptcResource = 1028;
constexpr size_t kMaxSegmentBody = 65533;
const char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
const char kPhotoshopSignature[14] = "Photoshop 3.0";  // with its closing zero: 14 bytes

bool ValidFormat(int F) {
  return F >= 1 && F <= 12;
}

std::string Intel32(uint32_t V) {
  std::string S;
  Put32(S, V, false);
  return S;
}
const uint8_t* Bytes(const std::string& S) {
  return reinterpret_cast<const uint8_t*>(S.data());
}

// Converts a value between the two byte orders in place, one element at a
// time (rationals as two 4-byte halves); single bytes and text stay as they are.
void SwapElements(std::string& Data, TTifTagDataFormat Format) {
  if (!ValidFormat(Format)) return;
  int Element = TiffTypeSize(Format);
  if (Format == tdfUnsignedRational || Format == tdfSignedRational) Element = 4;
  if (Element <= 1) return;
  for (size_t I = 0; I + static_cast<size_t>(Element) <= Data.size(); I += Element)
    std::reverse(Data.begin() + static_cast<std::ptrdiff_t>(I),
                 Data.begin() + static_cast<std::ptrdiff_t>(I) + Element);
}

// The maker note and the IPTC block are byte streams whatever type they are
// declared with (the IPTC block often as longs): they are never converted.
// The binary values of the object stream: the bytes as they are.
void WriteBytes(TStream& S, const std::string& Bytes) {
  if (!Bytes.empty()) S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}
std::string ReadRest(TStream& S) {
  std::string Bytes(static_cast<size_t>(std::max<int64_t>(S.Remaining(), 0)), '\0');
  if (!Bytes.empty()) S.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

bool Converted(uint16_t Tag, TTifTagDataFormat Format) {
  return Tag != ttMakerNote && Tag != ttIptcNaa && Format != tdfAsciiString &&
         Format != tdfUndefined;
}

// Reads Count bytes at Pos when they lie inside the stream; false otherwise.
bool ReadAt(TStream& S, int64_t Pos, uint64_t Count, std::string& Out) {
  return Pos >= 0 && TByteReader(S).Read(static_cast<uint64_t>(Pos), Count, Out);
}

std::string LowerExt(const std::string& Ext) {
  std::string E = Ext;
  for (char& C : E) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  if (!E.empty() && E[0] != '.') E.insert(E.begin(), '.');
  return E;
}

// Reads the directories of one TIFF block through the directory walker: the
// tags it keeps and the budget of value bytes left against hostile files.
class TTiffReader {
 public:
  // Directories opened by one reader at most: the main chain, and the EXIF,
  // GPS and interoperability directories each main directory may point at.
  static constexpr int MaxDirectories = 4 * TTif::MaxIFDs;

  TTiffReader(TStream& S, int64_t Base, bool Motorola, uint64_t Budget)
      : FReader(S, Motorola),
        FWalker(FReader, static_cast<uint64_t>(Base), MaxDirectories),
        FBytesLeft(Budget) {}

  bool Visited(uint32_t Offset) const { return FReader.Visited(FWalker.Base() + Offset); }

  // Reads the directory at Base + Offset into IFD; returns the next-directory
  // link (0 when there is none or the directory could not be read).
  // Readable tells whether a directory was found there at all.
  uint32_t ReadIFD(uint32_t Offset, TTifIFD& IFD, bool* Readable = nullptr) {
    if (Readable) *Readable = false;
    TTiffDirectory Dir;
    if (FWalker.Open(FWalker.Base() + Offset, Dir) != TTiffOpening::toOpened) return 0;
    if (Readable) *Readable = true;
    if (Dir.Count > TTif::MaxEntriesPerIFD) return 0;
    for (uint16_t I = 0; I < Dir.Inside; ++I) ReadEntry(FWalker.Entry(Dir, I), IFD);
    const uint32_t Next = FWalker.NextLink(Dir).value_or(0);
    ReadThumbnail(IFD);
    return Next;
  }

 private:
  // A tag of a known type whose value lies inside (and within the budget);
  // any other entry is skipped.
  void ReadEntry(const TTiffEntry& E, TTifIFD& IFD) {
    if (FTotalTags >= TTif::MaxTotalTags || !ValidFormat(E.Type)) return;
    const bool Outside = E.ValueSize > 4;
    std::string Data;
    if (Outside && E.ValueSize > FBytesLeft) return;
    if (!FWalker.ReadValue(E, Data)) return;
    if (Outside) FBytesLeft -= E.ValueSize;
    const auto Format = static_cast<TTifTagDataFormat>(E.Type);
    if (FReader.Motorola() && Converted(E.Tag, Format)) SwapElements(Data, Format);
    IFD.Tags()->AddTag(E.Tag, Format, E.Count, std::move(Data));
    ++FTotalTags;
  }

  void ReadThumbnail(TTifIFD& IFD) {
    const TTifTag* Offset = IFD.FindTag(ttJpegInterchangeFormat);
    const TTifTag* Length = IFD.FindTag(ttJpegInterchangeFormatLength);
    if (!Offset || !Length) return;
    const int64_t Off = Offset->IntValue();
    const int64_t Len = Length->IntValue();
    if (Off <= 0 || Len <= 0 || static_cast<uint64_t>(Len) > FBytesLeft) return;
    std::string Thumb;
    if (!FReader.Read(FWalker.Base() + static_cast<uint64_t>(Off), static_cast<uint64_t>(Len),
                      Thumb))
      return;
    const bool Known =
        Thumb.size() >= 2 && ((Bytes(Thumb)[0] == 0xFF && Bytes(Thumb)[1] == 0xD8) ||
                              Thumb.compare(0, 2, "II") == 0 || Thumb.compare(0, 2, "MM") == 0);
    if (!Known) return;
    FBytesLeft -= static_cast<uint64_t>(Len);
    IFD.SetThumbnail(std::move(Thumb));
  }

  TByteReader FReader;
  TTiffDirectoryWalker FWalker;
  uint64_t FBytesLeft;
  int FTotalTags = 0;
};

// --- IPTC datasets ---

struct TDataset {
  uint8_t Record = 0, Number = 0;
  std::string Raw;   // the whole dataset as it was stored
  std::string Data;  // its value
};

// Walks the datasets (1C record number length data). Bytes between datasets
// that do not start one are passed over. Lengths beyond the data are cut.
std::vector<TDataset> ParseDatasets(const std::string& D, bool BigEndian) {
  std::vector<TDataset> Out;
  size_t I = 0;
  while (I + 5 <= D.size()) {
    if (static_cast<uint8_t>(D[I]) != 0x1C) {
      ++I;
      continue;
    }
    const uint8_t* P = Bytes(D) + I;
    size_t Head = 5;
    uint64_t Len = Get16(P + 3, BigEndian);
    if (Len & 0x8000) {  // extended dataset: the next (Len & 0x7FFF) bytes hold the length
      const size_t N = Len & 0x7FFF;
      if (N == 0 || N > 4 || I + 5 + N > D.size()) break;
      Len = 0;
      for (size_t K = 0; K < N; ++K) Len = Len << 8 | P[5 + K];
      Head += N;
    }
    const size_t Start = I + Head;
    const size_t Avail = D.size() - Start;
    if (Len > Avail) Len = Avail;
    TDataset Set;
    Set.Record = P[1];
    Set.Number = P[2];
    Set.Data = D.substr(Start, static_cast<size_t>(Len));
    Set.Raw = D.substr(I, Head + static_cast<size_t>(Len));
    Out.push_back(std::move(Set));
    I = Start + static_cast<size_t>(Len);
  }
  return Out;
}

bool IsEditableDataset(const TDataset& D) {
  return D.Record == 2 && D.Number >= 1;
}

std::string DatasetBytes(uint8_t Number, const std::string& Data) {
  std::string Out("\x1C\x02", 2);
  Out += static_cast<char>(Number);
  if (Data.size() <= 0x7FFF) {
    Put16(Out, static_cast<uint16_t>(Data.size()), true);
  } else {  // extended length: four length bytes follow
    Put16(Out, 0x8004, true);
    Put32(Out, static_cast<uint32_t>(Data.size()), true);
  }
  return Out + Data;
}

// The datasets of IFD, after the datasets of Old that the directory does not
// carry (the envelope record and the record version), so those are kept.
std::string RebuildDatasets(const std::string& Old, const TTifIFD& IFD) {
  std::string Out;
  for (const TDataset& D : ParseDatasets(Old, true))
    if (!IsEditableDataset(D)) Out += D.Raw;
  return Out + IFDToIptcDatasets(IFD);
}

// --- Writing ---

// Writes directories at the end of a stream; positions are counted from Base.
class TTiffWriter {
 public:
  TTiffWriter(TStream& S, int64_t Base, bool Motorola, bool ForJpeg)
      : FS(S), FBase(Base), FMotorola(Motorola), FForJpeg(ForJpeg) {}

  // Writes the values, the thumbnail and then the directory itself; returns
  // the directory's position and the position of its next-directory link.
  uint32_t WriteIFD(TTifIFD& IFD, const std::set<uint16_t>& Skip, int64_t& LinkPos) {
    struct TEntry {
      uint16_t Tag;
      uint16_t Type;
      uint32_t Count;
      std::string Value;  // in the stream's order, padded to 4 when inline
      TTifTag* Source;
    };
    std::vector<TEntry> Entries;
    const std::string& Thumb = IFD.Thumbnail();
    const bool WithThumb = Thumb.size() >= 12 && !(FForJpeg && Thumb.size() > 65535);
    for (int I = 0; I < IFD.Tags()->Count(); ++I) {
      TTifTag* T = IFD.Tags()->Tag(I);
      const auto Number = static_cast<uint16_t>(T->TagNumber());
      if (Skip.count(Number) || !ValidFormat(T->DataFormat())) continue;
      if (Number == ttJpegInterchangeFormat || Number == ttJpegInterchangeFormatLength) continue;
      if (FForJpeg && Number == ttMakerNote && T->Data().size() > 65535) continue;
      const int Size = TiffTypeSize(T->DataFormat());
      std::string Value = T->Data();
      const uint32_t Count = static_cast<uint32_t>((Value.size() + Size - 1) / Size);
      Value.resize(static_cast<size_t>(Count) * Size, '\0');
      if (FMotorola && Converted(Number, T->DataFormat())) SwapElements(Value, T->DataFormat());
      Entries.push_back({Number, T->DataFormat(), Count, std::move(Value), T});
    }
    for (TEntry& E : Entries) {
      if (E.Value.size() <= 4) {
        E.Value.resize(4, '\0');
        E.Source->SetDataOffset(-1);
        continue;
      }
      const uint32_t Pos = Append(E.Value);
      E.Source->SetDataOffset(Pos);
      E.Value.clear();
      Put32(E.Value, Pos, FMotorola);
    }
    if (WithThumb) {
      const uint32_t Pos = Append(Thumb);
      std::string V1, V2;
      Put32(V1, Pos, FMotorola);
      Put32(V2, static_cast<uint32_t>(Thumb.size()), FMotorola);
      Entries.push_back({ttJpegInterchangeFormat, tdfUnsignedLong, 1, V1, nullptr});
      Entries.push_back({ttJpegInterchangeFormatLength, tdfUnsignedLong, 1, V2, nullptr});
    }
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const TEntry& A, const TEntry& B) { return A.Tag < B.Tag; });
    if (Entries.size() > 0xFFFF) throw Exception("Too many tags in one directory.");
    std::string Dir;
    Put16(Dir, static_cast<uint16_t>(Entries.size()), FMotorola);
    for (const TEntry& E : Entries) {
      Put16(Dir, E.Tag, FMotorola);
      Put16(Dir, E.Type, FMotorola);
      Put32(Dir, E.Count, FMotorola);
      Dir += E.Value;
    }
    Dir.append(4, '\0');
    const uint32_t Pos = Append(Dir);
    LinkPos = FBase + Pos + 2 + 12 * static_cast<int64_t>(Entries.size());
    return Pos;
  }

  void Patch32(int64_t AbsPos, uint32_t Value) {
    std::string V;
    Put32(V, Value, FMotorola);
    const int64_t End = FS.Size();
    FS.SetPosition(AbsPos);
    FS.WriteBuffer(V.data(), 4);
    FS.SetPosition(End);
  }

  // Appends bytes at an even position; returns that position counted from Base.
  uint32_t Append(const std::string& Bytes) {
    FS.Seek(0, TSeekOrigin::soEnd);
    if ((FS.Position() - FBase) % 2) FS.WriteBuffer("", 1);
    const int64_t Pos = FS.Position() - FBase;
    if (Pos < 0 || Pos + static_cast<int64_t>(Bytes.size()) > int64_t{0xFFFFFFFF})
      throw Exception("The TIFF data would exceed 4 GB.");
    if (!Bytes.empty()) FS.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    return static_cast<uint32_t>(Pos);
  }

 private:
  TStream& FS;
  int64_t FBase;
  bool FMotorola;
  bool FForJpeg;
};

struct TBlockOptions {
  bool Motorola = false;
  bool UpdateIPTC = false;
  bool ForJpeg = false;  // a block of its own in an APP1 segment
  bool Append = false;   // directories appended to a whole TIFF file (base 0, its header)
};

// The file's own write permission decides (also for a user who could override it).
// The tags readers require in the first directory of a JPEG's EXIF block,
// given to a directory this code creates there.
void AddRequiredJpegTags(TTifIFD& IFD) {
  const std::string Res = Intel32(72) + Intel32(1);
  std::string Unit, Positioning;
  Put16(Unit, 2, false);         // inches
  Put16(Positioning, 1, false);  // centred
  IFD.Tags()->AddTag(282, tdfUnsignedRational, 1, Res);
  IFD.Tags()->AddTag(283, tdfUnsignedRational, 1, Res);
  IFD.Tags()->AddTag(296, tdfUnsignedShort, 1, Unit);
  IFD.Tags()->AddTag(531, tdfUnsignedShort, 1, Positioning);
}

bool ReadOnlyFile(const std::string& FileName) {
  std::error_code Ec;
  const auto Perms = std::filesystem::status(FileName, Ec).permissions();
  return Ec || (Perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

}  // namespace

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
  WriteBytes(S, FData);
}

void TTifDataObject::ReadDataStream(TStream& S) {
  FData = ReadRest(S);
}

void TTifDataObject::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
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
    FDataOffset = T->FDataOffset;
  }
}

namespace {

// A float of a file toward zero, held inside the 64-bit range (NaN gives 0).
int64_t TruncClamped(double D) {
  if (!(D == D)) return 0;
  if (D >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (D <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(D);
}

}  // namespace

int64_t TTifTag::IntValue(uint32_t Index) const {
  if (!ValidFormat(FDataFormat)) return 0;
  const size_t Size = static_cast<size_t>(TiffTypeSize(FDataFormat));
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
      return P[0];
  }
}

std::string TTifTag::GetTagValue() const {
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
  const long long V = std::strtoll(Text.c_str(), &End, 10);
  if (Text.empty() || End == Text.c_str() || *End != '\0' || errno == ERANGE || V < Lo || V > Hi)
    throw EConvertError(Format("'%s' is not a valid value for this tag", Text.c_str()));
  return V;
}

}  // namespace

void TTifTag::AssignValue(const std::string& Value) {
  std::string Data;
  uint32_t Count = 1;
  switch (FDataFormat) {
    case tdfAsciiString:
      Data = Value;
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
      const int64_t Num = ParseWhole(Value.substr(0, Slash), Lo, Hi);
      const int64_t Den =
          Slash == std::string::npos ? 1 : ParseWhole(Value.substr(Slash + 1), Lo, Hi);
      Put32(Data, static_cast<uint32_t>(Num), false);
      Put32(Data, static_cast<uint32_t>(Den), false);
      break;
    }
    default:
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

TTifIFD::TTifIFD() : FTags(std::make_unique<TTifTags>(this, "Tags")) {}
TTifIFD::~TTifIFD() = default;

void TTifIFD::WriteThumbDataStream(TStream& S) const {
  WriteBytes(S, FThumbnail);
}

void TTifIFD::ReadThumbDataStream(TStream& S) {
  FThumbnail = ReadRest(S);
}

void TTifIFD::ClearIFD() {
  FTags->Clear();
  FThumbnail.clear();
}

void TTifIFD::CopyFrom(const TTifIFD& Source) {
  if (&Source == this) return;
  ClearIFD();
  for (int I = 0; I < Source.Tags()->Count(); ++I) {
    const TTifTag* T = Source.Tags()->Tag(I);
    FTags->AddTag(static_cast<uint16_t>(T->TagNumber()), T->DataFormat(), T->Components(),
                  T->Data());
  }
  FThumbnail = Source.FThumbnail;
}

void TTifIFD::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
  if (const auto* S = dynamic_cast<const TTifIFD*>(Source)) CopyFrom(*S);
}

const TMetaClass& TTifIFDs::StaticClass() {
  static const TMetaClass Class = TClassDecl<TTifIFDs, TXOMClass>("TTifIFDs");
  return Class;
}

TTifIFDs::TTifIFDs(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TTifIFD::StaticClass(), Owner, 0, Name) {}

// --- JPEG segments ---

const TMetaClass& TJpgMarker::StaticClass() {
  using T = TJpgMarker;
  static const TMetaClass Class =
      TClassDecl<T, TTifDataObject>("TJpgMarker").Prop("AppCode", &T::AppCode, &T::SetAppCode);
  return Class;
}

void TJpgMarker::AssignObject(const TPersistent* Source) {
  TTifDataObject::AssignObject(Source);
  if (const auto* M = dynamic_cast<const TJpgMarker*>(Source); M && M != this) {
    FAppCode = M->FAppCode;
  }
}

const TMetaClass& TJpgMarkers::StaticClass() {
  static const TMetaClass Class = TClassDecl<TJpgMarkers, TXOMClass>("TJpgMarkers");
  return Class;
}

TJpgMarkers::TJpgMarkers(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TJpgMarker::StaticClass(), Owner, 0, Name) {}

TJpgMarker* TJpgMarkers::FindMarker(int32_t AppCode) const {
  for (int I = 0; I < Count(); ++I)
    if (Marker(I)->AppCode() == AppCode) return Marker(I);
  return nullptr;
}

TJpgMarker* TJpgMarkers::FindExifMarker() const {
  for (int I = 0; I < Count(); ++I)
    if (Marker(I)->AppCode() == kAPP1 && Marker(I)->Data().compare(0, 6, kExifSignature, 6) == 0)
      return Marker(I);
  return nullptr;
}

TJpgMarker* TJpgMarkers::AddMarker(int32_t AppCode, std::string Data) {
  auto* M = static_cast<TJpgMarker*>(AddObject());
  M->SetAppCode(AppCode);
  M->SetData(std::move(Data));
  return M;
}

void TJpgMarkers::ReadFromStream(TStream& S, std::string* Scan) {
  const TByteReader R(S, true);
  TJpegSegmentWalker W(R, static_cast<uint64_t>(std::max<int64_t>(S.Position(), 0)));
  TJpegSegment Segment;
  while (W.Next(Segment) && !Segment.EndsHead() && !Segment.CutShort()) {
    std::string Body;
    R.Read(Segment.BodyPos(), Segment.BodySize, Body);
    AddMarker(0xFF00 | Segment.Marker, std::move(Body));
  }
  // A truncated segment is kept as scan data, so nothing is lost on rewriting.
  const uint64_t Stop = W.Position();
  if (Scan && Stop < R.Size()) R.Read(Stop, R.Size() - Stop, *Scan);
}

void TJpgMarkers::WriteToStream(TStream& S, const std::string& Scan) const {
  std::string Out("\xFF\xD8", 2);
  for (int I = 0; I < Count(); ++I) {
    const TJpgMarker* M = Marker(I);
    if (M->Data().size() > kMaxSegmentBody)
      throw EJpegError(Format("The JPEG segment %04X is too large to be written.",
                              static_cast<unsigned>(M->AppCode())));
    Put16(Out, static_cast<uint16_t>(M->AppCode()), true);
    Put16(Out, static_cast<uint16_t>(M->Data().size() + 2), true);
    Out += M->Data();
  }
  S.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
  if (!Scan.empty()) S.WriteBuffer(Scan.data(), static_cast<int64_t>(Scan.size()));
}

// --- Photoshop resources ---

const TMetaClass& TIPTCResource::StaticClass() {
  using T = TIPTCResource;
  static const TMetaClass Class = TClassDecl<T, TTifDataObject>("TIPTCResource")
                                      .Prop("Code", &T::Code, &T::SetCode)
                                      .Prop("ResourceName", &T::ResourceName, &T::SetResourceName);
  return Class;
}

void TIPTCResource::AssignObject(const TPersistent* Source) {
  TTifDataObject::AssignObject(Source);
  if (const auto* R = dynamic_cast<const TIPTCResource*>(Source); R && R != this) {
    FCode = R->FCode;
    FResourceName = R->FResourceName;
  }
}

const TMetaClass& TIPTCResources::StaticClass() {
  static const TMetaClass Class = TClassDecl<TIPTCResources, TXOMClass>("TIPTCResources");
  return Class;
}

TIPTCResources::TIPTCResources(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TIPTCResource::StaticClass(), Owner, 0, Name) {}

TIPTCResource* TIPTCResources::FindResource(int32_t Code) const {
  for (int I = 0; I < Count(); ++I)
    if (Resource(I)->Code() == Code) return Resource(I);
  return nullptr;
}

TIPTCResource* TIPTCResources::AddResource(int32_t Code, const std::string& Name,
                                           std::string Data) {
  auto* R = static_cast<TIPTCResource*>(AddObject());
  R->SetCode(Code);
  R->SetResourceName(Name);
  R->SetData(std::move(Data));
  return R;
}

// Each block: "8BIM", code (16), name as a length byte and its characters
// padded to an even size, data size (32), data padded to an even size; all
// numbers big-endian. Blocks written without the data padding are read too.
void TIPTCResources::ReadFromAPP13(const std::string& Body) {
  if (Body.size() < 14 || Body.compare(0, 14, kPhotoshopSignature, 14) != 0) return;
  size_t P = 14;
  const uint8_t* B = Bytes(Body);
  while (P + 4 <= Body.size() && Body.compare(P, 4, "8BIM") == 0) {
    if (P + 7 > Body.size()) break;
    const uint16_t Code = Get16(B + P + 4, true);
    const size_t NameLen = B[P + 6];
    size_t Q = P + 7 + NameLen;
    if ((1 + NameLen) % 2) ++Q;  // pad the name to an even size
    if (Q + 4 > Body.size()) break;
    const uint32_t Size = Get32(B + Q, true);
    Q += 4;
    if (Size > Body.size() - Q) break;
    AddResource(Code, Body.substr(P + 7, NameLen), Body.substr(Q, Size));
    Q += Size;
    if (Size % 2 && Q < Body.size() && Body[Q] != '8') ++Q;
    P = Q;
  }
}

std::string TIPTCResources::WriteAPP13() const {
  std::string Out(kPhotoshopSignature, 14);
  for (int I = 0; I < Count(); ++I) {
    const TIPTCResource* R = Resource(I);
    Out += "8BIM";
    Put16(Out, static_cast<uint16_t>(R->Code()), true);
    const std::string Name = R->ResourceName().substr(0, 255);
    Out += static_cast<char>(Name.size());
    Out += Name;
    if ((1 + Name.size()) % 2) Out += '\0';
    Put32(Out, static_cast<uint32_t>(R->Data().size()), true);
    Out += R->Data();
    if (R->Data().size() % 2) Out += '\0';
  }
  return Out;
}

void IptcDatasetsToIFD(const std::string& Data, TTifIFD& IFD, bool BigEndian) {
  for (const TDataset& D : ParseDatasets(Data, BigEndian)) {
    if (!IsEditableDataset(D) || D.Data.empty()) continue;
    IFD.Tags()->AddTag(D.Number, tdfAsciiString, static_cast<uint32_t>(D.Data.size()), D.Data);
  }
}

std::string IFDToIptcDatasets(const TTifIFD& IFD) {
  std::string Out;
  for (int I = 0; I < IFD.Tags()->Count(); ++I) {
    const TTifTag* T = IFD.Tags()->Tag(I);
    if (T->DataFormat() != tdfAsciiString || T->TagNumber() < 1 || T->TagNumber() > 255) continue;
    Out += DatasetBytes(static_cast<uint8_t>(T->TagNumber()), T->Data());
  }
  return Out;
}

// --- TTif ---

const TMetaClass& TTif::StaticClass() {
  using T = TTif;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TTif")
                                      .Prop("FileName", &T::FileName, &T::SetFileName)
                                      .Prop("ByteOrder", &T::ByteOrder, &T::SetByteOrder,
                                            {"tboUnknown", "tboIntel", "tboMotorola"})
                                      .Prop("IFDs", &T::IFDs)
                                      .Prop("ExifIFD", &T::ExifIFD)
                                      .Prop("ExifInterIFD", &T::ExifInterIFD)
                                      .Prop("ExifMarkerNotesIFD", &T::ExifMarkerNotesIFD)
                                      .Prop("IPTCIFD", &T::IPTCIFD)
                                      .Prop("GPSIFD", &T::GPSIFD)
                                      .Prop("IPTCResources", &T::IPTCResources);
  return Class;
}

TTif::TTif()
    : FIFDs(std::make_unique<TTifIFDs>(this, "IFDs")),
      FExifIFD(std::make_unique<TTifIFD>()),
      FExifInterIFD(std::make_unique<TTifIFD>()),
      FExifMarkerNotesIFD(std::make_unique<TTifIFD>()),
      FIPTCIFD(std::make_unique<TTifIFD>()),
      FGPSIFD(std::make_unique<TTifIFD>()),
      FIPTCResources(std::make_unique<TIPTCResources>(this, "IPTCResources")) {
  FExifIFD->SetName("Exif IFD");
  FExifInterIFD->SetName("Exif Interoperability IFD");
  FExifMarkerNotesIFD->SetName("Exif Marker Notes IFD");
  FIPTCIFD->SetName("Iptc IFD");
  FGPSIFD->SetName("GPS IFD");
}

TTif::~TTif() = default;

void TTif::ClearAll() {
  FIFDs->Clear();
  for (TTifIFD* D : {FExifIFD.get(), FExifInterIFD.get(), FExifMarkerNotesIFD.get(), FIPTCIFD.get(),
                     FGPSIFD.get()})
    D->ClearIFD();
  FIPTCResources->Clear();
}

TTifTag* TTif::FindMainTag(uint16_t Number) const {
  for (int I = 0; I < FIFDs->Count(); ++I)
    if (TTifTag* T = FIFDs->IFD(I)->FindTag(Number)) return T;
  return nullptr;
}

TTifTag* TTif::FindTag(uint16_t Number) const {
  if (TTifTag* T = FindMainTag(Number)) return T;
  for (const TTifIFD* D : {FExifIFD.get(), FExifInterIFD.get(), FExifMarkerNotesIFD.get(),
                           FIPTCIFD.get(), FGPSIFD.get()})
    if (TTifTag* T = D->FindTag(Number)) return T;
  return nullptr;
}

std::string TTif::CameraMake() const {
  const TTifTag* T = FindTag(ttMake);
  return T ? T->GetTagValue() : std::string();
}

bool TTif::HasExif() const {
  return FindTag(ttExifOffset) != nullptr;
}

bool TTif::HasIptc() const {
  return FindTag(ttIptcNaa) != nullptr || FIPTCIFD->Tags()->Count() > 0;
}

std::string TTif::GetThumbnail() const {
  if (!FExifIFD->Thumbnail().empty()) return FExifIFD->Thumbnail();
  for (int I = 0; I < FIFDs->Count(); ++I)
    if (!FIFDs->IFD(I)->Thumbnail().empty()) return FIFDs->IFD(I)->Thumbnail();
  return {};
}

bool TTif::HasThumbnail() const {
  return !GetThumbnail().empty();
}

void TTif::LoadFromFile(bool Quiet) {
  std::error_code Ec;
  if (FFileName.empty() || !std::filesystem::is_regular_file(FFileName, Ec)) return;
  try {
    TFileStream S(FFileName, TFileStream::fmOpenRead);
    LoadFromStream(S, std::filesystem::path(FFileName).extension().string());
  } catch (const std::exception&) {
    if (!Quiet) throw;
  }
}

void TTif::LoadFromStream(TStream& S, const std::string& Ext) {
  ClearAll();
  const std::string E = LowerExt(Ext);
  if (E == ".crw") return;
  const int64_t Start = S.Position();
  if (S.Size() - Start < 8) throw Exception("Invalid TIF file.");
  if (E == ".x3f") return;
  std::string Head;
  ReadAt(S, Start, 2, Head);
  const uint8_t* H = Bytes(Head);
  int64_t Jpeg = -1;
  if (H[0] == 0xFF && H[1] == 0xD8) {
    Jpeg = Start;
  } else if (Head == "FU") {
    // A Fuji RAW file: its metadata sits in the JPEG preview inside.
    std::string Chunk;
    const int64_t Size = S.Size();
    for (int64_t P = Start; P < Size - 1 && Jpeg < 0;) {
      const uint64_t N = static_cast<uint64_t>(std::min<int64_t>(Size - P, 1 << 16));
      if (!ReadAt(S, P, N, Chunk)) break;
      for (size_t I = 0; I + 1 < Chunk.size(); ++I)
        if (Bytes(Chunk)[I] == 0xFF && Bytes(Chunk)[I + 1] == 0xD8) {
          Jpeg = P + static_cast<int64_t>(I);
          break;
        }
      P += static_cast<int64_t>(Chunk.size()) - 1;
    }
    if (Jpeg < 0) return;
  }
  if (Jpeg >= 0) {
    std::string Soi;
    if (!ReadAt(S, Jpeg, 2, Soi) || Soi != "\xFF\xD8") throw Exception("Invalid JPG file.");
    TJpgMarkers Markers;
    S.SetPosition(Jpeg + 2);
    Markers.ReadFromStream(S);
    if (const TJpgMarker* App1 = Markers.FindExifMarker()) {
      TMemoryStream Block(std::vector<uint8_t>(App1->Data().begin(), App1->Data().end()));
      try {
        LoadTiffFromStream(Block, 6);
      } catch (const Exception&) {
        // A damaged EXIF block leaves the rest of the file readable.
      }
    }
    for (int I = 0; I < Markers.Count(); ++I) {
      const TJpgMarker* M = Markers.Marker(I);
      if (M->AppCode() != kAPP13 || M->Data().compare(0, 14, kPhotoshopSignature, 14) != 0)
        continue;
      FIPTCResources->ReadFromAPP13(M->Data());
      if (const TIPTCResource* R = FIPTCResources->FindResource(kIptcResource))
        IptcDatasetsToIFD(R->Data(), *FIPTCIFD, true);
      break;
    }
    return;
  }
  // A Minolta RAW file holds its TIFF block 48 bytes in.
  LoadTiffFromStream(S, H[0] == 0 && H[1] == 'M' ? Start + 48 : Start);
}

void TTif::LoadTiffFromStream(TStream& S, int64_t Base) {
  std::string Head;
  if (!TByteReader(S).Read(static_cast<uint64_t>(Base), 8, Head))
    throw Exception("Invalid TIF file.");
  if (Head.compare(0, 2, "II") == 0)
    FByteOrder = tboIntel;
  else if (Head.compare(0, 2, "MM") == 0)
    FByteOrder = tboMotorola;
  else {
    FByteOrder = tboUnknown;
    return;
  }
  const bool M = FByteOrder == tboMotorola;
  const uint8_t* H = Bytes(Head);
  if (Get16(H + 2, M) != 42 && Head.compare(2, 2, "RO") != 0) throw Exception("Invalid TIF file.");
  uint32_t Offset = Get32(H + 4, M);
  if (Offset & 0x80000000u) return;

  const uint64_t Budget =
      static_cast<uint64_t>(std::min<int64_t>(2 * S.Size() + (1 << 20), int64_t{1} << 29));
  TTiffReader R(S, Base, M, Budget);
  for (int N = 0; Offset != 0 && N < MaxIFDs; ++N) {
    if (R.Visited(Offset)) break;
    TTifIFD* IFD = FIFDs->AddIFD();
    bool Readable = false;
    Offset = R.ReadIFD(Offset, *IFD, &Readable);
    if (!Readable) FIFDs->Delete(FIFDs->Count() - 1);
  }
  auto ReadSub = [&](const TTifIFD& From, uint16_t Pointer, TTifIFD& Into) {
    const TTifTag* T = From.FindTag(Pointer);
    if (!T || Into.Tags()->Count() > 0) return;
    const int64_t Off = T->IntValue();
    if (Off > 0) R.ReadIFD(static_cast<uint32_t>(Off), Into);
  };
  for (int I = 0; I < FIFDs->Count(); ++I) {
    ReadSub(*FIFDs->IFD(I), ttExifOffset, *FExifIFD);
    ReadSub(*FIFDs->IFD(I), ttGPSOffset, *FGPSIFD);
  }
  ReadSub(*FExifIFD, ttInteropOffset, *FExifInterIFD);
  if (const TTifTag* Iptc = FindMainTag(ttIptcNaa))
    IptcDatasetsToIFD(Iptc->Data(), *FIPTCIFD, true);
}

void TTif::LoadMakerNotes(uint16_t Tag) {
  FExifMarkerNotesIFD->ClearIFD();
  std::string Make = CameraMake();
  while (!Make.empty() && (Make.back() == ' ' || Make.back() == '\0')) Make.pop_back();
  if (Make.empty() || Make == "Canon") return;
  const TTifTag* Note = FindTag(Tag);
  if (!Note || Note->Data().empty()) return;
  TMemoryStream S(std::vector<uint8_t>(Note->Data().begin(), Note->Data().end()));
  if (Make == "NIKON CORPORATION") {
    TTif Inner;
    try {
      Inner.LoadTiffFromStream(S, 10);
    } catch (const Exception&) {
      return;
    }
    if (Inner.IFDs()->Count() > 0) FExifMarkerNotesIFD->CopyFrom(*Inner.IFDs()->IFD(0));
    return;
  }
  TTiffReader R(S, 0, FByteOrder == tboMotorola, static_cast<uint64_t>(2 * S.Size() + (1 << 20)));
  R.ReadIFD(0, *FExifMarkerNotesIFD);
}

void TTif::StripExif() {
  if (!HasExif()) return;
  static constexpr uint16_t Strip[] = {
      ttExifOffset, ttInteropOffset, ttMakerNote, ttIptcNaa,   ttImageDescription, ttMake,
      ttModel,      ttOrientation,   ttDateTime,  ttCopyright, ttGPSOffset};
  for (int I = 0; I < FIFDs->Count(); ++I) {
    for (uint16_t T : Strip) FIFDs->IFD(I)->Tags()->DeleteTag(T);
    FIFDs->IFD(I)->SetThumbnail({});
  }
  for (TTifIFD* D : {FExifIFD.get(), FExifInterIFD.get(), FExifMarkerNotesIFD.get(), FIPTCIFD.get(),
                     FGPSIFD.get()})
    D->ClearIFD();
}

namespace {

// Writes the sub-directory Sub when the pointer tag exists in one of the main
// directories and Sub has tags, and points the tag at it; a pointer without
// its directory is left out of the block.
void WriteSubIFD(TTiffWriter& W, TTifIFD& Sub, TTifTag* Pointer, std::set<uint16_t>& Skip,
                 const std::set<uint16_t>& SubSkip) {
  if (!Pointer) return;
  const auto Number = static_cast<uint16_t>(Pointer->TagNumber());
  if (Sub.Tags()->Count() == 0) {
    Skip.insert(Number);
    return;
  }
  int64_t Link = 0;
  const uint32_t Pos = W.WriteIFD(Sub, SubSkip, Link);
  Pointer->SetDataFormat(tdfUnsignedLong);
  Pointer->SetComponents(1);
  Pointer->SetData(Intel32(Pos));
}

}  // namespace

namespace {

void WriteBlock(TTif& Tif, TStream& S, const TBlockOptions& O) {
  const bool M = O.Motorola;
  int64_t Base = 0;
  int64_t HeaderLink = 4;
  if (!O.Append) {
    S.Seek(0, TSeekOrigin::soEnd);
    Base = S.Position();
    std::string Header = M ? "MM" : "II";
    Put16(Header, 42, M);
    Header.append(4, '\0');
    S.WriteBuffer(Header.data(), 8);
    HeaderLink = Base + 4;
  }
  TTiffWriter W(S, Base, M, O.ForJpeg);

  if (O.UpdateIPTC && Tif.IPTCIFD()->Tags()->Count() > 0) {
    // Tag 33723 holds the IPTC datasets themselves, padded to whole longs.
    TTifTag* Tag = Tif.FindMainTag(ttIptcNaa);
    if (!Tag) {
      if (Tif.IFDs()->Count() == 0) Tif.IFDs()->AddIFD();
      Tag = Tif.IFDs()->IFD(0)->Tags()->AddTag(ttIptcNaa, tdfUnsignedLong, 0, {});
    }
    std::string Data = RebuildDatasets(Tag->Data(), *Tif.IPTCIFD());
    Data.resize((Data.size() + 3) / 4 * 4, '\0');
    Tag->SetDataFormat(tdfUnsignedLong);
    Tag->SetComponents(static_cast<uint32_t>(Data.size() / 4));
    Tag->SetData(std::move(Data));
  }

  std::set<uint16_t> MainSkip;
  if (O.ForJpeg) MainSkip = {ttIptcNaa, ttSubIFDs, ttStripOffsets, ttStripByteCounts};
  if (!O.Append) MainSkip.insert(ttSubIFDs);  // sub-images are not carried into a new block
  std::set<uint16_t> ExifSkip;
  if (TTifTag* Exif = Tif.FindMainTag(ttExifOffset)) {
    if (Tif.ExifIFD()->FindTag(ttInteropOffset))
      WriteSubIFD(W, *Tif.ExifInterIFD(), Tif.ExifIFD()->FindTag(ttInteropOffset), ExifSkip, {});
    WriteSubIFD(W, *Tif.ExifIFD(), Exif, MainSkip, ExifSkip);
  }
  if (TTifTag* Gps = Tif.FindMainTag(ttGPSOffset)) WriteSubIFD(W, *Tif.GPSIFD(), Gps, MainSkip, {});

  int64_t Link = HeaderLink;
  for (int I = 0; I < Tif.IFDs()->Count(); ++I) {
    // In a JPEG the directories after the first only describe the thumbnail:
    // without one that can be written they are left out.
    const size_t Thumb = Tif.IFDs()->IFD(I)->Thumbnail().size();
    if (O.ForJpeg && I > 0 && (Thumb < 12 || Thumb > 65535)) continue;
    int64_t NextLink = 0;
    const uint32_t Pos = W.WriteIFD(*Tif.IFDs()->IFD(I), MainSkip, NextLink);
    W.Patch32(Link, Pos);
    Link = NextLink;
  }
}

}  // namespace

void TTif::WriteTiffBlock(TStream& S, TTifByteOrder Order, bool UpdateIPTC) {
  TBlockOptions O;
  O.Motorola = Order == tboMotorola;
  O.UpdateIPTC = UpdateIPTC;
  WriteBlock(*this, S, O);
}

void TTif::SaveToFile() {
  const std::string E = LowerExt(std::filesystem::path(FFileName).extension().string());
  if (E == ".srf" || E == ".mrw" || E == ".raf" || E == ".crw" || E == ".x3f")
    throw Exception("Metadata cannot be written into this kind of file.");
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(FFileName, Ec))
    throw Exception(Format("The file \"%s\" does not exist.", FFileName.c_str()));
  if (ReadOnlyFile(FFileName))
    throw Exception(Format("The file \"%s\" is read-only.", FFileName.c_str()));

  if (FIFDs->Count() > 0) {
    TTifTag* Soft = FIFDs->IFD(0)->FindTag(ttSoftware);
    if (!Soft) Soft = FIFDs->IFD(0)->Tags()->AddTag(ttSoftware, tdfAsciiString, 0, {});
    Soft->SetDataFormat(tdfAsciiString);
    Soft->AssignValue(TifSoftwareText);
  }

  TFileStream Original(FFileName, TFileStream::fmOpenRead);
  WriteFileSafely(FFileName, [&](TStream& Out) { WriteIntoFile(Original, Out); });
}

void TTif::WriteIntoFile(TStream& Original, TStream& Out) {
  std::string Head;
  ReadAt(Original, 0, 4, Head);
  const uint8_t* H = Bytes(Head);
  if (Head.size() >= 2 && H[0] == 0xFF && H[1] == 0xD8) {
    TJpgMarkers Markers;
    std::string Scan;
    Original.SetPosition(2);
    Markers.ReadFromStream(Original, &Scan);

    // The EXIF segment: always written in Intel order.
    if (FIFDs->Count() == 0) {
      TTifIFD* IFD0 = FIFDs->AddIFD();
      AddRequiredJpegTags(*IFD0);
      IFD0->Tags()->AddTag(ttSoftware, tdfAsciiString, 0, {})->AssignValue(TifSoftwareText);
    }
    TJpgMarker* App1 = Markers.FindExifMarker();
    if (!App1) {
      App1 = Markers.AddMarker(kAPP1, {});
      Markers.Move(Markers.Count() - 1, 0);
    }
    TMemoryStream Block;
    TBlockOptions O;
    O.ForJpeg = true;
    WriteBlock(*this, Block, O);
    std::string Body(kExifSignature, 6);
    Body.append(reinterpret_cast<const char*>(Block.Memory()), static_cast<size_t>(Block.Size()));
    if (Body.size() > kMaxSegmentBody)
      throw Exception("The EXIF data is too large for a JPEG segment; the file was not changed.");
    App1->SetData(std::move(Body));

    if (FIPTCIFD->Tags()->Count() > 0) {
      TIPTCResource* R = FIPTCResources->FindResource(kIptcResource);
      if (!R) R = FIPTCResources->AddResource(kIptcResource, "", {});
      R->SetData(RebuildDatasets(R->Data(), *FIPTCIFD));
      TJpgMarker* App13 = nullptr;
      for (int I = 0; I < Markers.Count() && !App13; ++I)
        if (Markers.Marker(I)->AppCode() == kAPP13 &&
            Markers.Marker(I)->Data().compare(0, 14, kPhotoshopSignature, 14) == 0)
          App13 = Markers.Marker(I);
      if (!App13) {
        App13 = Markers.AddMarker(kAPP13, {});
        Markers.Move(Markers.Count() - 1, Markers.IndexOf(App1) + 1);
      }
      std::string Resources = FIPTCResources->WriteAPP13();
      if (Resources.size() > kMaxSegmentBody)
        throw Exception("The IPTC data is too large for a JPEG segment; the file was not changed.");
      App13->SetData(std::move(Resources));
    }
    Markers.WriteToStream(Out, Scan);
    return;
  }
  const bool Intel = Head.size() == 4 && H[0] == 'I' && H[1] == 'I' && H[2] == 42 && H[3] == 0;
  const bool Motorola = Head.size() == 4 && H[0] == 'M' && H[1] == 'M' && H[2] == 0 && H[3] == 42;
  if (!Intel && !Motorola)
    throw Exception(
        "Metadata can only be written into JPEG and TIFF files; the file was not changed.");
  Original.SetPosition(0);
  Out.CopyFrom(Original, Original.Size());
  TBlockOptions O;
  O.Motorola = Motorola;
  O.UpdateIPTC = true;
  O.Append = true;
  WriteBlock(*this, Out, O);
}

void TTif::CopyMetadataTo(TTif& Target) {
  const TTifTag* Exif = FindTag(ttExifOffset);
  if (!Exif || &Target == this) return;
  auto FirstMain = [&Target]() {
    if (Target.IFDs()->Count() == 0) AddRequiredJpegTags(*Target.IFDs()->AddIFD());
    return Target.IFDs()->IFD(0);
  };
  // Copies a tag of this structure into Target's first main directory,
  // replacing Target's own wherever it is.
  auto CopyTag = [&](const TTifTag& T) {
    const auto N = static_cast<uint16_t>(T.TagNumber());
    for (int I = 0; I < Target.IFDs()->Count(); ++I) Target.IFDs()->IFD(I)->Tags()->DeleteTag(N);
    FirstMain()->Tags()->AddTag(N, T.DataFormat(), T.Components(), T.Data());
  };
  CopyTag(*Exif);
  if (const TTifTag* Gps = FindMainTag(ttGPSOffset)) CopyTag(*Gps);
  Target.ExifIFD()->CopyFrom(*FExifIFD);
  Target.ExifInterIFD()->CopyFrom(*FExifInterIFD);
  Target.IPTCIFD()->CopyFrom(*FIPTCIFD);
  Target.GPSIFD()->CopyFrom(*FGPSIFD);
  Target.ExifIFD()->SetThumbnail({});

  const std::string Thumb = GetThumbnail();
  for (int I = 0; I < Target.IFDs()->Count(); ++I) Target.IFDs()->IFD(I)->SetThumbnail({});
  if (!Thumb.empty()) {
    TTifIFD* Into = nullptr;
    for (int I = 0; I < Target.IFDs()->Count() && !Into; ++I)
      if (Target.IFDs()->IFD(I)->FindTag(ttJpegInterchangeFormat)) Into = Target.IFDs()->IFD(I);
    if (!Into && Target.IFDs()->Count() > 2) Into = Target.IFDs()->IFD(1);
    if (!Into) {
      // A new thumbnail directory with the tags readers require of one.
      FirstMain();
      Into = Target.IFDs()->AddIFD();
      std::string Res = Intel32(72) + Intel32(1);
      std::string Short;
      Put16(Short, 6, false);
      Into->Tags()->AddTag(259, tdfUnsignedShort, 1, Short);  // Compression: JPEG
      Into->Tags()->AddTag(282, tdfUnsignedRational, 1, Res);
      Into->Tags()->AddTag(283, tdfUnsignedRational, 1, Res);
      Short.clear();
      Put16(Short, 2, false);
      Into->Tags()->AddTag(296, tdfUnsignedShort, 1, Short);  // ResolutionUnit: inches
      Into->Tags()->AddTag(ttJpegInterchangeFormat, tdfUnsignedLong, 1, Intel32(0));
      Into->Tags()->AddTag(ttJpegInterchangeFormatLength, tdfUnsignedLong, 1, Intel32(0));
    }
    Into->SetThumbnail(Thumb);
  }
  for (uint16_t N : {ttImageDescription, ttMake, ttModel, ttOrientation, ttDateTime, ttCopyright})
    if (const TTifTag* T = FindMainTag(N)) CopyTag(*T);
}

}  // namespace vev
