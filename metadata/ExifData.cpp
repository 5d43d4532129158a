/*
 * Reads EXIF, IPTC and comment metadata from JPEG-like, TIFF-based and camera files, and writes it
 * into new JPEG or TIFF files. TimgData chooses the route by extension. JPEG-like files are walked
 * segment by segment, keeping the APP0, EXIF APP1, APP13 and COM sections; TIFF-based files are
 * rewritten into one TIFF block that stands in for the EXIF section. TImageInfo decodes such a
 * block through a TTiffDirectoryWalker, following IFD0, the directories it points to and the
 * thumbnail directory. It records tag rows, a text dump and camera fields with their byte
 * positions, so that sizes can later be patched in place. One process-wide mutex guards
 * ProcessFile, ProcessStream and changes to the shared maker-note decoder.
 */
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
#include "metadata/ByteReader.h"
#include "metadata/IptcData.h"
#include "metadata/JpegSegments.h"
#include "metadata/Tif.h"
#include "metadata/TiffDirectory.h"
#include "model/core/ComponentStream.h"
#include "model/core/MetaClass.h"
#include "platform/Exception.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

// Function-local statics are built on first use, so their creation does not depend on the order in
// which translation units start up.
std::mutex& ReaderLock() {
  static std::mutex Lock;
  return Lock;
}

// One decoder is shared by every TImageInfo; DecodeMakerNote calls a copy of it.
TMakerNoteDecoder& MakerNoteHook() {
  static TMakerNoteDecoder Hook;
  return Hook;
}

// UTF-16 text in either byte order, up to its first zero unit.
std::string Utf16TextToUtf8(std::string Raw, bool BigEndian) {
  // A trailing odd byte is dropped, so 5 bytes become two whole units.
  Raw.resize(Raw.size() & ~size_t{1});
  if (BigEndian)
    for (size_t i = 0; i < Raw.size(); i += 2) std::swap(Raw[i], Raw[i + 1]);
  // Example: the units 'H', 'i', 0, 'x' give Units = 2, so the text ends at the first zero unit.
  size_t Units = 0;
  while (Units < Raw.size() / 2 && (Raw[2 * Units] != 0 || Raw[2 * Units + 1] != 0)) ++Units;
  return Utf16ToUtf8(reinterpret_cast<const uint8_t*>(Raw.data()), Units);
}

std::string LowerExt(const std::string& FileName) {
  // Example: "Photo.JPG" gives ".jpg"; a name with no extension gives an empty string, which
  // matches neither extension list.
  std::string E = std::filesystem::path(FileName).extension().string();
  for (char& C : E) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return E;
}

const char* const NoneText = "<none>";

}  // namespace

// ---------------------------------------------------------------- tEndInd

uint16_t tEndInd::Get16u(const std::string& Data, size_t Pos) const {
  // A position past the data reads as 0 rather than failing.
  return TByteReader(Data, FMotorolaOrder).U16(Pos).value_or(0);
}

uint32_t tEndInd::Get32u(const std::string& Data, size_t Pos) const {
  return TByteReader(Data, FMotorolaOrder).U32(Pos).value_or(0);
}

void tEndInd::Put16u(std::string& Data, size_t Pos, uint16_t Value) const {
  // A write that does not fit is skipped without any error.
  if (Pos > Data.size() || Data.size() - Pos < 2) return;
  Data[Pos + (FMotorolaOrder ? 0 : 1)] = static_cast<char>(Value >> 8);
  Data[Pos + (FMotorolaOrder ? 1 : 0)] = static_cast<char>(Value & 0xFF);
}

void tEndInd::Put32u(std::string& Data, size_t Pos, uint32_t Value) const {
  if (Pos > Data.size() || Data.size() - Pos < 4) return;
  // i walks from the least significant byte; Motorola order mirrors it to 3 - i, so 0x11223344 is
  // stored as 11 22 33 44.
  for (size_t i = 0; i < 4; ++i) {
    const auto B = static_cast<char>((Value >> (8 * i)) & 0xFF);
    Data[Pos + (FMotorolaOrder ? 3 - i : i)] = B;
  }
}

// ---------------------------------------------------------------- TImageInfo

TImageInfo::TImageInfo(std::string Block) : FBlock(std::move(Block)) {}

void TImageInfo::SetMakerNoteDecoder(TMakerNoteDecoder Decoder) {
  // The lock keeps the decoder from being replaced while ProcessFile or ProcessStream is decoding.
  std::lock_guard<std::mutex> Guard(ReaderLock());
  MakerNoteHook() = std::move(Decoder);
}

// FBlock and FMotorolaOrder survive this; the Decode methods set the byte order again themselves.
void TImageInfo::ResetDecoded() {
  FTags.clear();
  FThumbnailTags.clear();
  FDump.clear();
  FErrorText.clear();
  FWarnings.clear();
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
  FMakerNoteDump.clear();
  FDateTimeOffset = FDateTimeOriginalOffset = FDateTimeDigitizedOffset = 0;
  FThumbnailOffset = 0;
  FThumbnailLength = 0;
}

void TImageInfo::Warn(const std::string& Text) {
  // Warnings stop at 100, so a file full of bad entries cannot grow the list without bound.
  if (FWarnings.size() < 100) FWarnings.push_back(Text);
}

bool TImageInfo::DecodeJpegExif() {
  ResetDecoded();
  FTiffBased = false;
  // The block begins with the APP1 length field: "Exif" sits at offset 2, the TIFF header at 8
  // with its byte-order mark, and the first directory's offset at 12.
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
  const uint32_t First = Get32u(FBlock, 12);
  // Offsets count from the TIFF header at 8. A stated offset of 8 gives position 16, and an offset
  // of 0 is also read as 16, just past the 8-byte header; a block too short to hold the offset
  // reads it as 0.
  DecodeBlock(8, First == 0 ? 16 : 8 + uint64_t{First});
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
  // A bare TIFF block has its header at 0 and the first directory's offset at 4.
  DecodeBlock(0, Get32u(FBlock, 4));
  return FErrorText.empty();
}

void TImageInfo::DecodeBlock(uint64_t Base, uint64_t FirstPos) {
  // The walker keeps its visited positions in this reader, so a directory met twice anywhere in
  // the walk is noticed; Derive35mm runs once every tag is in.
  TByteReader Reader(FBlock, FMotorolaOrder);
  TTiffDirectoryWalker W(Reader, Base, MaxDirectories);
  DecodeDirectory(W, FirstPos, TDirKind::dkMain, "IFD0", true);
  Derive35mm();
}

bool TImageInfo::DecodeDirectory(TTiffDirectoryWalker& W, uint64_t Pos, TDirKind Kind,
                                 const std::string& Group, bool First) {
  TTiffDirectory Dir;
  // Too many directories, or one met twice, only adds a warning; a directory outside the block or
  // cut short sets FErrorText, which makes DecodeJpegExif or DecodeTiffBlock answer false.
  switch (W.Open(Pos, Dir)) {
    case TTiffOpening::toTooMany:
      Warn("Too many directories; the rest is skipped");
      return false;
    case TTiffOpening::toVisited:
      Warn(Format("Directory at %llu is referred to twice; skipped",
                  static_cast<unsigned long long>(Pos)));
      return false;
    case TTiffOpening::toOutside:
      FErrorText = "Illegally sized directory";
      return false;
    case TTiffOpening::toOpened:
      break;
  }
  if (!Dir.Complete()) {
    FErrorText = "Illegally sized directory";
    return false;
  }
  uint64_t ThumbPos = 0;
  if (First) {
    // The link after the first directory leads to the thumbnail directory.
    FThumbnailOffset = W.NextLink(Dir).value_or(0);
    // The thumbnail is taken to run from its directory to the end of the block. Example: a
    // 10000-byte block with base 8 and offset 5000 gives 4992; an offset at or past the end gives
    // 0, and then no thumbnail directory is read.
    const int64_t Behind = static_cast<int64_t>(FBlock.size() - W.Base()) - FThumbnailOffset;
    FThumbnailLength = FThumbnailOffset != 0 && Behind > 0 ? Behind : 0;
    if (FThumbnailLength > 0) ThumbPos = W.Base() + FThumbnailOffset;
  }
  for (uint16_t i = 0; i < Dir.Count; ++i) {
    if (static_cast<int>(FTags.size()) >= MaxTags) {
      Warn("Too many tags; the rest is skipped");
      break;
    }
    DecodeEntry(W, W.Entry(Dir, i), Kind, Group, FTags);
  }
  // The thumbnail directory is read after every entry of IFD0, and so after any sub-directory
  // those entries lead to.
  if (ThumbPos != 0) DecodeThumbnailDirectory(W, ThumbPos, Kind);
  return true;
}

void TImageInfo::DecodeThumbnailDirectory(TTiffDirectoryWalker& W, uint64_t Pos, TDirKind Kind) {
  TTiffDirectory Dir;
  // A thumbnail directory that will not open is passed over silently, so it never sets FErrorText.
  if (W.Open(Pos, Dir) != TTiffOpening::toOpened) return;
  if (!Dir.Complete()) {
    Warn("Illegally sized thumbnail directory");
    return;
  }
  for (uint16_t i = 0; i < Dir.Count && static_cast<int>(FThumbnailTags.size()) < MaxTags; ++i)
    DecodeEntry(W, W.Entry(Dir, i), Kind, "IFD1", FThumbnailTags);
}

namespace {

// The table row of the tag (the unknown row when there is none), carrying
// the entry's raw value and where it was.
TTagEntry MakeEntry(const TTiffEntry& Entry, bool Gps, const std::string& Group, std::string Raw,
                    bool& Known) {
  const int Row = Gps ? LookupGpsTagByNumber(Entry.Tag) : LookupExifTagByNumber(Entry.Tag);
  // A tag missing from the table gets the row past the table's end as its placeholder.
  Known = Row >= 0;
  TTagEntry E = !Known ? ExifTagRow(ExifTagCount)
                : Gps  ? GpsTagTable()[static_cast<size_t>(Row)]
                       : ExifTagRow(Row);
  E.DataFormat = Entry.Type;
  E.Count = Entry.Count;
  E.Raw = std::move(Raw);
  // The position is stored plus one, so that 0 can mean no position; SetTagValue and UpdateSize
  // take the one off again.
  E.RawOffset = static_cast<int32_t>(Entry.ValuePos + 1);
  E.Size = static_cast<int32_t>(Entry.ValueSize);
  E.Group = Group;
  if (!Known) E.Tag = Entry.Tag;  // the number is kept for the dump's sake only
  return E;
}

// The value as shown: text up to its zero byte, undefined bytes quoted,
// numbers through the row's table and format; then the row's formatter, or
// printable characters only.
std::string EntryValueText(const TTagEntry& E, bool Known, bool Motorola) {
  const uint16_t Fmt = E.DataFormat;
  std::string Value;
  if (Fmt == 2) {
    Value = E.Raw.substr(0, std::min(E.Raw.size() - 1, E.Raw.find('\0')));
  } else if (Fmt == 7 && !E.DecodeTable.empty()) {
    // FileSource and SceneType store their code as one undefined byte: the
    // code goes through the table like a number would.
    Value = FormatTagValue(E.Raw, 1, E.DecodeTable, E.FormatString, Motorola);
  } else if (Fmt == 7) {
    Value = "\"" + E.Raw + "\"";
  } else {
    // Two-byte-text values are formatted in full, up to 65536 elements; every other value shows
    // only its first 8 elements.
    const bool AllElements = E.Formatter == FormatTwoByteText;
    Value = FormatTagValue(E.Raw, Fmt, E.DecodeTable, E.FormatString, Motorola,
                           AllElements ? 65536 : 8);
  }
  // Unknown tags never get a formatter; their text is cut to 50 printable characters.
  return Known && E.Formatter ? E.Formatter(Value) : PrintableText(Value, 50);
}

// A width or height field: its value (held inside +-1e9), where it is and its type.
void NoteSizeField(const TTagEntry& E, bool Motorola, int& Value, int& Offset, int& Format) {
  Value = static_cast<int>(
      std::lround(std::clamp(RawNumericValue(E.Raw, E.DataFormat, Motorola), -1e9, 1e9)));
  Offset = E.RawOffset;
  Format = E.DataFormat;
}

}  // namespace

void TImageInfo::DecodeEntry(TTiffDirectoryWalker& W, const TTiffEntry& Entry, TDirKind Kind,
                             const std::string& Group, std::vector<TTagEntry>& Into) {
  std::string Raw;
  if (!ReadEntryValue(W, Entry, Raw)) return;
  bool Known = false;
  TTagEntry E = MakeEntry(Entry, Kind == TDirKind::dkGps, Group, std::move(Raw), Known);
  E.Value = EntryValueText(E, Known, FMotorolaOrder);
  const bool Main = Known && Kind == TDirKind::dkMain;
  if (Main && Entry.Tag == 0x9286) NoteUserComment(E);
  // Thumbnail entries keep only known tags and take no part in the dump or the camera fields; main
  // entries go into the dump even when unknown.
  if (&Into == &FThumbnailTags) {
    if (Known) Into.push_back(std::move(E));
    return;
  }
  FDump += "\r\n" + E.Desc + " = " + E.Value;
  if (Main) NoteMainTag(W, Entry.Tag, E, Group);
  if (Known && static_cast<int>(Into.size()) < MaxTags) Into.push_back(std::move(E));
}

bool TImageInfo::ReadEntryValue(const TTiffDirectoryWalker& W, const TTiffEntry& Entry,
                                std::string& Raw) {
  // Entries with no value bytes are dropped without a warning.
  if (Entry.ValueSize == 0) return false;
  if (W.ReadValue(Entry, Raw)) return true;
  Warn(Format("Tag %04X: value outside the block; skipped", Entry.Tag));
  return false;
}

void TImageInfo::NoteUserComment(TTagEntry& E) {
  // The 8-byte character code, then the text.
  const std::string Code = E.Raw.substr(0, 8);
  std::string Text = E.Raw.size() > 8 ? E.Raw.substr(8) : std::string();
  // A UNICODE code means UTF-16 text in the block's byte order; any other code leaves the bytes as
  // they are.
  if (Code.compare(0, 7, "UNICODE") == 0) Text = Utf16TextToUtf8(Text, FMotorolaOrder);
  FUserComment = TrimText(Text);
  // The offset points past the 8-byte code. The length is that of the trimmed, possibly converted
  // text, so it can differ from the raw byte count.
  FUserCommentOffset = E.RawOffset + 8;
  FUserCommentLength = static_cast<int>(FUserComment.size());
  E.Value = PrintableText(FUserComment, std::string::npos);
}

// The camera fields of the main directories, and the directories they point at.
void TImageInfo::NoteMainTag(TTiffDirectoryWalker& W, uint16_t Tag, const TTagEntry& E,
                             const std::string& Group) {
  // These are standard EXIF tag numbers. Width is ImageWidth or PixelXDimension, height is
  // ImageLength or PixelYDimension; then Make, Model, DateTime, DateTimeOriginal,
  // DateTimeDigitized, the SubIFDs, EXIF, Interoperability and GPS pointers, ExifVersion, Flash
  // and MakerNote. For FDateTime, whichever of DateTime and DateTimeOriginal is decoded later
  // wins.
  switch (Tag) {
    case 0x0100:
    case 0xA002:
      NoteSizeField(E, FMotorolaOrder, FWidth, FWidthOffset, FWidthFormat);
      break;
    case 0x0101:
    case 0xA003:
      NoteSizeField(E, FMotorolaOrder, FHeight, FHeightOffset, FHeightFormat);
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
    case 0x8825:
      DecodeSubDirectories(W, Tag, E, Group);
      break;
    case 0x9000:
      FExifVersion = E.Raw.substr(0, 6);
      break;
    case 0x9209:
      FFlash = static_cast<int>(
          std::clamp(RawNumericValue(E.Raw, E.DataFormat, FMotorolaOrder), 0.0, 65535.0));
      break;
    case 0x927C:
      DecodeMakerNote(E);
      break;
    default:
      break;
  }
}

// The EXIF, interoperability and GPS directories, and every directory that
// SubIFDs lists.
void TImageInfo::DecodeSubDirectories(TTiffDirectoryWalker& W, uint16_t Tag, const TTagEntry& E,
                                      const std::string& Group) {
  // Only a GPS pointer switches to the GPS tag table; interoperability directories are read with
  // the main table.
  const TDirKind SubKind = Tag == 0x8825 ? TDirKind::dkGps : TDirKind::dkMain;
  const std::string SubGroup = Tag == 0x8769   ? "EXIF"
                               : Tag == 0xA005 ? "Interop"
                               : Tag == 0x8825 ? "GPS"
                                               : Group;
  const int Width = ExifBytesPerFormat(E.DataFormat);
  // Pointers must be 2 or 4 bytes wide. SubIFDs can list several offsets, for example three LONGs
  // give 12 bytes and so three directories, while the other pointers use only their first offset.
  if (Width != 4 && Width != 2) return;
  const size_t N = Tag == 0x014A ? E.Raw.size() / static_cast<size_t>(Width) : 1;
  for (size_t k = 0; k < N; ++k) {
    const uint32_t Off = Width == 4 ? Get32u(E.Raw, 4 * k) : Get16u(E.Raw, 2 * k);
    try {
      DecodeDirectory(W, W.Base() + Off, SubKind, SubGroup, false);
    } catch (...) {
    }
  }
}

void TImageInfo::DecodeMakerNote(const TTagEntry& E) {
  FMakerNote = E.Raw;
  FMakerNoteOffset = E.RawOffset;
  FMakerNoteRecognised = false;
  // The decoder is called on a copy and receives this object, so it can add rows, dump text and
  // warnings through the Add methods; an exception it throws counts as not recognised.
  TMakerNoteDecoder Hook = MakerNoteHook();
  if (!Hook) return;
  try {
    FMakerNoteRecognised = Hook(*this);
  } catch (...) {
    FMakerNoteRecognised = false;
  }
}

void TImageInfo::Derive35mm() {
  // Nothing is derived when the file already states the value.
  if (LookupTagIndex("FocalLengthin35mmFilm") >= 0) return;
  int64_t Unit = GetTagInteger("FocalPlaneResolutionUnit");
  if (Unit <= 0) Unit = GetTagInteger("ResolutionUnit");
  double UnitLength;
  // Unit 2 is inches (25.4 mm) and unit 3 is centimetres (10 mm); any other unit gives up.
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
  // The negated test also rejects a NaN product.
  if (!(SensorW * SensorH > 0)) return;
  // 43.26661531 is the square root of 36² + 24², the diagonal of a 36 x 24 mm frame. Example: 3000
  // x 2000 pixels at 4000 per inch give a 19.05 x 12.7 mm sensor with a 22.895 mm diagonal, a
  // factor of 1.8898, so 50 mm becomes 94.49.
  const double Factor = 43.26661531 / std::sqrt(SensorW * SensorW + SensorH * SensorH);
  TTagEntry E = ExifTagRow(LookupExifTagByName("FocalLengthin35mmFilm"));
  E.Value = Format("%5.2f", FL * Factor);
  E.FormatString = "%s mm";
  // The derived row has no raw bytes, so GetTagNumber parses its Value text instead.
  E.DataFormat = 10;
  E.Group = "EXIF";
  FDump += "\r\n" + E.Desc + " = " + E.Value;
  FTags.push_back(std::move(E));
}

int TImageInfo::LookupTagIndex(const std::string& Name) const {
  // The first matching row wins; names are compared with SameText.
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
  // A missing tag reads as 0, which cannot be told apart from a stored zero.
  if (I < 0) return 0;
  const TTagEntry& E = FTags[static_cast<size_t>(I)];
  if (E.Raw.empty() && !E.Value.empty()) return ParseFraction(E.Value);  // derived entries
  return RawNumericValue(E.Raw, E.DataFormat, FMotorolaOrder);
}

int64_t TImageInfo::GetTagInteger(const std::string& Name) const {
  const double V = GetTagNumber(Name);
  // A value that is not finite, or lies beyond ±9e18, reads as 0, which keeps the int64 conversion
  // in range.
  if (!std::isfinite(V) || std::fabs(V) > 9e18) return 0;
  return static_cast<int64_t>(std::nearbyint(V));
}

bool TImageInfo::SetTagValue(const std::string& Name, int64_t Number) {
  const int I = LookupTagIndex(Name);
  if (I < 0) return false;
  TTagEntry& E = FTags[static_cast<size_t>(I)];
  const int Width = ExifBytesPerFormat(E.DataFormat);
  // Only rows read from the block can be written: SourceId 0, a known position, and a 2- or 4-byte
  // format. The number is cut to that width.
  if (E.RawOffset <= 0 || E.SourceId != 0 || (Width != 2 && Width != 4)) return false;
  const size_t Pos = static_cast<size_t>(E.RawOffset - 1);
  if (Pos + static_cast<size_t>(Width) > FBlock.size()) return false;
  if (Width == 2) {
    // Both the block and the row's raw copy are patched, so that later reads and ExifSection
    // agree.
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
  // SourceId 1 marks maker-note rows. With no position they can never be written back, and
  // SummaryLine looks for them by that mark.
  E.SourceId = 1;
  E.Name = Name;
  E.Desc = Name;
  E.Value = Value;
  E.Raw = Value;
  E.Size = static_cast<int32_t>(Value.size());
  E.DataFormat = static_cast<uint16_t>(DataFormat);
  E.Group = "MakerNotes";
  if (static_cast<int>(FTags.size()) < MaxTags) FTags.push_back(std::move(E));
}

void TImageInfo::AddMakerNoteEntry(TTagEntry Entry) {
  Entry.SourceId = 1;
  Entry.Group = "MakerNotes";
  if (static_cast<int>(FTags.size()) < MaxTags) FTags.push_back(std::move(Entry));
}

void TImageInfo::AddMakerNoteDump(const std::string& Lines) {
  // The cap is checked before appending, so one large append can go past MaxDumpSize.
  if (FMakerNoteDump.size() < MaxDumpSize) FMakerNoteDump += Lines;
}

void TImageInfo::AddWarning(const std::string& Text) {
  Warn(Text);
}

void TImageInfo::UpdateSize(int NewWidth, int NewHeight) {
  // Nothing happens unless both a width field and a height field were found.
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
    // A SHORT field holds at most 65535; other formats are left untouched, their Value text
    // included. Thumbnail rows are in FThumbnailTags, so they are not touched.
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
  // The date part keeps its first 10 characters, and the whole head is cut to 94 characters before
  // the exposure values are added.
  std::string S = FCameraMake + "-" + FCameraModel + " " + FDateTime.substr(0, 10);
  if (S.size() > 94) S.resize(94);
  const std::string FL = LookupTagValue("FocalLength");
  const std::string FN = LookupTagValue("FNumber");
  std::string Iso = LookupTagValue("ISOSpeedRatings");
  // For this maker, the ISO is taken from the maker-note row "ISO Speed", keeping the text after
  // its first ", ".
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
  // Bit 0 of the EXIF Flash value means the flash fired.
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
  // The lock is held for the whole read, decoding included. The error text is set before any step
  // that can fail, so each early false leaves "Not an EXIF file".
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
    // Date and size come from the named file, even when the metadata is read from its .thm
    // companion.
    const auto Time = std::filesystem::last_write_time(FileName);
    // The file clock is moved to the system clock by the gap between the two clocks' current
    // times. Example: a time 86400 s past the system epoch gives FFileDate 25570.0.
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
  // No file date is set for a stream; the extension is lower-cased here, as LowerExt does for
  // files.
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

namespace {

// The EXIF picture sizes, where the file has them, set to the written picture's.
void SetExifPictureSize(TTif& Tif, int Width, int Height) {
  const std::pair<uint16_t, int> Sizes[] = {{ttExifImageWidth, Width}, {ttExifImageLength, Height}};
  for (const auto& [Number, Value] : Sizes) {
    TTifTag* Tag = Tif.FindTag(Number);
    // Only tags with a single component are changed; a value their type cannot hold makes
    // AssignValue throw, which is caught.
    if (!Tag || Tag->Components() != 1) continue;
    try {
      Tag->AssignValue(std::to_string(Value));
    } catch (const std::exception&) {
      // A value its type cannot hold stays as it was.
    }
  }
}

bool StartsWithSoi(const std::string& Bytes) {
  return Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFF &&
         static_cast<unsigned char>(Bytes[1]) == 0xD8;
}

// A segment as kept: its bytes from the length field on; one cut short keeps
// what is there, with a length that says so.
TJpegSection KeptSection(const std::string& Bytes, const TJpegSegment& Segment) {
  TJpegSection S;
  S.Marker = Segment.Marker;
  S.Data =
      Bytes.substr(static_cast<size_t>(Segment.Pos + 2), static_cast<size_t>(Segment.BodySize + 2));
  if (Segment.CutShort()) {
    // Example: a segment cut to 100 bytes gets the length 00 64, matching the bytes actually kept.
    S.Data[0] = static_cast<char>(S.Data.size() >> 8);
    S.Data[1] = static_cast<char>(S.Data.size() & 0xFF);
  }
  return S;
}

// The header segments of new picture data that give way to the kept ones.
bool IsKeptHeader(uint8_t Marker) {
  return Marker == 0xE0 || Marker == 0xE1 || Marker == 0xED || Marker == 0xFE;
}

}  // namespace

bool TimgData::ScanJpeg(const std::string& Bytes, bool Raf, bool HeaderOnly) {
  // A RAF file is not checked for SOI; its segments are walked from offset 110, while a JPEG's
  // start after the SOI at 2.
  if (!Raf && !StartsWithSoi(Bytes)) return false;
  const TByteReader Reader(Bytes, true);
  TJpegSegmentWalker W(Reader, Raf ? 110 : 2);
  TJpegSegment Segment;
  bool MetaSeen = false;
  // The walk stops at MaxSections sections, at the end of the segments, or at a segment for which
  // EndsHead is true.
  while (static_cast<int>(FSections.size()) < MaxSections && W.Next(Segment) &&
         !Segment.EndsHead()) {
    TJpegSection S = KeptSection(Bytes, Segment);
    const uint8_t Marker = S.Marker;
    // The index is taken before the push, so it names the slot the section is about to fill.
    const size_t Index = FSections.size();
    // Once four sections are kept with no metadata among them, the file is not scanned any
    // further.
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
        // The EXIF block is decoded as soon as it is found, so HeaderOnly can stop right after it.
        DecodeExifSection();
        if (HeaderOnly) return true;
        // A dropped APP1 is not kept at all, because continue skips the push at the end of the
        // loop.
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
  // APP0 alone does not count; success needs EXIF, IPTC or a comment.
  return FExifSection >= 0 || FIptcSection >= 0 || FCommentSection >= 0;
}

void TimgData::DecodeExifSection() {
  if (!FImageInfo) FImageInfo = std::make_unique<TImageInfo>();
  // TImageInfo works on its own copy of the block; SetTagValue and UpdateSize patch that copy,
  // which is why ExifSection prefers it.
  FImageInfo->FBlock = FSections[static_cast<size_t>(FExifSection)].Data;
  FImageInfo->FFileName = FFileName;
  FImageInfo->DecodeJpegExif();
  FMotorolaOrder = FImageInfo->MotorolaOrder();
}

bool TimgData::ReadTiffBased(const std::string& Bytes, const std::string& Ext) {
  // An MRW file's TIFF header starts 48 bytes in.
  const size_t Base = Ext == ".mrw" ? 48 : 0;
  if (Bytes.size() < Base + 2) return false;
  const std::string Order = Bytes.substr(Base, 2);
  if (Order != "II" && Order != "MM") return false;
  FReadingTiff = true;
  TTif Tif;
  TMemoryStream In(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  Tif.LoadFromStream(In, Ext);
  TMemoryStream Out;
  // The whole file is rewritten as one TIFF block in the file's own byte order, and that block is
  // then decoded like any EXIF block.
  Tif.WriteTiffBlock(Out, Order == "MM" ? tboMotorola : tboIntel, false);
  TJpegSection S;
  S.Marker = 0xE1;
  S.Data.assign(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
  FExifSection = static_cast<int>(FSections.size());
  // S is copied here because its data is still needed; the next line moves it.
  FSections.push_back(S);
  FImageInfo = std::make_unique<TImageInfo>(std::move(S.Data));
  FImageInfo->FFileName = FFileName;
  FImageInfo->DecodeTiffBlock();
  FMotorolaOrder = FImageInfo->MotorolaOrder();
  // A TIFF keeps its IPTC datasets in tag 33723; they are decoded like those
  // of an APP13 section (which is searched from its 13th byte on).
  if (const TTifTag* Iptc = Tif.FindMainTag(ttIptcNaa); Iptc && !Iptc->Data().empty()) {
    FIptcData = std::make_unique<TIPTCdata>(this);
    // Twelve zero bytes in front stand for the APP13 header that ParseSection skips.
    FIptcData->ParseSection(std::string(12, '\0') + Iptc->Data());
  }
  return true;
}

std::string TimgData::SectionData(int Index) const {
  // A negative index, meaning no such section, gives an empty string.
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
  // The section stays in FSections; it is only no longer found or written.
  FExifSection = -1;
}
void TimgData::RemoveIptcSection() {
  FIptcSection = -1;
}

void TimgData::SetIptcSection(const std::string& Data) {
  // Data shorter than 2 bytes removes the IPTC section; otherwise an existing one is replaced or a
  // new APP13 is appended.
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
  // A decoding error turns the summary into the file's name plus the error text.
  if (FErrorText != NoneText)
    return std::filesystem::path(FFileName).filename().string() + " Exif Error: " + FErrorText;
  return FImageInfo->SummaryLine();
}

std::string TimgData::JpegMetadataHeader(int NewWidth, int NewHeight) {
  // The sizes are patched first, so the EXIF block written below carries the new picture's size.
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
  // When EXIF is written, no APP0 is written; without EXIF, the kept APP0 is used, or a fixed
  // 16-byte APP0 body.
  if (!Exif.empty())
    Put(0xE1, Exif);
  else if (FHeaderSection >= 0)
    Put(0xE0, HeaderSection());
  else
    Put(0xE0, std::string("\x00\x10JFIF\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00", 16));
  if (FIptcSection >= 0) Put(0xED, IptcSection());
  if (FCommentSection >= 0) Put(0xFE, CommentSection());
  return Out;
}

std::string TimgData::BuildJpegWithMetadata(const std::string& JpegData, int NewWidth,
                                            int NewHeight) {
  if (JpegData.size() < 4 || static_cast<unsigned char>(JpegData[0]) != 0xFF ||
      static_cast<unsigned char>(JpegData[1]) != 0xD8)
    throw Exception("The picture data is not a JPEG image");
  std::string Out = JpegMetadataHeader(NewWidth, NewHeight);
  // The new data's own header segments give way to the kept ones.
  const TByteReader Reader(JpegData, true);
  TJpegSegmentWalker W(Reader, 2);
  TJpegSegment Segment;
  // Only the run of APP0, APP1, APP13 and COM segments at the very start is skipped; the first
  // other marker ends it.
  uint64_t Pos = 2;
  while (W.Next(Segment) && IsKeptHeader(Segment.Marker)) {
    if (Segment.CutShort()) throw Exception("The picture data is not a JPEG image");
    Pos = Segment.End();
  }
  // What follows must be a segment of the picture itself.
  if (Reader.U8(Pos) != 0xFF || !Reader.Inside(Pos, 4))
    throw Exception("The picture data is not a JPEG image");
  Out.append(JpegData, static_cast<size_t>(Pos), std::string::npos);
  return Out;
}

void TimgData::WriteJpegWithMetadata(const std::string& JpegData, const std::string& FileName,
                                     int NewWidth, int NewHeight) {
  // The whole file is built first, so data that is not a JPEG throws before FileName is touched.
  const std::string Bytes = BuildJpegWithMetadata(JpegData, NewWidth, NewHeight);
  WriteFileSafely(FileName, [&Bytes](TStream& S) {
    S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  });
}

void TimgData::WriteJpegWithMetadata(TDibGraphic& Graphic, const std::string& FileName,
                                     int NewWidth, int NewHeight) {
  TMemoryStream M;
  // Any other graphic is first converted through a TJpegGraphic.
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
  // This writes back over the file most recently processed.
  Enforce<Exception>(!FFileName.empty(), "No file to write the picture to");
  WriteJpegWithMetadata(Jpeg, FFileName);
}

void TimgData::WriteTiffWithMetadata(TDibGraphic& Graphic, const std::string& FileName) {
  std::error_code Ec;
  TTif Source;
  // The source is loaded before the graphic is saved, so its metadata survives even when FileName
  // is the same file as FFileName.
  const bool HaveSource = !FFileName.empty() && std::filesystem::is_regular_file(FFileName, Ec);
  if (HaveSource) {
    Source.SetFileName(FFileName);
    Source.LoadFromFile(true);
  }
  if (auto* Tiff = dynamic_cast<TTiffGraphic*>(&Graphic))
    Tiff->Software = std::string(TifSoftwareText) + " " + VersionText();
  Graphic.SaveToFile(FileName);
  // With no decoded metadata or no source file, the picture is left as the graphic wrote it.
  if (!FImageInfo || !HaveSource || !std::filesystem::is_regular_file(FileName, Ec)) return;
  TTif Target;
  Target.SetFileName(FileName);
  Target.LoadFromFile(true);
  // When the written file has no directories, the source itself is saved under the new name;
  // otherwise the source's metadata is copied into the written file.
  TTif& Written = Target.IFDs()->Count() == 0 ? Source : Target;
  if (&Written == &Source)
    Source.SetFileName(FileName);
  else
    Source.CopyMetadataTo(Target);
  SetExifPictureSize(Written, Graphic.Width(), Graphic.Height());
  Written.SaveToFile();
}

}  // namespace vev
