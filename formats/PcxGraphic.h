// ZSoft PCX files through the bitmap codec, with the resolution fields.
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

class TPcxGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TPcxGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TPcxGraphic>();
  }

  // The 128-byte header: manufacturer 10, version 0 or 2 to 5, encoding 1,
  // 1, 2, 4 or 8 bits per plane.
  bool CanLoadFromStream(TStream& Stream) override;
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // Writes the PCX file; its header carries the raster's resolution.
  void SaveToStream(TStream& Stream) override;
};

}  // namespace vev
