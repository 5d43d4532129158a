// A 24-bit picture written as a plain-text pixmap (P3) a few rows at a time,
// as TPpmGraphic writes a true-colour raster.
#pragma once

#include <memory>

#include "formats/RowStreams.h"

namespace vev {

class TPpmWriter;
class TStream;

class TPpmRowWriter : public TRowWriter {
 public:
  TPpmRowWriter(TStream& Stream, int Width, int Height);
  ~TPpmRowWriter() override;
  void WriteRows(const uint8_t* const* Rows, int Count) override;
  void Finish() override;

 private:
  std::unique_ptr<TPpmWriter> FOut;
  int FWidth;
};

}  // namespace vev
