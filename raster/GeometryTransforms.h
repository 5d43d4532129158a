// Transforms that move pixels without changing them: flips, rotation and crop.
// They keep the source's format and palette and copy palette indices of
// indexed images and colour values of true-colour images.
#pragma once

#include "raster/ImageTransform.h"
#include "raster/RasterRoutines.h"

namespace vev {

class TFlipHorizontalTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TFlipHorizontalTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};

class TFlipVerticalTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TFlipVerticalTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};

// Clockwise rotation on screen. Whole multiples of 90 degrees (to three
// decimals) turn pixels exactly; other angles rotate freely into a larger
// image whose uncovered pixels get FillColor.
class TRotateTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TRotateTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  double Degrees() const { return FDegrees; }
  void SetDegrees(double Value) { FDegrees = Value; }
  TColorValue FillColor() const { return FFillColor; }
  void SetFillColor(TColorValue Value) { FFillColor = Value; }

  // 0, 90, 180 or 270 for an angle that is a whole number to three decimals
  // (taken modulo 360), -1 for a free rotation.
  static int QuarterTurn(double Degrees);

 private:
  void RotateFree(const TDibGraphic& Source, TDibGraphic& Dest);

  double FDegrees = 90;
  TColorValue FFillColor = 0xFFFFFF;
};

// Cuts a rectangle out of the image, given as margins or as a rectangle.
class TCropTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TCropTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int CropLeft() const { return FCropLeft; }
  int CropTop() const { return FCropTop; }
  int CropRight() const { return FCropRight; }
  int CropBottom() const { return FCropBottom; }
  bool RectangleMode() const { return FRectangleMode; }
  void SetCropLeft(int Value) { FCropLeft = Value; }
  void SetCropTop(int Value) { FCropTop = Value; }
  void SetCropRight(int Value) { FCropRight = Value; }
  void SetCropBottom(int Value) { FCropBottom = Value; }
  // With it the four values are a rectangle (right and bottom excluded),
  // without it margins from the four edges.
  void SetRectangleMode(bool Value) { FRectangleMode = Value; }

 private:
  int FCropLeft = 0;
  int FCropTop = 0;
  int FCropRight = 0;
  int FCropBottom = 0;
  bool FRectangleMode = false;
};

}  // namespace vev
