// Paint Shop Pro images (PSP, PSPIMAGE): the composite image the file keeps
// beside its layers or, when it keeps none, the raster layers flattened.
#pragma once

#include <memory>
#include <string>

#include "raster/DibGraphic.h"

namespace vev {

class TEnPspGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TEnPspGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TEnPspGraphic>();
  }

  // "Paint Shop Pro Image File\n\x1a" and zeros: the 32-byte signature.
  bool CanLoadFromStream(TStream& Stream) override;
  // Decodes the full-size composite image (raw, run-length or deflate coded,
  // or JPEG), else flattens the visible raster layers over white; failures
  // raise EInvalidGraphic.
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // A file that does not exist leaves the image as it is, without an error.
  void LoadFromFile(const std::string& FileName) override;
  // Paint Shop Pro files are read only: raises EInvalidGraphic.
  void SaveToStream(TStream& Stream) override;
};

}  // namespace vev
