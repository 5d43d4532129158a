// A 24-bit picture written as a JPEG a few rows at a time, as TJpegGraphic
// writes it (baseline, standard tables at the quality, the resolution), or
// with a given header (SOI and the kept header segments) in place of its own
// SOI and JFIF segment.
#pragma once

#include <memory>
#include <string>

#include "formats/RowStreams.h"

namespace vev {

struct TJpegCompressor;
class TStream;

class TJpegRowWriter : public TRowWriter {
 public:
  TJpegRowWriter(TStream& Stream, int Width, int Height, int Quality, int DpiX, int DpiY,
                 const std::string& Header);
  ~TJpegRowWriter() override;
  void WriteRows(const uint8_t* const* Rows, int Count) override;
  void Finish() override;

 private:
  class TAfterHeader;
  std::unique_ptr<TAfterHeader> FOut;
  std::unique_ptr<TJpegCompressor> FEncoder;
};

}  // namespace vev
