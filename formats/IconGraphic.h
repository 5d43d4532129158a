// Icon files (.ico): a directory of entries, of which the first is read and
// drawn over the background colour; one opaque entry is written.
//
//   offset  size  field (little-endian)
//   0       2     reserved, 0
//   2       2     type: 1 icon (0 is accepted too)
//   4       2     number of entries
//   6       16*n  entries: width, height (bytes, 0 means 256), colour count,
//                 reserved, planes (2), bits per pixel (2), size of the
//                 image data (4), its offset in the file (4)
//   image data: a PNG file, or a 40-byte bitmap information header (height
//   doubled), the palette for 1, 4 and 8 bits, the colour rows (bottom-up,
//   each padded to 4 bytes) and then the 1-bit mask rows (1 = transparent).
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

// The colour that pictures with transparent parts are drawn over when read
// (icons); initially white.
TColorValue DefaultBackgroundColor();
void SetDefaultBackgroundColor(TColorValue Value);

// Icons are written at most this many pixels a side.
constexpr int kMaxIconSide = 256;

class TIconGraphic : public TDibGraphic {
 public:
  TIconGraphic();
  std::string ClassName() const override { return "TIconGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TIconGraphic>();
  }

  // The directory header and the first entry: type 0 or 1, at least one
  // entry, the first 16, 32 or 64 pixels wide and high.
  bool CanLoadFromStream(TStream& Stream) override;
  // A true-colour raster of the first entry's size filled with the
  // background colour, the entry drawn over it (its mask or alpha decides
  // where the background shows). Errors: EInvalidGraphic.
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // One 24-bit entry of the raster's own size with an opaque mask. Rasters
  // larger than kMaxIconSide a side raise EInvalidGraphic.
  void SaveToStream(TStream& Stream) override;

  TColorValue BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColorValue Value) { FBackgroundColor = Value; }

 private:
  TColorValue FBackgroundColor;
};

}  // namespace vev
