/*
 * Steps through the head of a JPEG file one segment at a time. Next fills a TJpegSegment and
 * advances FPos, FLeft limits the number of segments handed over, and FEnded stops the walk after
 * a segment that ends the head or was cut short.
 */
#include "metadata/JpegSegments.h"

#include <algorithm>

namespace vev {

TJpegSegmentWalker::TJpegSegmentWalker(const TByteReader& Reader, uint64_t Start, int MaxSegments)
    : FReader(Reader), FPos(Start), FLeft(MaxSegments) {}

// Stops on the last FF of a run, so FPos stays on the FF just before the marker.
void TJpegSegmentWalker::SkipFillBytes() {
  while (FReader.U8(FPos) == 0xFF && FReader.U8(FPos + 1) == 0xFF) ++FPos;
}

bool TJpegSegmentWalker::Next(TJpegSegment& Segment) {
  if (FEnded || FLeft <= 0) return false;
  SkipFillBytes();
  const std::optional<uint8_t> Marker = FReader.U8(FPos + 1);
  if (FReader.U8(FPos) != 0xFF || !Marker || *Marker == 0x00) return false;
  Segment = TJpegSegment();
  Segment.Marker = *Marker;
  Segment.Pos = FPos;
  --FLeft;
  if (Segment.EndsHead()) {
    FEnded = true;
    return true;
  }
  std::string Length;
  if (!FReader.Read(FPos + 2, 2, Length)) return false;
  Segment.Length = Get16(reinterpret_cast<const uint8_t*>(Length.data()), true);
  if (Segment.Length < 2) return false;
  // The body is clamped to the bytes present; a segment clamped this way ends the walk, with FPos
  // left on its FF.
  Segment.BodySize = std::min<uint64_t>(Segment.Length - 2u, FReader.Size() - Segment.BodyPos());
  if (Segment.CutShort())
    FEnded = true;
  else
    FPos = Segment.End();
  return true;
}

}  // namespace vev
