// Small whole-image transforms: anti-alias of black-and-white images, the 3 x 3
// convolution and emboss, negative, gamma and the conversion to grey.
#pragma once

#include <array>
#include <cstdint>

#include "raster/ImageTransform.h"
#include "raster/Palettes.h"

namespace vev {

// Shrinks (or keeps the size of) a black-and-white image into 256 greys, each
// grey the share of white source pixels it covers.
class TAntiAliasTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TAntiAliasTransform"; }
  // Only black-and-white images change; others are left as they are.
  void Apply(TDibGraphic& Graphic) override;
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  // Result size; 0 stands for the source's size.
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int Value) { FWidth = Value; }
  void SetHeight(int Value) { FHeight = Value; }

 private:
  int FWidth = 0;
  int FHeight = 0;
};

// 3 x 3 convolution of red, green and blue; the one-pixel border is copied.
class TConvolutionTransform : public TImageTransform {
 public:
  TConvolutionTransform();
  std::string ClassName() const override { return "TConvolutionTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  // Coefficient of row Row (from the top) and column Col of the 3 x 3 grid.
  int8_t Kernel(int Row, int Col) const { return FKernel[Row][Col]; }
  void SetKernel(int Row, int Col, int8_t Value) { FKernel[Row][Col] = Value; }
  // 0 is taken as 1.
  int8_t KernelDivisor() const { return FKernelDivisor; }
  void SetKernelDivisor(int8_t Value) { FKernelDivisor = Value; }

 protected:
  int8_t FKernel[3][3];
  int8_t FKernelDivisor = 1;
};

class TEmbossTransform : public TConvolutionTransform {
 public:
  TEmbossTransform();
  std::string ClassName() const override { return "TEmbossTransform"; }
};

// Inverts an image in place: the stored bytes of black-and-white and grey
// images, the palette of colour-indexed images, the pixels of true colour.
class TNegativeTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TNegativeTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override {
    ApplyOnCopy(Source, Dest);
  }
};

// Gamma correction through a table; the result is true colour.
class TGammaTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TGammaTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  double GammaValue() const { return FGammaValue; }
  // Clamped to 0.1 .. 7.
  void SetGammaValue(double Value);

  // T[0] = 0, T[i] = round(Power(i / 255, 1 / Gamma) * 255).
  static std::array<uint8_t, 256> GammaTable(double Gamma);

 private:
  double FGammaValue = 1.0;
};

// The weighted grey of a pixel, the weights taken in whole thousandths:
// (r * R + g * G + b * B) div 1000 limited to 0 .. 255.
class TGreyWeights {
 public:
  TGreyWeights(double Red, double Green, double Blue);
  uint8_t Grey(unsigned R, unsigned G, unsigned B) const {
    const int64_t V = (FRed[R] + FGreen[G] + FBlue[B]) / 1000;
    return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
  }
  // The grey of each of Width 24-bit pixels (blue, green, red) into Out.
  void Row(const uint8_t* Bgr, uint8_t* Out, int Width) const;

 private:
  int64_t FRed[256], FGreen[256], FBlue[256];
};

// Weighted grey of every pixel, into a grey (or any other) format.
class TConvertToGrayTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TConvertToGrayTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  double RedWeight() const { return FRedWeight; }
  double GreenWeight() const { return FGreenWeight; }
  double BlueWeight() const { return FBlueWeight; }
  TImageFormat TargetFormat() const { return FTargetFormat; }
  void SetRedWeight(double Value) { FRedWeight = Value; }
  void SetGreenWeight(double Value) { FGreenWeight = Value; }
  void SetBlueWeight(double Value) { FBlueWeight = Value; }
  void SetTargetFormat(TImageFormat Value) { FTargetFormat = Value; }

 private:
  double FRedWeight = 0.299;
  double FGreenWeight = 0.587;
  double FBlueWeight = 0.114;
  TImageFormat FTargetFormat = ifGray256;
};

}  // namespace vev
