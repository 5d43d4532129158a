#include "metadata/ExifData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "formats/JpegGraphic.h"
#include "formats/TiffGraphic.h"
#include "metadata/IptcData.h"
#include "metadata/Tif.h"
#include "model/core/ComponentStream.h"
#include "model/core/MetaClass.h"
#include "platform/Exception.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

std::mutex& ReaderLock() {
  static std::mutex Lock;
  return Lock;
}

TMakerNoteDecoder& MakerNoteHook() {
  static TMakerNoteDecoder Hook;
  return Hook;
}

// At most MaxChars characters (whole UTF-8 sequences), control characters as ".".
std::string Printable(const std::string& S, size_t MaxChars) {
  std::string Out;
  size_t Chars = 0;
  for (size_t i = 0; i < S.size();) {
    const auto C = static_cast<unsigned char>(S[i]);
    size_t Len = 1;
    if (C >= 0xC0 && C < 0xE0)
      Len = 2;
    else if (C >= 0xE0 && C < 0xF0)
      Len = 3;
    else if (C >= 0xF0 && C < 0xF8)
      Len = 4;
    if (i + Len > S.size()) Len = 1;
    // A sequence is taken whole only when every byte after the first continues
    // it; otherwise a control character behind the first byte would slip through.
    for (size_t k = 1; k < Len; ++k)
      if ((static_cast<unsigned char>(S[i + k]) & 0xC0) != 0x80) Len = 1;
    if (Chars == MaxChars) break;
    if (C < 32)
      Out += '.';
    else
      Out.append(S, i, Len);
    i += Len;
    ++Chars;
  }
  return Out;
}

// UTF-16 text in either byte order, up to its first zero unit.
std::string Utf16TextToUtf8(std::string Raw, bool BigEndian) {
  Raw.resize(Raw.size() & ~size_t{1});
  if (BigEndian)
    for (size_t i = 0; i < Raw.size(); i += 2) std::swap(Raw[i], Raw[i + 1]);
  size_t Units = 0;
  while (Units < Raw.size() / 2 && (Raw[2 * Units] != 0 || Raw[2 * Units + 1] != 0)) ++Units;
  return Utf16ToUtf8(reinterpret_cast<const uint8_t*>(Raw.data()), Units);
}

std::string LowerExt(const std::string& FileName) {
  std::string E = std::filesystem::path(FileName).extension().string();
  for (char& C : E) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return E;
}

uint16_t BigEndian16(const std::string& S, size_t Pos) {
  return static_cast<uint16_t>(static_cast<unsigned char>(S[Pos]) << 8 |
                               static_cast<unsigned char>(S[Pos + 1]));
}

const char* const NoneText = "<none>";

}  // namespace

// ---------------------------------------------------------------- tEndInd

uint16_t tEndInd::Get16u(const std::string& Data, size_t Pos) const {
  if (Pos > Data.size() || Data.size() - Pos < 2) return 0;
  const auto A = static_cast<unsigned char>(Data[Pos]),
             B = static_cast<unsigned char>(Data[Pos + 1]);
  return static_cast<uint16_t>(FMotorolaOrder ? (A << 8 | B) : (B << 8 | A));
}

uint32_t tEndInd::Get32u(const std::string& Data, size_t Pos) const {
  if (Pos > Data.size() || Data.size() - Pos < 4) return 0;
  uint32_t V = 0;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t B = static_cast<unsigned char>(Data[Pos + i]);
    V |= FMotorolaOrder ? B << (8 * (3 - i)) : B << (8 * i);
  }
  return V;
}

void tEndInd::Put16u(std::string& Data, size_t Pos, uint16_t Value) const {
  if (Pos > Data.size() || Data.size() - Pos < 2) return;
  Data[Pos + (FMotorolaOrder ? 0 : 1)] = static_cast<char>(Value >> 8);
  Data[Pos + (FMotorolaOrder ? 1 : 0)] = static_cast<char>(Value & 0xFF);
}

void tEndInd::Put32u(std::string& Data, size_t Pos, uint32_t Value) const {
  if (Pos > Data.size() || Data.size() - Pos < 4) return;
  for (size_t i = 0; i < 4; ++i) {
    const auto B = static_cast<char>((Value >> (8 * i)) & 0xFF);
    Data[Pos + (FMotorolaOrder ? 3 - i : i)] = B;
  }
}

// ---------------------------------------------------------------- TImageInfo

TImageInfo::TImageInfo(std::string Block) : FBlock(std::move(Block)) {}

void TImageInfo::SetMakerNoteDecoder(TMakerNoteDecoder Decoder) {
  std::lock_guard<std::mutex> Guard(ReaderLock());
  MakerNoteHook() = std::move(Decoder);
}

void TImageInfo::ResetDecoded() {
  FTags.clear();
  FThumbnailTags.clear();
  FDump.clear();
  FErrorText.clear();
  FWarnings.clear();
  FVisited.clear();
  FDirectories = 0;
  FCameraMake.clear();
  FCameraModel.clear();
  FDateTime.clear();
  FExifVersion.clear();
  FWidth = FHeight = FWidthOffset = FHeightOffset = FWidthFormat = FHeightFormat = 0;
  FFlash = 0;
  FUserComment.clear();
  FUserCommentOffset = FUserCommentLength = 0;
  FMakerNote.clear();
  FMakerNoteOffset = 0;
  FMakerNoteRecognised = false;
  FDateTimeOffset = FDateTimeOriginalOffset = FDateTimeDigitizedOffset = 0;
  FThumbnailOffset = 0;
  FThumbnailLength = 0;
}

void TImageInfo::Warn(const std::string& Text) {
  if (FWarnings.size() < 100) FWarnings.push_back(Text);
}

bool TImageInfo::DecodeJpegExif() {
  ResetDecoded();
  FTiffBased = false;
  if (FBlock.size() < 8 || FBlock.compare(2, 4, "Exif") != 0) {
    FErrorText = "Incorrect Exif header";
    return false;
  }
  if (FBlock.size() >= 10 && FBlock.compare(8, 2, "II") == 0) {
    FMotorolaOrder = false;
  } else if (FBlock.size() >= 10 && FBlock.compare(8, 2, "MM") == 0) {
    FMotorolaOrder = true;
  } else {
    FErrorText = "Invalid Exif alignment marker";
    return false;
  }
  const size_t Base = 8;
  const uint32_t First = Get32u(FBlock, 12);
  const size_t Pos = First == 0 ? 16 : Base + First;
  DecodeDirectory(Pos, Base, TDirKind::dkMain, "IFD0", true);
  Derive35mm();
  return FErrorText.empty();
}

bool TImageInfo::DecodeTiffBlock() {
  ResetDecoded();
  FTiffBased = true;
  if (FBlock.size() >= 2 && FBlock.compare(0, 2, "II") == 0) {
    FMotorolaOrder = false;
  } else if (FBlock.size() >= 2 && FBlock.compare(0, 2, "MM") == 0) {
    FMotorolaOrder = true;
  } else {
    FErrorText = "Invalid Exif alignment marker";
    return false;
  }
  DecodeDirectory(Get32u(FBlock, 4), 0, TDirKind::dkMain, "IFD0", true);
  Derive35mm();
  return FErrorText.empty();
}

bool TImageInfo::DecodeDirectory(size_t Pos, size_t Base, TDirKind Kind, const std::string& Group,
                                 bool First) {
  if (FDirectories >= MaxDirectories) {
    Warn("Too many directories; the rest is skipped");
    return false;
  }
  if (!FVisited.insert(Pos).second) {
    Warn(Format("Directory at %zu is referred to twice; skipped", Pos));
    return false;
  }
  ++FDirectories;
  if (Pos >= FBlock.size() || FBlock.size() - Pos < 2) {
    FErrorText = "Illegally sized directory";
    return false;
  }
  const uint16_t Entries = Get16u(FBlock, Pos);
  const size_t End = Pos + 2 + 12 * static_cast<size_t>(Entries);
  if (End > FBlock.size()) {
    FErrorText = "Illegally sized directory";
    return false;
  }
  size_t ThumbPos = 0;
  if (First) {
    // The link after the first directory leads to the thumbnail directory.
    FThumbnailOffset = Get32u(FBlock, End);
    const int64_t Behind = static_cast<int64_t>(FBlock.size() - Base) - FThumbnailOffset;
    FThumbnailLength = FThumbnailOffset != 0 && Behind > 0 ? Behind : 0;
    if (FThumbnailLength > 0) ThumbPos = Base + FThumbnailOffset;
  }
  for (uint16_t i = 0; i < Entries; ++i) {
    if (static_cast<int>(FTags.size()) >= MaxTags) {
      Warn("Too many tags; the rest is skipped");
      break;
    }
    DecodeEntry(Pos + 2 + 12 * static_cast<size_t>(i), Base, Kind, Group, FTags);
  }
  if (ThumbPos != 0 && FVisited.insert(ThumbPos).second && ThumbPos < FBlock.size() &&
      FBlock.size() - ThumbPos >= 2) {
    const uint16_t N = Get16u(FBlock, ThumbPos);
    if (ThumbPos + 2 + 12 * static_cast<size_t>(N) <= FBlock.size()) {
      for (uint16_t i = 0; i < N && static_cast<int>(FThumbnailTags.size()) < MaxTags; ++i)
        DecodeEntry(ThumbPos + 2 + 12 * static_cast<size_t>(i), Base, Kind, "IFD1", FThumbnailTags);
    } else {
      Warn("Illegally sized thumbnail directory");
    }
  }
  return true;
}

void TImageInfo::DecodeEntry(size_t EntryPos, size_t Base, TDirKind Kind, const std::string& Group,
                             std::vector<TTagEntry>& Into) {
  const bool Thumb = &Into == &FThumbnailTags;
  const uint16_t Tag = Get16u(FBlock, EntryPos);
  const uint16_t Fmt = Get16u(FBlock, EntryPos + 2);
  const uint32_t Count = Get32u(FBlock, EntryPos + 4);
  const uint64_t Bytes =
      static_cast<uint64_t>(Count) * static_cast<uint64_t>(ExifBytesPerFormat(Fmt));
  if (Bytes == 0) return;
  uint64_t ValuePos = EntryPos + 8;
  if (Bytes > 4) ValuePos = static_cast<uint64_t>(Base) + Get32u(FBlock, EntryPos + 8);
  if (ValuePos > FBlock.size() || Bytes > FBlock.size() - ValuePos) {
    Warn(Format("Tag %04X: value outside the block; skipped", Tag));
    return;
  }
  const int Row = Kind == TDirKind::dkGps ? LookupGpsTagByNumber(Tag) : LookupExifTagByNumber(Tag);
  const bool Known = Row >= 0;
  TTagEntry E =
      Known ? (Kind == TDirKind::dkGps ? GpsTagTable()[static_cast<size_t>(Row)] : ExifTagRow(Row))
            : ExifTagRow(ExifTagCount);
  E.DataFormat = Fmt;
  E.Count = Count;
  E.Raw = FBlock.substr(static_cast<size_t>(ValuePos), static_cast<size_t>(Bytes));
  E.RawOffset = static_cast<int32_t>(ValuePos + 1);
  E.Size = static_cast<int32_t>(Bytes);
  E.Group = Group;
  if (!Known) E.Tag = Tag;  // the number is kept for the dump's sake only

  std::string Value;
  if (Fmt == 2) {
    Value = E.Raw.substr(0, std::min(E.Raw.size() - 1, E.Raw.find('\0')));
  } else if (Fmt == 7 && !E.DecodeTable.empty()) {
    // FileSource and SceneType store their code as one undefined byte: the
    // code goes through the table like a number would.
    Value = FormatTagValue(E.Raw, 1, E.DecodeTable, E.FormatString, FMotorolaOrder);
  } else if (Fmt == 7) {
    Value = "\"" + E.Raw + "\"";
  } else {
    const bool AllElements = E.Formatter == FormatTwoByteText;
    Value = FormatTagValue(E.Raw, Fmt, E.DecodeTable, E.FormatString, FMotorolaOrder,
                           AllElements ? 65536 : 8);
  }
  if (Known && E.Formatter)
    Value = E.Formatter(Value);
  else
    Value = Printable(Value, 50);

  if (Known && Kind == TDirKind::dkMain && Tag == 0x9286) {
    // The 8-byte character code, then the text.
    const std::string Code = E.Raw.substr(0, 8);
    std::string Text = E.Raw.size() > 8 ? E.Raw.substr(8) : std::string();
    if (Code.compare(0, 7, "UNICODE") == 0) Text = Utf16TextToUtf8(Text, FMotorolaOrder);
    FUserComment = TrimText(Text);
    FUserCommentOffset = E.RawOffset + 8;
    FUserCommentLength = static_cast<int>(FUserComment.size());
    Value = Printable(FUserComment, std::string::npos);
  }
  E.Value = Value;
  if (Thumb) {
    if (Known) Into.push_back(std::move(E));
    return;
  }
  FDump += "\r\n" + E.Desc + " = " + E.Value;

  if (Known && Kind == TDirKind::dkMain) {
    switch (Tag) {
      case 0x0100:
      case 0xA002:
        FWidth = static_cast<int>(
            std::lround(std::clamp(RawNumericValue(E.Raw, Fmt, FMotorolaOrder), -1e9, 1e9)));
        FWidthOffset = E.RawOffset;
        FWidthFormat = Fmt;
        break;
      case 0x0101:
      case 0xA003:
        FHeight = static_cast<int>(
            std::lround(std::clamp(RawNumericValue(E.Raw, Fmt, FMotorolaOrder), -1e9, 1e9)));
        FHeightOffset = E.RawOffset;
        FHeightFormat = Fmt;
        break;
      case 0x010F:
        FCameraMake = E.Value.substr(0, 32);
        break;
      case 0x0110:
        FCameraModel = E.Value.substr(0, 40);
        break;
      case 0x0132:
        FDateTime = E.Value.substr(0, 20);
        FDateTimeOffset = E.RawOffset;
        break;
      case 0x9003:
        FDateTime = E.Value.substr(0, 20);
        FDateTimeOriginalOffset = E.RawOffset;
        break;
      case 0x9004:
        FDateTimeDigitizedOffset = E.RawOffset;
        break;
      case 0x014A:
      case 0x8769:
      case 0xA005:
      case 0x8825: {
        const TDirKind SubKind = Tag == 0x8825 ? TDirKind::dkGps : TDirKind::dkMain;
        const std::string SubGroup = Tag == 0x8769   ? "EXIF"
                                     : Tag == 0xA005 ? "Interop"
                                     : Tag == 0x8825 ? "GPS"
                                                     : Group;
        const int Width = ExifBytesPerFormat(Fmt);
        if (Width != 4 && Width != 2) break;
        // SubIFDs may list several directories.
        const size_t N = Tag == 0x014A ? E.Raw.size() / static_cast<size_t>(Width) : 1;
        for (size_t k = 0; k < N; ++k) {
          const uint32_t Off = Width == 4 ? Get32u(E.Raw, 4 * k) : Get16u(E.Raw, 2 * k);
          try {
            DecodeDirectory(Base + Off, Base, SubKind, SubGroup, false);
          } catch (...) {
          }
        }
        break;
      }
      case 0x9000:
        FExifVersion = E.Raw.substr(0, 6);
        break;
      case 0x9209:
        FFlash =
            static_cast<int>(std::clamp(RawNumericValue(E.Raw, Fmt, FMotorolaOrder), 0.0, 65535.0));
        break;
      case 0x927C: {
        FMakerNote = E.Raw;
        FMakerNoteOffset = E.RawOffset;
        FMakerNoteRecognised = false;
        TMakerNoteDecoder Hook = MakerNoteHook();
        if (Hook) {
          try {
            FMakerNoteRecognised = Hook(*this);
          } catch (...) {
            FMakerNoteRecognised = false;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  if (Known && static_cast<int>(Into.size()) < MaxTags) Into.push_back(std::move(E));
}

void TImageInfo::Derive35mm() {
  if (LookupTagIndex("FocalLengthin35mmFilm") >= 0) return;
  int64_t Unit = GetTagInteger("FocalPlaneResolutionUnit");
  if (Unit <= 0) Unit = GetTagInteger("ResolutionUnit");
  double UnitLength;
  if (Unit == 2)
    UnitLength = 25.4;
  else if (Unit == 3)
    UnitLength = 10;
  else
    return;
  const double FL = GetTagNumber("FocalLength");
  if (FL == 0) return;
  double SensorW = 0, SensorH = 0;
  const int64_t XRes = GetTagInteger("FocalPlaneXResolution");
  const int64_t YRes = GetTagInteger("FocalPlaneYResolution");
  if (XRes > 0) SensorW = FWidth * UnitLength / static_cast<double>(XRes);
  if (YRes > 0) SensorH = FHeight * UnitLength / static_cast<double>(YRes);
  if (!(SensorW * SensorH > 0)) return;
  const double Factor = 43.26661531 / std::sqrt(SensorW * SensorW + SensorH * SensorH);
  TTagEntry E = ExifTagRow(LookupExifTagByName("FocalLengthin35mmFilm"));
  E.Value = Format("%5.2f", FL * Factor);
  E.FormatString = "%s mm";
  E.DataFormat = 10;
  E.Group = "EXIF";
  FDump += "\r\n" + E.Desc + " = " + E.Value;
  FTags.push_back(std::move(E));
}

int TImageInfo::LookupTagIndex(const std::string& Name) const {
  for (size_t i = 0; i < FTags.size(); ++i)
    if (SameText(FTags[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

std::string TImageInfo::LookupTagValue(const std::string& Name) const {
  const int I = LookupTagIndex(Name);
  return I < 0 ? std::string() : FTags[static_cast<size_t>(I)].Value;
}

double TImageInfo::GetTagNumber(const std::string& Name) const {
  const int I = LookupTagIndex(Name);
  if (I < 0) return 0;
  const TTagEntry& E = FTags[static_cast<size_t>(I)];
  if (E.Raw.empty() && !E.Value.empty()) return ParseFraction(E.Value);  // derived entries
  return RawNumericValue(E.Raw, E.DataFormat, FMotorolaOrder);
}

int64_t TImageInfo::GetTagInteger(const std::string& Name) const {
  const double V = GetTagNumber(Name);
  if (!std::isfinite(V) || std::fabs(V) > 9e18) return 0;
  return static_cast<int64_t>(std::nearbyint(V));
}

bool TImageInfo::SetTagValue(const std::string& Name, int64_t Number) {
  const int I = LookupTagIndex(Name);
  if (I < 0) return false;
  TTagEntry& E = FTags[static_cast<size_t>(I)];
  const int Width = ExifBytesPerFormat(E.DataFormat);
  if (E.RawOffset <= 0 || E.SourceId != 0 || (Width != 2 && Width != 4)) return false;
  const size_t Pos = static_cast<size_t>(E.RawOffset - 1);
  if (Pos + static_cast<size_t>(Width) > FBlock.size()) return false;
  if (Width == 2) {
    Put16u(FBlock, Pos, static_cast<uint16_t>(Number));
    Put16u(E.Raw, 0, static_cast<uint16_t>(Number));
  } else {
    Put32u(FBlock, Pos, static_cast<uint32_t>(Number));
    Put32u(E.Raw, 0, static_cast<uint32_t>(Number));
  }
  E.Value = FormatTagValue(E.Raw, E.DataFormat, E.DecodeTable, E.FormatString, FMotorolaOrder);
  if (E.Formatter) E.Value = E.Formatter(E.Value);
  return true;
}

void TImageInfo::AddTag(const std::string& Name, const std::string& Value, int DataFormat) {
  TTagEntry E;
  E.SourceId = 1;
  E.Name = Name;
  E.Desc = Name;
  E.Value = Value;
  E.Raw = Value;
  E.Size = static_cast<int32_t>(Value.size());
  E.DataFormat = static_cast<uint16_t>(DataFormat);
  E.Group = "MakerNote";
  if (static_cast<int>(FTags.size()) < MaxTags) FTags.push_back(std::move(E));
}

void TImageInfo::UpdateSize(int NewWidth, int NewHeight) {
  if (FWidthOffset <= 0 || FHeightOffset <= 0 || NewWidth <= 0 || NewHeight <= 0) return;
  if (FWidth == NewWidth && FHeight == NewHeight) return;
  // Every width and height field of the picture (not the thumbnail's), each by its type.
  for (TTagEntry& E : FTags) {
    if (E.SourceId != 0 || E.RawOffset <= 0) continue;
    int V;
    if (E.Tag == 0x0100 || E.Tag == 0xA002)
      V = NewWidth;
    else if (E.Tag == 0x0101 || E.Tag == 0xA003)
      V = NewHeight;
    else
      continue;
    const size_t Pos = static_cast<size_t>(E.RawOffset - 1);
    if (E.DataFormat == 3) {
      Put16u(FBlock, Pos, static_cast<uint16_t>(std::min(V, 65535)));
      Put16u(E.Raw, 0, static_cast<uint16_t>(std::min(V, 65535)));
    } else if (E.DataFormat == 4) {
      Put32u(FBlock, Pos, static_cast<uint32_t>(V));
      Put32u(E.Raw, 0, static_cast<uint32_t>(V));
    } else {
      continue;
    }
    E.Value = std::to_string(V);
  }
  FWidth = NewWidth;
  FHeight = NewHeight;
}

std::string TImageInfo::SummaryLine() const {
  std::string S = FCameraMake + "-" + FCameraModel + " " + FDateTime.substr(0, 10);
  if (S.size() > 94) S.resize(94);
  const std::string FL = LookupTagValue("FocalLength");
  const std::string FN = LookupTagValue("FNumber");
  std::string Iso = LookupTagValue("ISOSpeedRatings");
  if (Iso.empty() && SameText(FCameraMake, "NIKON CORPORATION")) {
    for (const TTagEntry& E : FTags) {
      if (E.SourceId != 1 || E.Desc != "ISO Speed") continue;
      Iso = E.Value;
      const size_t Comma = Iso.find(", ");
      if (Comma != std::string::npos) Iso = Iso.substr(Comma + 2);
      break;
    }
  }
  if (!FL.empty()) S += " " + FL;
  if (!FN.empty()) S += " " + FN;
  if (!Iso.empty()) S += " ISO-" + Iso;
  if (FFlash & 1) S += " Flash";
  return S;
}

// ---------------------------------------------------------------- TimgData

TimgData::TimgData() = default;
TimgData::~TimgData() = default;

void TimgData::Clear() {
  FFileName.clear();
  FFileDate = 0;
  FFileSize = 0;
  FErrorText.clear();
  FSections.clear();
  FExifSection = FIptcSection = FCommentSection = FHeaderSection = -1;
  FImageInfo.reset();
  FIptcData.reset();
  FMotorolaOrder = false;
  FReadingTiff = false;
}

bool TimgData::ProcessFile(const std::string& FileName, bool HeaderOnly) {
  std::lock_guard<std::mutex> Guard(ReaderLock());
  Clear();
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(FileName, Ec)) return false;
  FFileName = FileName;
  FErrorText = "Not an EXIF file";
  const std::string Ext = LowerExt(FileName);
  std::string Source = FileName;
  if (Ext == ".crw") {
    // The metadata of a ".crw" file is in the ".thm" file beside it.
    Source = std::filesystem::path(FileName).replace_extension(".thm").string();
    if (!std::filesystem::is_regular_file(Source, Ec)) {
      Source = std::filesystem::path(FileName).replace_extension(".THM").string();
      if (!std::filesystem::is_regular_file(Source, Ec)) return false;
    }
  }
  try {
    const auto Time = std::filesystem::last_write_time(FileName);
    const auto Sys = std::chrono::time_point_cast<std::chrono::seconds>(
        Time - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
    FFileDate = static_cast<double>(Sys.time_since_epoch().count()) / 86400.0 + 25569.0;
    FFileSize = static_cast<int64_t>(std::filesystem::file_size(FileName));
    std::ifstream In(Source, std::ios::binary);
    if (!In) return false;
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    return ProcessBytes(Bytes, Ext == ".crw" ? ".thm" : Ext, HeaderOnly);
  } catch (...) {
    FErrorText = "Illegal Exif construction";
    return false;
  }
}

bool TimgData::ProcessStream(const std::string& Bytes, const std::string& Ext, bool HeaderOnly) {
  std::lock_guard<std::mutex> Guard(ReaderLock());
  Clear();
  FErrorText = "Not an EXIF file";
  FFileSize = static_cast<int64_t>(Bytes.size());
  std::string E = Ext;
  for (char& C : E) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return ProcessBytes(Bytes, E, HeaderOnly);
}

bool TimgData::ProcessBytes(const std::string& Bytes, const std::string& Ext, bool HeaderOnly) {
  static const char* const JpegExts[] = {".jpg", ".jpeg", ".jpe", ".crw", ".thm", ".raf"};
  static const char* const TiffExts[] = {".tif", ".tiff", ".nef", ".orf", ".srf",
                                         ".dng", ".pef",  ".cr2", ".mrw"};
  try {
    bool Ok;
    if (std::find(std::begin(JpegExts), std::end(JpegExts), Ext) != std::end(JpegExts))
      Ok = ScanJpeg(Bytes, Ext == ".raf", HeaderOnly);
    else if (std::find(std::begin(TiffExts), std::end(TiffExts), Ext) != std::end(TiffExts))
      Ok = ReadTiffBased(Bytes, Ext);
    else
      return false;
    if (!Ok) return false;
    // A decoding error stays visible (SummaryLine shows it); else "<none>".
    FErrorText =
        FImageInfo && !FImageInfo->ErrorText().empty() ? FImageInfo->ErrorText() : NoneText;
    return true;
  } catch (...) {
    FErrorText = "Illegal Exif construction";
    return false;
  }
}

bool TimgData::ScanJpeg(const std::string& Bytes, bool Raf, bool HeaderOnly) {
  size_t Pos;
  if (Raf) {
    Pos = 110;
  } else {
    if (Bytes.size() < 2 || static_cast<unsigned char>(Bytes[0]) != 0xFF ||
        static_cast<unsigned char>(Bytes[1]) != 0xD8)
      return false;
    Pos = 2;
  }
  bool MetaSeen = false;
  while (static_cast<int>(FSections.size()) < MaxSections && Pos < Bytes.size()) {
    while (Pos < Bytes.size() && static_cast<unsigned char>(Bytes[Pos]) == 0xFF) ++Pos;
    if (Pos >= Bytes.size()) break;
    const auto Marker = static_cast<uint8_t>(Bytes[Pos++]);
    if (Marker == 0xD9 || Marker == 0xDA) break;
    if (Bytes.size() - Pos < 2) break;
    const uint16_t Length = BigEndian16(Bytes, Pos);
    if (Length < 2) break;  // not a segment: nothing sensible follows
    TJpegSection S;
    S.Marker = Marker;
    S.Data = Bytes.substr(Pos, Length);
    if (S.Data.size() < Length) {
      // Cut short: keep what is there, with a length that says so.
      S.Data[0] = static_cast<char>(S.Data.size() >> 8);
      S.Data[1] = static_cast<char>(S.Data.size() & 0xFF);
    }
    Pos += Length;
    const size_t Index = FSections.size();
    if (Index == 4 && !MetaSeen) break;  // nothing of ours in the first four
    switch (Marker) {
      case 0xE0:
        if (FHeaderSection < 0) FHeaderSection = static_cast<int>(Index);
        break;
      case 0xE1:
        // XMP packets are not EXIF; any APP1 after the first candidate is dropped.
        if (FExifSection >= 0 || S.Data.compare(2, 5, "http:") == 0) continue;
        FExifSection = static_cast<int>(Index);
        FSections.push_back(std::move(S));
        MetaSeen = true;
        DecodeExifSection();
        if (HeaderOnly) return true;
        continue;
      case 0xED:
        if (FIptcSection >= 0) break;
        // Kept before decoding, so that the reference is valid whatever happens.
        FSections.push_back(std::move(S));
        FIptcSection = static_cast<int>(Index);
        MetaSeen = true;
        FIptcData = std::make_unique<TIPTCdata>(this);
        FIptcData->ParseSection(FSections.back().Data);
        continue;
      case 0xFE:
        if (FCommentSection < 0) FCommentSection = static_cast<int>(Index);
        MetaSeen = true;
        break;
      default:
        break;
    }
    FSections.push_back(std::move(S));
  }
  return FExifSection >= 0 || FIptcSection >= 0 || FCommentSection >= 0;
}

void TimgData::DecodeExifSection() {
  if (!FImageInfo) FImageInfo = std::make_unique<TImageInfo>();
  FImageInfo->FBlock = FSections[static_cast<size_t>(FExifSection)].Data;
  FImageInfo->FFileName = FFileName;
  FImageInfo->DecodeJpegExif();
  FMotorolaOrder = FImageInfo->MotorolaOrder();
}

bool TimgData::ReadTiffBased(const std::string& Bytes, const std::string& Ext) {
  const size_t Base = Ext == ".mrw" ? 48 : 0;
  if (Bytes.size() < Base + 2) return false;
  const std::string Order = Bytes.substr(Base, 2);
  if (Order != "II" && Order != "MM") return false;
  FReadingTiff = true;
  TTif Tif;
  TMemoryStream In(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  Tif.LoadFromStream(In, Ext);
  TMemoryStream Out;
  Tif.WriteTiffBlock(Out, Order == "MM" ? tboMotorola : tboIntel, false);
  TJpegSection S;
  S.Marker = 0xE1;
  S.Data.assign(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
  FExifSection = static_cast<int>(FSections.size());
  FSections.push_back(S);
  FImageInfo = std::make_unique<TImageInfo>(std::move(S.Data));
  FImageInfo->FFileName = FFileName;
  FImageInfo->DecodeTiffBlock();
  FMotorolaOrder = FImageInfo->MotorolaOrder();
  // A TIFF keeps its IPTC datasets in tag 33723; they are decoded like those
  // of an APP13 section (which is searched from its 13th byte on).
  if (const TTifTag* Iptc = Tif.FindMainTag(ttIptcNaa); Iptc && !Iptc->Data().empty()) {
    FIptcData = std::make_unique<TIPTCdata>(this);
    FIptcData->ParseSection(std::string(12, '\0') + Iptc->Data());
  }
  return true;
}

std::string TimgData::SectionData(int Index) const {
  return Index < 0 ? std::string() : FSections[static_cast<size_t>(Index)].Data;
}

std::string TimgData::ExifSection() const {
  if (FExifSection < 0) return {};
  if (FImageInfo) return FImageInfo->Block();
  return SectionData(FExifSection);
}
std::string TimgData::IptcSection() const {
  return SectionData(FIptcSection);
}
std::string TimgData::CommentSection() const {
  return SectionData(FCommentSection);
}
std::string TimgData::HeaderSection() const {
  return SectionData(FHeaderSection);
}

void TimgData::RemoveExifSection() {
  FExifSection = -1;
}
void TimgData::RemoveIptcSection() {
  FIptcSection = -1;
}

void TimgData::SetIptcSection(const std::string& Data) {
  if (Data.size() < 2) {
    FIptcSection = -1;
    return;
  }
  if (FIptcSection >= 0) {
    FSections[static_cast<size_t>(FIptcSection)].Data = Data;
    return;
  }
  FIptcSection = static_cast<int>(FSections.size());
  FSections.push_back({0xED, Data});
}

std::string TimgData::SummaryLine() const {
  if (FExifSection < 0 || !FImageInfo) return {};
  if (FErrorText != NoneText)
    return std::filesystem::path(FFileName).filename().string() + " Exif Error: " + FErrorText;
  return FImageInfo->SummaryLine();
}

std::string TimgData::BuildJpegWithMetadata(const std::string& JpegData, int NewWidth,
                                            int NewHeight) {
  if (JpegData.size() < 4 || static_cast<unsigned char>(JpegData[0]) != 0xFF ||
      static_cast<unsigned char>(JpegData[1]) != 0xD8)
    throw Exception("The picture data is not a JPEG image");
  if (FImageInfo && FExifSection >= 0 && NewWidth > 0 && NewHeight > 0)
    FImageInfo->UpdateSize(NewWidth, NewHeight);
  std::string Out = "\xFF\xD8";
  auto Put = [&Out](uint8_t Marker, const std::string& Data) {
    Out += '\xFF';
    Out += static_cast<char>(Marker);
    Out += Data;
  };
  std::string Exif = ExifSection();
  if (FReadingTiff && !Exif.empty()) {
    // A TIFF-based file's block becomes an APP1 EXIF segment when it fits one.
    const size_t Len = Exif.size() + 8;
    Exif = Len <= 0xFFFF ? std::string{static_cast<char>(Len >> 8), static_cast<char>(Len & 0xFF)} +
                               std::string("Exif\0\0", 6) + Exif
                         : std::string();
  }
  if (!Exif.empty())
    Put(0xE1, Exif);
  else if (FHeaderSection >= 0)
    Put(0xE0, HeaderSection());
  else
    Put(0xE0, std::string("\x00\x10JFIF\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00", 16));
  if (FIptcSection >= 0) Put(0xED, IptcSection());
  if (FCommentSection >= 0) Put(0xFE, CommentSection());
  // The new data's own header segments give way to the kept ones.
  size_t Pos = 2;
  while (JpegData.size() - Pos >= 4 && static_cast<unsigned char>(JpegData[Pos]) == 0xFF) {
    const auto M = static_cast<unsigned char>(JpegData[Pos + 1]);
    if (M != 0xE0 && M != 0xE1 && M != 0xED && M != 0xFE) break;
    Pos += 2 + BigEndian16(JpegData, Pos + 2);
    if (Pos > JpegData.size()) throw Exception("The picture data is not a JPEG image");
  }
  // What follows must be a segment of the picture itself.
  if (JpegData.size() - Pos < 4 || static_cast<unsigned char>(JpegData[Pos]) != 0xFF)
    throw Exception("The picture data is not a JPEG image");
  Out.append(JpegData, Pos, std::string::npos);
  return Out;
}

void TimgData::WriteJpegWithMetadata(const std::string& JpegData, const std::string& FileName,
                                     int NewWidth, int NewHeight) {
  const std::string Bytes = BuildJpegWithMetadata(JpegData, NewWidth, NewHeight);
  WriteFileSafely(FileName, [&Bytes](TStream& S) {
    S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  });
}

void TimgData::WriteJpegWithMetadata(TDibGraphic& Graphic, const std::string& FileName,
                                     int NewWidth, int NewHeight) {
  TMemoryStream M;
  if (auto* Jpeg = dynamic_cast<TJpegGraphic*>(&Graphic)) {
    Jpeg->SaveToStream(M);
  } else {
    TJpegGraphic J;
    J.Assign(&Graphic);
    J.SaveToStream(M);
  }
  WriteJpegWithMetadata(
      std::string(reinterpret_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size())),
      FileName, NewWidth, NewHeight);
}

void TimgData::WriteJpegWithMetadata(TJpegGraphic& Jpeg) {
  Enforce<Exception>(!FFileName.empty(), "No file to write the picture to");
  WriteJpegWithMetadata(Jpeg, FFileName);
}

void TimgData::WriteTiffWithMetadata(TDibGraphic& Graphic, const std::string& FileName) {
  std::error_code Ec;
  TTif Source;
  const bool HaveSource = !FFileName.empty() && std::filesystem::is_regular_file(FFileName, Ec);
  if (HaveSource) {
    Source.SetFileName(FFileName);
    Source.LoadFromFile(true);
  }
  if (auto* Tiff = dynamic_cast<TTiffGraphic*>(&Graphic))
    Tiff->Software = std::string(TifSoftwareText) + " " + VersionText();
  Graphic.SaveToFile(FileName);
  if (!FImageInfo || !HaveSource || !std::filesystem::is_regular_file(FileName, Ec)) return;
  TTif Target;
  Target.SetFileName(FileName);
  Target.LoadFromFile(true);
  if (Target.IFDs()->Count() == 0) {
    Source.SetFileName(FileName);
    Source.SaveToFile();
  } else {
    Source.CopyMetadataTo(Target);
    Target.SaveToFile();
  }
}

}  // namespace vev
