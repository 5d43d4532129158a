// A 24-bit picture written as a Windows bitmap (BMP) a few rows at a time,
// as TBitmapGraphic writes a true-colour raster: the file and information
// headers of the raster, then the rows bottom-up, each padded to 4 bytes.
// The rows arrive top-down, so each is written at its place from the end;
// the stream must be able to seek.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/RowStreams.h"

namespace vev {

class TStream;

class TBmpRowWriter : public TRowWriter {
 public:
  TBmpRowWriter(TStream& Stream, int Width, int Height);
  void WriteRows(const uint8_t* const* Rows, int Count) override;
  void Finish() override;

 private:
  TStream& FStream;
  int FHeight;
  int64_t FStart;
  int FNext = 0;
  std::vector<uint8_t> FRow;  // one stored row with its padding
  size_t FPixelBytes = 0;
};

}  // namespace vev
