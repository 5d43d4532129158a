// A PNG file read a few rows at a time, as TPngGraphic reads it, as 24-bit
// rows: grey and true-colour files of 8 or 16 bits without alpha and not
// interlaced. Other kinds (palette, alpha, 1 to 4 bits, interlaced) are left
// to the whole-image class. A damaged or short file raises EPNGError.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/RowStreams.h"

namespace vev {

class TFileStream;
struct TPngRead;

class TPngRowReader : public TRowReader {
 public:
  // Null when the file is of a kind left to the whole-image class.
  static std::unique_ptr<TPngRowReader> Open(const std::string& FileName);
  ~TPngRowReader() override;
  void ReadRows(uint8_t* const* Rows, int Count) override;

 private:
  TPngRowReader() = default;
  std::unique_ptr<TFileStream> FStream;
  std::unique_ptr<TPngRead> FPng;
  bool FGrey = false;
  std::vector<uint8_t> FScratch;
};

}  // namespace vev
