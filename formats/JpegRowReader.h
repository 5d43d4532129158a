// A JPEG file read a few rows at a time (grey, RGB/YCbCr and CMYK/YCCK), the
// rows as TJpegGraphic decodes them, as 24-bit rows. Damaged data and a file
// that ends early raise EJpegError.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/RowStreams.h"

namespace vev {

class TFileStream;
struct TJpegDecompressor;

class TJpegRowReader : public TRowReader {
 public:
  explicit TJpegRowReader(const std::string& FileName);
  ~TJpegRowReader() override;
  void ReadRows(uint8_t* const* Rows, int Count) override;

 private:
  void ReadRow(uint8_t* Row);
  std::unique_ptr<TFileStream> FStream;
  std::unique_ptr<TJpegDecompressor> FDecoder;
  int FComponents = 3;
  std::vector<uint8_t> FScratch;
};

}  // namespace vev
