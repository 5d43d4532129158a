// The one walker over the segments at the head of a JPEG file, shared by the
// container editor (TJpgMarkers), the EXIF reader (TimgData) and the writer
// that puts kept metadata in front of new picture data.
//
// Segment: FF, marker, length (16, big-endian, counting itself), body.
// Fill bytes (FF) may stand before a marker. Start of scan (FF DA) and end of
// image (FF D9) carry no length: the head of the file ends there.
//
// The walker reads through a TByteReader and never reads past its end: a
// segment whose body runs past the end is handed over cut short, and the walk
// ends with it.
#pragma once

#include <cstdint>

#include "metadata/ByteReader.h"

namespace vev {

struct TJpegSegment {
  uint8_t Marker = 0;     // the byte after FF
  uint64_t Pos = 0;       // of the FF
  uint16_t Length = 0;    // the length field; 0 at start of scan and end of image
  uint64_t BodySize = 0;  // body bytes present: Length - 2, fewer when cut short
  uint64_t BodyPos() const { return Pos + 4; }
  bool EndsHead() const { return Marker == 0xDA || Marker == 0xD9; }
  bool CutShort() const { return !EndsHead() && BodySize + 2 < Length; }
  uint64_t End() const { return BodyPos() + BodySize; }
};

class TJpegSegmentWalker {
 public:
  // Walks from Start (just after FF D8); at most MaxSegments are handed over.
  TJpegSegmentWalker(const TByteReader& Reader, uint64_t Start, int MaxSegments = 65536);

  // The next segment. False at the end of the bytes, at a byte that starts no
  // marker (nor FF 00), at a length field cut off or below 2, after start of
  // scan, end of image or a segment cut short, and after MaxSegments.
  bool Next(TJpegSegment& Segment);
  // Where the walk stands: after the last whole segment handed over, or at
  // the FF of the one that ended it (start of scan, end of image, a segment
  // cut short, a marker without a length).
  uint64_t Position() const { return FPos; }

 private:
  void SkipFillBytes();

  const TByteReader& FReader;
  uint64_t FPos;
  int FLeft;
  bool FEnded = false;
};

}  // namespace vev
