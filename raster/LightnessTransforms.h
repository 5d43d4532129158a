// Contrast and brightness: both move the lightness of every pixel in the
// hexcone hue-saturation-lightness model, computed in single precision, and
// keep hue and saturation.
#pragma once

#include <cstdint>

#include "raster/ImageTransform.h"

namespace vev {

struct THsl {
  float H = -1;  // 0 .. 1, or -1 when undefined (grey)
  float S = 0;
  float L = 0;
};

THsl RgbToHsl(uint8_t R, uint8_t G, uint8_t B);
// Red, green and blue bytes of a colour (Out[0] red, Out[1] green, Out[2] blue).
void HslToRgb(const THsl& Hsl, uint8_t Out[3]);

// Base of the two: every pixel through the colour model with a new lightness.
class TLightnessTransform : public TImageTransform {
 public:
  void Apply(TDibGraphic& Graphic) override;
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override {
    ApplyOnCopy(Source, Dest);
  }

 protected:
  // The new lightness of L, before it is clamped to 0 .. 1.
  virtual double NewLightness(float L) const = 0;
};

class TContrastTransform : public TLightnessTransform {
 public:
  std::string ClassName() const override { return "TContrastTransform"; }

  int Amount() const { return FAmount; }
  // Clamped to 0 .. 100.
  void SetAmount(int Value) { FAmount = Value < 0 ? 0 : Value > 100 ? 100 : Value; }
  // False lowers the contrast.
  bool AddContrast() const { return FAddContrast; }
  void SetAddContrast(bool Value) { FAddContrast = Value; }

 protected:
  double NewLightness(float L) const override;

 private:
  int FAmount = 5;
  bool FAddContrast = true;
};

class TBrightnessTransform : public TLightnessTransform {
 public:
  std::string ClassName() const override { return "TBrightnessTransform"; }

  double BrightnessPercent() const { return FBrightnessPercent; }
  // Clamped to -100 .. 100.
  void SetBrightnessPercent(double Value);

 protected:
  double NewLightness(float L) const override;

 private:
  double FBrightnessPercent = 5;
};

}  // namespace vev
