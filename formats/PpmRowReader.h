// A greymap or pixmap file (P2, P3, P5, P6) read a few rows at a time, as
// TPpmGraphic reads it, as 24-bit rows; bitmaps (P1, P4) are left to the
// whole-image class. A damaged or short file raises EZazuvazaError.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/RowStreams.h"

namespace vev {

class TFileStream;
class TPpmReader;
class TSampleScale;

class TPpmRowReader : public TRowReader {
 public:
  // Null when the file is a bitmap.
  static std::unique_ptr<TPpmRowReader> Open(const std::string& FileName);
  ~TPpmRowReader() override;
  void ReadRows(uint8_t* const* Rows, int Count) override;

 private:
  TPpmRowReader() = default;
  void ReadRow(uint8_t* Row);
  std::unique_ptr<TFileStream> FStream;
  std::unique_ptr<TPpmReader> FReader;
  std::unique_ptr<TSampleScale> FScale;
  int FKind = 6;
  int FSampleBytes = 1;
  std::vector<uint8_t> FRaw;
};

}  // namespace vev
