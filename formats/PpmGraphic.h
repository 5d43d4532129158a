// Portable bitmap, greymap and pixmap files (P1 to P6).
//
//   "P1".."P6", white space and "#" comments, width, height, and for P2, P3,
//   P5 and P6 the maximum sample value; then the pixels from the top row:
//   P1 digits 0/1 (1 is black), P2 and P3 decimal numbers, P4 bits (most
//   significant first, each row starting on a fresh byte, 1 is black), P5
//   and P6 bytes, or big-endian 16-bit samples when the maximum exceeds 255.
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

class TPpmGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TPpmGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TPpmGraphic>();
  }

  // "P" followed by "1" to "6".
  bool CanLoadFromStream(TStream& Stream) override;
  // P1/P4 give ifBlackWhite, P2/P5 ifGray256, P3/P6 ifTrueColor. Samples are
  // scaled to 0..255 from the file's maximum value. Errors: EZazuvazaError
  // "Not a valid PPM file".
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // The kind follows the image format: ifBlackWhite P1 (P4 when RawFormat),
  // grey formats P2 (P5), colour formats P3 (P6).
  void SaveToStream(TStream& Stream) override;

  // Whether the writer uses the raw (byte) forms; set by the reader.
  bool RawFormat() const { return FRawFormat; }
  void SetRawFormat(bool Value) { FRawFormat = Value; }

 private:
  bool FRawFormat = false;
};

}  // namespace vev
