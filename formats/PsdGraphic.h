// Photoshop documents (PSD, PDD and the large-document variant): the merged
// image that follows the layers, in bitmap, greyscale, duotone, indexed, RGB
// and CMYK modes, 1, 8 and 16 bits a channel, raw or run-length coded.
#pragma once

#include <memory>
#include <string>

#include "raster/DibGraphic.h"

namespace vev {

class TEnPsdGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TEnPsdGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TEnPsdGraphic>();
  }

  // "8BPS" and version 1 or 2.
  bool CanLoadFromStream(TStream& Stream) override;
  // Decodes the merged image; failures raise EInvalidGraphic.
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // A file that does not exist leaves the image as it is, without an error.
  void LoadFromFile(const std::string& FileName) override;
  // Photoshop files are read only: raises EInvalidGraphic.
  void SaveToStream(TStream& Stream) override;
};

}  // namespace vev
