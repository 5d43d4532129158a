// Windows metafiles (placeable WMF) and enhanced metafiles (EMF): the records
// are played onto a true-colour raster of the picture's size over the
// background colour. Pictures are written as an EMF holding the raster as
// one bitmap record.
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

class TMetaFileGraphic : public TDibGraphic {
 public:
  TMetaFileGraphic();
  std::string ClassName() const override { return "TMetaFileGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TMetaFileGraphic>();
  }

  // An EMF header record (type 1, " EMF" at offset 40) or the placeable
  // WMF key 9AC6CDD7 among the first 100 bytes.
  bool CanLoadFromStream(TStream& Stream) override;
  // Plays the records of kinds it knows (shapes, text, bitmaps, pens,
  // brushes, fonts, clipping, the coordinate mapping); the others are left
  // out and counted in a warning. Errors: EInvalidGraphic for damaged
  // headers and pictures beyond the image limits.
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // An EMF of the raster's size at 96 pixels per inch with one StretchDIBits
  // record of the raster as 24-bit rows.
  void SaveToStream(TStream& Stream) override;

  TColorValue BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColorValue Value) { FBackgroundColor = Value; }

 private:
  TColorValue FBackgroundColor;
};

}  // namespace vev
