// The editable metadata structure of a TIFF-based or JPEG file: the TIFF
// directories and their tags, the EXIF, interoperability and maker-note
// directories, the IPTC datasets as a directory of their own, and the
// Photoshop image resources. Reads TIFF files, TIFF-based RAW files and the
// APP1/APP13 segments of JPEG files; writes back into a JPEG by rebuilding its
// segments and into a TIFF by appending new directories.
//
// Layout of a TIFF block (offsets count from its first byte, "B"):
//   0  "II" (Intel, little-endian) or "MM" (Motorola, big-endian)
//   2  42 (16 bits)                     4  offset of the first directory (32)
// Directory: count (16), count x 12-byte entries, next-directory offset (32).
// Entry: tag (16), data type (16), component count (32), then the value when
// it fits 4 bytes, else the offset of the value.
//
// Every tag's Data holds its value in Intel order whatever the file's order:
// values are converted element by element (rationals as two 4-byte halves);
// bytes, ASCII, undefined values, the maker note and the IPTC block (33723)
// are never converted.
//
// Reading never trusts the file: every offset and count is checked against the
// stream before anything is allocated or read, directory chains that come back
// to a directory already read stop, and the number of directories and tags is
// capped. A bad entry is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/core/XOMObject.h"
#include "platform/Stream.h"

namespace vev {

enum TTifByteOrder : uint8_t { tboUnknown, tboIntel, tboMotorola };

// The TIFF data types, numbered as in the file (0 to 12).
enum TTifTagDataFormat : uint8_t {
  tdfUnknown,
  tdfUnsignedByte,
  tdfAsciiString,
  tdfUnsignedShort,
  tdfUnsignedLong,
  tdfUnsignedRational,
  tdfSignedByte,
  tdfUndefined,
  tdfSignedShort,
  tdfSignedLong,
  tdfSignedRational,
  tdfSingleFloat,
  tdfDoubleFloat
};

// Bytes of one component of the format: 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8.
int TifDataFormatSize(TTifTagDataFormat Format);

// Well-known tag numbers used by the container code.
enum : uint16_t {
  ttImageDescription = 270,
  ttMake = 271,
  ttModel = 272,
  ttStripOffsets = 273,
  ttOrientation = 274,
  ttStripByteCounts = 279,
  ttSoftware = 305,
  ttDateTime = 306,
  ttJpegInterchangeFormat = 513,
  ttJpegInterchangeFormatLength = 514,
  ttArtist = 315,
  ttCopyright = 33432,
  ttSubIFDs = 330,
  ttIptcNaa = 33723,
  ttGPSOffset = 34853,
  ttExifOffset = 34665,
  ttMakerNote = 37500,
  ttInteropOffset = 40965
};

// An object holding a block of bytes, stored as the binary value "DataStream".
class TTifDataObject : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  const std::string& Data() const { return FData; }
  void SetData(std::string Value) { FData = std::move(Value); }
  void AssignObject(const TPersistent* Source) override;

 protected:
  std::string FData;

 private:
  void WriteDataStream(TStream& S) const;
  void ReadDataStream(TStream& S);
};

// One tag of a directory.
class TTifTag : public TTifDataObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  int32_t TagNumber() const { return FTagNumber; }
  void SetTagNumber(int32_t Value) { FTagNumber = Value; }
  TTifTagDataFormat DataFormat() const { return FDataFormat; }
  void SetDataFormat(TTifTagDataFormat Value) { FDataFormat = Value; }
  uint32_t Components() const { return FComponents; }
  void SetComponents(uint32_t Value) { FComponents = Value; }
  // Data: the value's bytes, Intel order.
  // Where the value was put when last written; -1 when it sat in the entry.
  int64_t DataOffset() const { return FDataOffset; }
  void SetDataOffset(int64_t Value) { FDataOffset = Value; }

  // The value as text: numbers joined by ",", rationals as "n/d", text without
  // its closing zero byte; "Strip offsets" and "Strip Byte Counts" for those tags.
  std::string GetTagValue() const;
  // ASCII tags take the text (a zero byte is added), unsigned short tags the
  // number; other data types cannot be assigned a text and raise EConvertError
  // (with the data left as it was).
  void AssignValue(const std::string& Value);
  // The numeric value of element Index (0 when there is none); rationals give
  // the numerator.
  int64_t IntValue(uint32_t Index = 0) const;

  void AssignObject(const TPersistent* Source) override;

 private:
  int32_t FTagNumber = 0;
  TTifTagDataFormat FDataFormat = tdfUnknown;
  uint32_t FComponents = 0;
  int64_t FDataOffset = -1;
};

// The tags of a directory, in the order they were read or added.
class TTifTags : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TTifTags(TPersistent* Owner = nullptr, const std::string& Name = "Tags");

  TTifTag* Tag(int Index) const { return static_cast<TTifTag*>(GetItem(Index)); }
  TTifTag* FindTag(uint16_t Number) const;
  TTifTag* AddTag(uint16_t Number, TTifTagDataFormat Format, uint32_t Components, std::string Data);
  // Deletes every tag with that number; true when one was there.
  bool DeleteTag(uint16_t Number);
};

// One image file directory: its tags and the thumbnail it points at.
class TTifIFD : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TTifIFD();
  ~TTifIFD() override;

  TTifTags* Tags() const { return FTags.get(); }
  TTifTag* FindTag(uint16_t Number) const { return FTags->FindTag(Number); }
  // The thumbnail's bytes (stored as the binary value "ThumbDataStream").
  const std::string& Thumbnail() const { return FThumbnail; }
  void SetThumbnail(std::string Value) { FThumbnail = std::move(Value); }
  // Empties the tags and the thumbnail.
  void ClearIFD();
  // Tags and thumbnail become copies of Source's.
  void CopyFrom(const TTifIFD& Source);

  void AssignObject(const TPersistent* Source) override;

 private:
  void WriteThumbDataStream(TStream& S) const;
  void ReadThumbDataStream(TStream& S);

  std::unique_ptr<TTifTags> FTags;
  std::string FThumbnail;
};

class TTifIFDs : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TTifIFDs(TPersistent* Owner = nullptr, const std::string& Name = "IFDs");
  TTifIFD* IFD(int Index) const { return static_cast<TTifIFD*>(GetItem(Index)); }
  TTifIFD* AddIFD() { return static_cast<TTifIFD*>(AddObject()); }
};

// One JPEG segment: its marker (65505 for FF E1) and, as Data, the bytes after
// its length field.
class TJpgMarker : public TTifDataObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int32_t AppCode() const { return FAppCode; }
  void SetAppCode(int32_t Value) { FAppCode = Value; }
  void AssignObject(const TPersistent* Source) override;

 private:
  int32_t FAppCode = 0;
};

// The segments of a JPEG file between SOI and the first scan.
class TJpgMarkers : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TJpgMarkers(TPersistent* Owner = nullptr, const std::string& Name = "Markers");
  TJpgMarker* Marker(int Index) const { return static_cast<TJpgMarker*>(GetItem(Index)); }
  // The first segment with that marker, or none.
  TJpgMarker* FindMarker(int32_t AppCode) const;
  // The first APP1 segment whose body starts with "Exif" and two zero bytes.
  TJpgMarker* FindExifMarker() const;
  TJpgMarker* AddMarker(int32_t AppCode, std::string Data);
  // Reads from just after FF D8 up to (not including) the start-of-scan
  // segment or the end marker. Scan, when given, receives every byte from
  // there to the end of the stream, verbatim. A truncated segment ends the
  // reading (its bytes then go to Scan, so nothing is lost on rewriting).
  void ReadFromStream(TStream& S, std::string* Scan = nullptr);
  // FF D8, every segment, then Scan. A segment body over 65533 bytes raises
  // EJpegError (it cannot be written and must not be lost silently).
  void WriteToStream(TStream& S, const std::string& Scan) const;
};

// One Photoshop image resource of an APP13 segment.
class TIPTCResource : public TTifDataObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int32_t Code() const { return FCode; }
  void SetCode(int32_t Value) { FCode = Value; }
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& Value) { FResourceName = Value; }
  void AssignObject(const TPersistent* Source) override;

 private:
  int32_t FCode = 0;
  std::string FResourceName;
};

class TIPTCResources : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TIPTCResources(TPersistent* Owner = nullptr, const std::string& Name = "IPTCResources");
  TIPTCResource* Resource(int Index) const { return static_cast<TIPTCResource*>(GetItem(Index)); }
  TIPTCResource* FindResource(int32_t Code) const;
  TIPTCResource* AddResource(int32_t Code, const std::string& Name, std::string Data);
  // Reads the resources of an APP13 body ("Photoshop 3.0", 0, then "8BIM"
  // blocks); anything else reads nothing. Stops at the first bad block.
  void ReadFromAPP13(const std::string& Body);
  // The APP13 body: the signature, then each resource as an "8BIM" block
  // (names and data padded to even lengths, as readers expect).
  std::string WriteAPP13() const;
};

// IPTC record-2 datasets (1C 02 number length data) into ASCII tags of IFD.
void IptcDatasetsToIFD(const std::string& Data, TTifIFD& IFD, bool BigEndian = true);
// Every ASCII tag of IFD as a record-2 dataset (lengths big-endian).
std::string IFDToIptcDatasets(const TTifIFD& IFD);

// The metadata structure of one file.
class TTif : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TTif();
  ~TTif() override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  TTifByteOrder ByteOrder() const { return FByteOrder; }
  void SetByteOrder(TTifByteOrder Value) { FByteOrder = Value; }
  TTifIFDs* IFDs() const { return FIFDs.get(); }
  TTifIFD* ExifIFD() const { return FExifIFD.get(); }
  TTifIFD* ExifInterIFD() const { return FExifInterIFD.get(); }
  TTifIFD* ExifMarkerNotesIFD() const { return FExifMarkerNotesIFD.get(); }
  TTifIFD* IPTCIFD() const { return FIPTCIFD.get(); }
  // The GPS directory (tag 34853), read and written like the EXIF directory.
  TTifIFD* GPSIFD() const { return FGPSIFD.get(); }
  TIPTCResources* IPTCResources() const { return FIPTCResources.get(); }

  // Reads the file named by FileName; a missing file changes nothing. Quiet
  // swallows errors ("Invalid TIF file.", "Invalid JPG file.", I/O errors),
  // keeping what was read before the error.
  void LoadFromFile(bool Quiet = true);
  // Reads a whole file's bytes from a stream; Ext (".jpg", ".crw", ...) picks
  // the special cases that a file name's extension picks in LoadFromFile.
  // Raises on a bad header; bad entries inside are skipped.
  void LoadFromStream(TStream& S, const std::string& Ext);
  // Reads a TIFF block that starts at Base in S (offsets count from Base).
  void LoadTiffFromStream(TStream& S, int64_t Base);
  // Writes the structure back into the file through a temporary file renamed
  // over it; the original stays untouched and the error is raised on failure.
  // Files that cannot take it (RAW kinds, read-only, neither JPEG nor TIFF)
  // raise Exception and are not touched.
  void SaveToFile();
  // What SaveToFile writes: the whole file Original (a JPEG or a TIFF) with
  // this structure written into it, put into Out. Raises when it cannot.
  void WriteIntoFile(TStream& Original, TStream& Out);
  // A complete TIFF block in the given order (tboUnknown counts as Intel).
  // UpdateIPTC writes IPTCIFD into tag 33723 first.
  void WriteTiffBlock(TStream& S, TTifByteOrder Order, bool UpdateIPTC);
  // Carries the EXIF directories, IPTC, thumbnail and the camera tags into Target.
  void CopyMetadataTo(TTif& Target);

  // Main directories in order, then ExifIFD, ExifInterIFD, ExifMarkerNotesIFD,
  // IPTCIFD and GPSIFD; none when absent.
  TTifTag* FindTag(uint16_t Number) const;
  std::string CameraMake() const;
  bool HasExif() const;
  bool HasIptc() const;
  bool HasThumbnail() const;
  std::string GetThumbnail() const;
  // The first tag of that number in the main directories only.
  TTifTag* FindMainTag(uint16_t Number) const;
  // Decodes the maker note (or the given tag) into ExifMarkerNotesIFD.
  void LoadMakerNotes(uint16_t Tag = ttMakerNote);
  void StripExif();
  // Empties every directory and resource.
  void ClearAll();

  // Limits of reading, against hostile files.
  static constexpr int MaxIFDs = 64;
  static constexpr int MaxEntriesPerIFD = 2048;
  static constexpr int MaxTotalTags = 16384;

 private:
  std::string FFileName;
  TTifByteOrder FByteOrder = tboUnknown;
  std::unique_ptr<TTifIFDs> FIFDs;
  std::unique_ptr<TTifIFD> FExifIFD, FExifInterIFD, FExifMarkerNotesIFD, FIPTCIFD, FGPSIFD;
  std::unique_ptr<TIPTCResources> FIPTCResources;
};

// The text written into the Software tag when a file is saved.
inline constexpr const char* TifSoftwareText = "lumora - Image Manager and Web Publisher";

}  // namespace vev
