// The EXIF reader. TimgData scans a JPEG file's sections (or normalises a
// TIFF-based file through TTif), keeps the metadata sections for writing a
// changed picture back, and hands the EXIF block to TImageInfo, which decodes
// its directories into a list of TTagEntry, a text dump and a few camera fields.
//
// JPEG EXIF section as kept (Data starts with the two length bytes):
//   0  length (16, big-endian)   2  "Exif" 0 0
//   8  TIFF header: "II"/"MM", 42, offset of the first directory (32)
// Every offset inside counts from the TIFF header (byte 8 of Data).
//
// Decoding never raises on a malformed block: every offset and count is
// checked against the block, a directory is decoded at most once, and the
// number of directories and tags is capped. What cannot be read is skipped
// and noted in Warnings().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "metadata/ExifTags.h"

namespace vev {

class TDibGraphic;
class TJpegGraphic;
class TIPTCdata;
class TImageInfo;
class TTiffDirectoryWalker;
struct TTiffEntry;

// Byte-order flag and reading of 16- and 32-bit numbers in that order.
class tEndInd {
 public:
  bool MotorolaOrder() const { return FMotorolaOrder; }
  void SetMotorolaOrder(bool Value) { FMotorolaOrder = Value; }
  // Bytes at Pos of Data (0-based); 0 when they are not all inside.
  uint16_t Get16u(const std::string& Data, size_t Pos) const;
  uint32_t Get32u(const std::string& Data, size_t Pos) const;
  void Put16u(std::string& Data, size_t Pos, uint16_t Value) const;
  void Put32u(std::string& Data, size_t Pos, uint32_t Value) const;

 protected:
  bool FMotorolaOrder = false;
};

// Called with the decoder at tag 927C (the maker note, in MakerNote() and
// MakerNoteOffset()); answers whether it recognised and decoded the note.
using TMakerNoteDecoder = std::function<bool(TImageInfo& Info)>;

// The EXIF decoder of one metadata block.
class TImageInfo : public tEndInd {
 public:
  explicit TImageInfo(std::string Block = {});
  virtual ~TImageInfo() = default;

  // Decodes a JPEG EXIF section (as kept by TimgData). Format errors go to
  // ErrorText ("Incorrect Exif header", "Invalid Exif alignment marker",
  // "Illegally sized directory"); the result is false then.
  bool DecodeJpegExif();
  // Decodes a TIFF block (offsets from its first byte) of a TIFF-based file.
  bool DecodeTiffBlock();

  virtual int LookupTagIndex(const std::string& Name) const;
  virtual std::string LookupTagValue(const std::string& Name) const;
  // Numeric value of the tag's Raw (0 when absent), and its rounded form.
  double GetTagNumber(const std::string& Name) const;
  int64_t GetTagInteger(const std::string& Name) const;
  // Overwrites the tag's value in the block, 16 or 32 bits by its data type.
  bool SetTagValue(const std::string& Name, int64_t Number);
  // An entry from a maker-note decoder (SourceId 1, group "MakerNotes") whose
  // raw value is its text.
  void AddTag(const std::string& Name, const std::string& Value, int DataFormat);
  // A maker-note directory entry, added with SourceId 1 and group "MakerNotes".
  void AddMakerNoteEntry(TTagEntry Entry);
  // Lines of the maker-note dump (each starting with CR LF).
  void AddMakerNoteDump(const std::string& Lines);
  // A note about malformed data that was skipped.
  void AddWarning(const std::string& Text);
  std::string SummaryLine() const;  // see TimgData::SummaryLine

  const std::string& Block() const { return FBlock; }
  const std::vector<TTagEntry>& Tags() const { return FTags; }
  // The thumbnail directory (IFD1), decoded for display only.
  const std::vector<TTagEntry>& ThumbnailTags() const { return FThumbnailTags; }
  const std::string& Dump() const { return FDump; }
  // "Name = text" lines of the maker note's entries, each after CR LF.
  const std::string& MakerNoteDump() const { return FMakerNoteDump; }
  const std::string& ErrorText() const { return FErrorText; }
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  bool TiffBased() const { return FTiffBased; }

  const std::string& CameraMake() const { return FCameraMake; }
  const std::string& CameraModel() const { return FCameraModel; }
  const std::string& DateTime() const { return FDateTime; }
  const std::string& ExifVersion() const { return FExifVersion; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Flash() const { return FFlash; }
  const std::string& UserComment() const { return FUserComment; }
  int UserCommentOffset() const { return FUserCommentOffset; }
  int UserCommentLength() const { return FUserCommentLength; }
  const std::string& MakerNote() const { return FMakerNote; }
  int MakerNoteOffset() const { return FMakerNoteOffset; }
  bool MakerNoteRecognised() const { return FMakerNoteRecognised; }
  int DateTimeOffset() const { return FDateTimeOffset; }
  int DateTimeOriginalOffset() const { return FDateTimeOriginalOffset; }
  int DateTimeDigitizedOffset() const { return FDateTimeDigitizedOffset; }
  uint32_t ThumbnailOffset() const { return FThumbnailOffset; }
  int64_t ThumbnailLength() const { return FThumbnailLength; }

  // Sets the width and height fields in the block (by their data types) when
  // they are known and differ; used before writing a resized picture.
  void UpdateSize(int NewWidth, int NewHeight);

  // The maker-note hand-over; empty means "not recognised".
  static void SetMakerNoteDecoder(TMakerNoteDecoder Decoder);

  // Limits against hostile blocks.
  static constexpr int MaxDirectories = 32;
  static constexpr int MaxTags = 4096;
  static constexpr size_t MaxDumpSize = 1 << 20;

  friend class TimgData;

 private:
  enum class TDirKind { dkMain, dkGps };
  void ResetDecoded();
  void DecodeBlock(uint64_t Base, uint64_t FirstPos);
  bool DecodeDirectory(TTiffDirectoryWalker& W, uint64_t Pos, TDirKind Kind,
                       const std::string& Group, bool First);
  void DecodeThumbnailDirectory(TTiffDirectoryWalker& W, uint64_t Pos, TDirKind Kind);
  void DecodeEntry(TTiffDirectoryWalker& W, const TTiffEntry& Entry, TDirKind Kind,
                   const std::string& Group, std::vector<TTagEntry>& Into);
  bool ReadEntryValue(const TTiffDirectoryWalker& W, const TTiffEntry& Entry, std::string& Raw);
  void NoteUserComment(TTagEntry& E);
  void NoteMainTag(TTiffDirectoryWalker& W, uint16_t Tag, const TTagEntry& E,
                   const std::string& Group);
  void DecodeSubDirectories(TTiffDirectoryWalker& W, uint16_t Tag, const TTagEntry& E,
                            const std::string& Group);
  void DecodeMakerNote(const TTagEntry& E);
  void Derive35mm();
  void Warn(const std::string& Text);

  std::string FBlock;
  std::vector<TTagEntry> FTags;
  std::vector<TTagEntry> FThumbnailTags;
  std::string FDump;
  std::string FErrorText;
  std::vector<std::string> FWarnings;
  bool FTiffBased = false;

  std::string FCameraMake, FCameraModel, FDateTime, FExifVersion;
  int FWidth = 0, FHeight = 0;
  int FWidthOffset = 0, FHeightOffset = 0;  // 1-based, 0 when unknown
  int FWidthFormat = 0, FHeightFormat = 0;
  int FFlash = 0;
  std::string FUserComment;
  int FUserCommentOffset = 0, FUserCommentLength = 0;
  std::string FMakerNote;
  int FMakerNoteOffset = 0;
  bool FMakerNoteRecognised = false;
  std::string FMakerNoteDump;
  int FDateTimeOffset = 0, FDateTimeOriginalOffset = 0, FDateTimeDigitizedOffset = 0;
  uint32_t FThumbnailOffset = 0;
  int64_t FThumbnailLength = 0;
  std::string FFileName;  // for SummaryLine
};

// One JPEG section as kept: its marker and its bytes from the length field on.
struct TJpegSection {
  uint8_t Marker = 0;
  std::string Data;
};

// The metadata of one file.
class TimgData : public tEndInd {
 public:
  TimgData();
  ~TimgData();

  // Reads a file's metadata; false for missing or unsupported files and files
  // without metadata. Calls of all instances are serialised by one lock.
  bool ProcessFile(const std::string& FileName, bool HeaderOnly = false);
  // The same from the file's bytes; Ext (".jpg", ".tif", ...) chooses the reader.
  // A ".crw" file's bytes are taken as those of its ".thm" companion.
  bool ProcessStream(const std::string& Bytes, const std::string& Ext, bool HeaderOnly = false);

  const std::string& FileName() const { return FFileName; }
  double FileDate() const { return FFileDate; }  // days since 30 December 1899
  int64_t FileSize() const { return FFileSize; }
  // "Not an EXIF file", "<none>" after a good read, or the decoder's error.
  const std::string& ErrorText() const { return FErrorText; }

  const std::vector<TJpegSection>& Sections() const { return FSections; }
  bool HasExifSection() const { return FExifSection >= 0; }
  bool HasIptcSection() const { return FIptcSection >= 0; }
  bool HasCommentSection() const { return FCommentSection >= 0; }
  bool HasHeaderSection() const { return FHeaderSection >= 0; }
  // Section bytes (from the length field on); empty when absent. The EXIF
  // section follows changes made through ImageInfo()->SetTagValue; for a
  // TIFF-based file it is the normalised TIFF block (written into a JPEG as an
  // APP1 "Exif" segment).
  std::string ExifSection() const;
  std::string IptcSection() const;
  std::string CommentSection() const;
  std::string HeaderSection() const;
  void RemoveExifSection();
  void RemoveIptcSection();
  // Replaces (or adds) the APP13 section; Data starts with the length field.
  void SetIptcSection(const std::string& Data);
  bool ReadingTiff() const { return FReadingTiff; }

  TImageInfo* ImageInfo() const { return FImageInfo.get(); }
  TIPTCdata* IptcData() const { return FIptcData.get(); }

  // Empty without EXIF; "<file> Exif Error: <text>" after an error; else
  // make-model date, focal length, F-number, ISO, "Flash".
  std::string SummaryLine() const;

  // Writes Graphic as a JPEG into FileName with the kept EXIF (or APP0), IPTC
  // and comment sections in front of its own data. With NewWidth/NewHeight
  // above 0 the EXIF size fields are set to them first. Written through a
  // temporary file; on error the target is untouched and the error raised.
  void WriteJpegWithMetadata(TDibGraphic& Graphic, const std::string& FileName, int NewWidth = 0,
                             int NewHeight = 0);
  // The same from finished JPEG data (FF D8 ...).
  void WriteJpegWithMetadata(const std::string& JpegData, const std::string& FileName,
                             int NewWidth = 0, int NewHeight = 0);
  // Re-writes this data's own file from a JPEG image loaded from it.
  void WriteJpegWithMetadata(TJpegGraphic& Jpeg);
  // The start of what WriteJpegWithMetadata writes, up to the picture's own
  // segments: SOI and the kept EXIF (or APP0), IPTC and comment sections.
  std::string JpegMetadataHeader(int NewWidth = 0, int NewHeight = 0);
  // The bytes WriteJpegWithMetadata writes (no file involved).
  std::string BuildJpegWithMetadata(const std::string& JpegData, int NewWidth = 0,
                                    int NewHeight = 0);
  // Saves Graphic as a TIFF and carries this file's metadata into it, the EXIF
  // picture sizes set to Graphic's.
  void WriteTiffWithMetadata(TDibGraphic& Graphic, const std::string& FileName);

  static constexpr int MaxSections = 20;

 private:
  void Clear();
  bool ProcessBytes(const std::string& Bytes, const std::string& Ext, bool HeaderOnly);
  bool ScanJpeg(const std::string& Bytes, bool Raf, bool HeaderOnly);
  bool ReadTiffBased(const std::string& Bytes, const std::string& Ext);
  void DecodeExifSection();
  std::string SectionData(int Index) const;

  std::string FFileName;
  double FFileDate = 0;
  int64_t FFileSize = 0;
  std::string FErrorText;
  std::vector<TJpegSection> FSections;
  int FExifSection = -1, FIptcSection = -1, FCommentSection = -1, FHeaderSection = -1;
  std::unique_ptr<TImageInfo> FImageInfo;
  std::unique_ptr<TIPTCdata> FIptcData;
  bool FReadingTiff = false;
};

}  // namespace vev
