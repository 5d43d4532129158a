// Fixed tone and colour adjustments: a per-pixel mode (saturation, contrast,
// lightness, colour casts) and a convolution colour filter, both on a 24-bit
// working bitmap.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/ImageTransform.h"

namespace vev {

class TBitmap;

class TRvbVarenneTransform : public TImageTransform {
 public:
  TRvbVarenneTransform();
  ~TRvbVarenneTransform() override;
  std::string ClassName() const override { return "TRvbVarenneTransform"; }

  // 0 is taken as 1.
  int32_t KernelDivisor() const { return FKernelDivisor; }
  void SetKernelDivisor(int32_t Value) { FKernelDivisor = Value; }
  // Coefficient of row Row and column Col (0 .. 4) of the 5 x 5 grid.
  int32_t Kernel(int Row, int Col) const { return FKernel[Row * 5 + Col]; }
  void SetKernel(int Row, int Col, int32_t Value) { FKernel[Row * 5 + Col] = Value; }
  // 0 none, 1 .. 12 a ready-made kernel (LoadColorFilter).
  uint8_t ColorFilter() const { return FColorFilter; }
  void SetColorFilter(uint8_t Value) { FColorFilter = Value; }
  // 0 none, 1 .. 12 a per-pixel adjustment.
  uint8_t Mode() const { return FMode; }
  void SetMode(uint8_t Value) { FMode = Value; }

  // Loads the kernel and divisor of a colour filter (3 x 3 kernels into the
  // centre of the grid); false for an unknown filter.
  bool LoadColorFilter(uint8_t Filter);

 protected:
  // The per-pixel adjustment of Mode with strength S (0 .. 5), in place.
  void AdjustPixels(int S);
  // The convolution filter of the current kernel, reading the neighbours from
  // a copy of the image (edges: the pixel itself stands for a missing neighbour).
  void FilterPixels();

  int32_t FKernelDivisor = 0;
  int32_t FKernel[25] = {};
  uint8_t FColorFilter = 0;
  std::unique_ptr<TBitmap> FWorkingBitmap;
  uint8_t FMode = 0;
};

class TVarenneColorTransform : public TRvbVarenneTransform {
 public:
  std::string ClassName() const override { return "TVarenneColorTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override {
    ApplyOnCopy(Source, Dest);
  }

  int32_t Strength() const { return FStrength; }
  // Clamped to -5 .. 5.
  void SetStrength(int32_t Value) { FStrength = Value < -5 ? -5 : Value > 5 ? 5 : Value; }

 private:
  int32_t FStrength = 1;
};

}  // namespace vev
