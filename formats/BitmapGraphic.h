// BMP files: read through the bitmap codec with the platform's bitmap reader
// as the fallback, written by our own writer.
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

class TBitmapGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TBitmapGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TBitmapGraphic>();
  }

  // "BM" at the stream's position.
  bool CanLoadFromStream(TStream& Stream) override;
  void ReadImage(TStream& Stream, int ImageIndex) override;
  void SaveToStream(TStream& Stream) override;
};

}  // namespace vev
