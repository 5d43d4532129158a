// The segments at the head of a JPEG file as the container editor keeps
// them: each segment's marker and body, read through the JPEG segment walker
// and written back in front of the file's scan data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/TifIFD.h"

namespace vev {

// Markers of the metadata segments (FF E1 and FF ED).
enum : int32_t { jmAPP1 = 0xFFE1, jmAPP13 = 0xFFED };
// The largest body a segment can hold (its length field counts itself).
inline constexpr size_t JpgMaxSegmentBody = 65533;
// An EXIF APP1 body starts with these 6 bytes.
inline constexpr char JpgExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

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

}  // namespace vev
