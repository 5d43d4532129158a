// Encapsulated PostScript files with a binary header: the TIFF preview they
// carry, else their metafile preview, is the picture; the PostScript itself
// is not rendered.
#pragma once

#include <memory>
#include <string>

#include "platform/Stream.h"
#include "raster/DibGraphic.h"

namespace vev {

class TEPSGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TEPSGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TEPSGraphic>();
  }

  // The first 32-bit value is the magic $C6D3D0C5.
  bool CanLoadFromStream(TStream& Stream) override;
  // Decodes the TIFF preview, else the metafile preview. A file without
  // either raises EInvalidGraphic "EPS file does not have a preview".
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // EPS files are read only: raises EInvalidGraphic.
  void SaveToStream(TStream& Stream) override;

 private:
  template <class TPreview>
  void LoadPreview(TMemoryStream Preview);
};

}  // namespace vev
