// The tags and directories of the editable metadata structure (TTif): one
// tag with its value, the tags of a directory, a directory with the thumbnail
// it points at, and the list of directories.
//
// Every tag's Data holds its value in Intel order whatever the file's order:
// values are converted element by element (rationals as two 4-byte halves);
// bytes, ASCII, undefined values, the maker note and the IPTC block (33723)
// are never converted.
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
  ttExifImageWidth = 40962,
  ttExifImageLength = 40963,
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

// Converts a tag's value between the two byte orders in place when its kind
// of value is converted (see above), and the text of a UNICODE UserComment;
// anything else stays as it is.
void ConvertTifTagOrder(uint16_t Tag, TTifTagDataFormat Format, std::string& Data);

// The bytes of a binary value of the object stream, as they are.
void WriteTifBytes(TStream& S, const std::string& Bytes);
std::string ReadTifBytes(TStream& S);

}  // namespace vev
