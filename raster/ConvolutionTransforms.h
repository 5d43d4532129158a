// The general convolution with a kernel of up to 7 x 7 integer coefficients,
// a divisor and a bias, and the three ready-made filters built on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/ImageTransform.h"

namespace vev {

class TConvolutionTransformEx : public TImageTransform {
 public:
  TConvolutionTransformEx();
  std::string ClassName() const override { return "TConvolutionTransformEx"; }
  // Any source format; Dest becomes true colour. Pixels closer to the border
  // than the kernel's radius keep their colour.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
  // The same filter on one grey plane: Source a 256-shades-of-gray image
  // whose bytes are the values, Dest receives the result in the same form.
  // Each byte is what ApplyOnDest gives on every channel of a colour image
  // whose three channels are this plane.
  void ApplyToPlane(const TDibGraphic& Source, TDibGraphic& Dest);

  // The weighted sum is divided by it; 0 is taken as 1.
  int32_t KernelDivisor() const { return FKernelDivisor; }
  void SetKernelDivisor(int32_t Value) { FKernelDivisor = Value; }
  // Added after the division.
  int32_t Bias() const { return FBias; }
  void SetBias(int32_t Value) { FBias = Value; }
  // Coefficient of the neighbour (DX, DY), both -3 .. 3.
  int16_t Kernel(int DX, int DY) const { return FKernel[(DY + 3) * 7 + (DX + 3)]; }
  void SetKernel(int DX, int DY, int16_t Value) { FKernel[(DY + 3) * 7 + (DX + 3)] = Value; }
  // 0: 3 x 3, 1: 5 x 5, 2: 7 x 7 (the centre block of the grid); others fail
  // with "Incorrect filter size".
  uint8_t FilterSize() const { return FFilterSize; }
  void SetFilterSize(uint8_t Value) { FFilterSize = Value; }
  const std::string& FilterName() const { return FFilterName; }
  void SetFilterName(const std::string& Value) { FFilterName = Value; }

 protected:
  // The inner pixels of Dest from In, both with PixelBytes bytes a pixel.
  void Convolve(const TDibGraphic& In, TDibGraphic& Dest, int PixelBytes);
  // Sets the centre block of Size x Size rows from the top (the rest zero).
  void SetKernelBlock(int Size, const int16_t* Rows);

  int32_t FKernelDivisor = 1;
  int32_t FBias = 0;
  int16_t FKernel[49] = {};
  uint8_t FFilterSize = 0;
  std::string FFilterName = "Base filter";
};

// The convolution row by row, for kernels symmetric in both directions whose
// sums stay exact in single precision (the ready-made filters): source rows
// are put in order into a ring of 2R + 1 rows, and output row Y can be made
// once rows Y - R .. Y + R are in. Filter writes the inner bytes of the row
// only (the R pixels at each end keep what the caller put there), the same
// bytes ApplyOnDest and ApplyToPlane give.
class TConvolutionRows {
 public:
  TConvolutionRows(const TConvolutionTransformEx& Filter, int Width, int PixelBytes);
  // Whether this road applies to the filter's kernel.
  bool Exact() const { return FExact; }
  int Radius() const { return FR; }
  void Put(int Y, const uint8_t* Row);
  void Filter(int Y, uint8_t* Out);

 private:
  float* RowOf(int Y) { return FRows.data() + static_cast<size_t>(Y % (2 * FR + 1)) * FRowBytes; }
  int FR = 1, FPixelBytes = 3, FLen = 0;
  size_t FRowBytes = 0;
  bool FExact = false;
  float FKF[4][4] = {};
  float FBiasD = 0, FD = 1, FTop = 255;
  std::vector<float> FRows, FPairs;
};

// The 7 x 7 blur of the VEV mask, weights out of 999.
class TBlurGaussianTransform : public TConvolutionTransformEx {
 public:
  TBlurGaussianTransform();
  std::string ClassName() const override { return "TBlurGaussianTransform"; }
};

class TBlurTransform : public TConvolutionTransformEx {
 public:
  TBlurTransform();
  std::string ClassName() const override { return "TBlurTransform"; }
};

class TUnSharpMaskTransform : public TConvolutionTransformEx {
 public:
  TUnSharpMaskTransform();
  std::string ClassName() const override { return "TUnSharpMaskTransform"; }
};

}  // namespace vev
