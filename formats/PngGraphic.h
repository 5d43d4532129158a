// PNG files through libpng: palettes, grey and true colour, gamma, background
// and transparency.
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

// Keeps the PNG options as plain fields beside the raster it gets from TDibGraphic. The setters
// store their values unchecked, except the compression level, which is clamped.
class TPngGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TPngGraphic"; }
  // Returns a new object with default settings, not a copy of this one's gamma, colours or flags.
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TPngGraphic>();
  }

  // The eight signature bytes 137 80 78 71 13 10 26 10.
  bool CanLoadFromStream(TStream& Stream) override;
  void ReadImage(TStream& Stream, int ImageIndex) override;
  void SaveToStream(TStream& Stream) override;
  // From another TPngGraphic the PNG settings are copied before the raster.
  void Assign(const TPersistent* Source) override;

  double Gamma() const { return FGamma; }
  void SetGamma(double Value) { FGamma = Value; }
  TColorValue BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColorValue Value) { FBackgroundColor = Value; }
  TColorValue PngTransparentColor() const { return FPngTransparentColor; }
  void SetPngTransparentColor(TColorValue Value) { FPngTransparentColor = Value; }
  bool UseBackgroundColor() const { return FUseBackgroundColor; }
  void SetUseBackgroundColor(bool Value) { FUseBackgroundColor = Value; }
  // 0 fast, 1 normal, 2 best (zlib levels 1, 5 and 9).
  int CompressionLevel() const { return FCompressionLevel; }
  // Out-of-range levels are clamped, not rejected: -3 becomes 0 and 7 becomes 2.
  void SetCompressionLevel(int Value) { FCompressionLevel = Value < 0 ? 0 : Value > 2 ? 2 : Value; }
  bool Interlaced() const { return FInterlaced; }
  void SetInterlaced(bool Value) { FInterlaced = Value; }
  bool HasBackground() const { return FHasBackground; }
  void SetHasBackground(bool Value) { FHasBackground = Value; }
  bool IsTransparent() const { return FTransparent; }
  void SetIsTransparent(bool Value) { FTransparent = Value; }

 private:
  // Defaults for a new object are gamma 0.5, both colours 0, compression 1 (normal), interlacing
  // on, no background and no transparency.
  double FGamma = 0.5;
  TColorValue FBackgroundColor = 0;
  TColorValue FPngTransparentColor = 0;
  // Independent of FHasBackground; neither setter changes the other.
  bool FUseBackgroundColor = false;
  int FCompressionLevel = 1;
  bool FInterlaced = true;
  bool FHasBackground = false;
  bool FTransparent = false;
};

}  // namespace vev
