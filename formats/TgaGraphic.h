// Truevision Targa files through the bitmap codec.
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

class TTgaGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TTgaGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TTgaGraphic>();
  }

  // The 18-byte header: type 1 or 9 with 8-bit pixels and 24-bit map
  // entries, type 2 or 10 with 16, 24 or 32 bits, or type 3 or 11 with 8 bits.
  bool CanLoadFromStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // ifGray256, ifColor256 and ifTrueColor only; others raise ETgaError
  // "TARGA image must be true color or 8 bit with palette".
  void SaveToStream(TStream& Stream) override;
};

}  // namespace vev
