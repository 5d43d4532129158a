// Resizing: a plain stretch (point sampling, or area averaging for large
// true-colour images) or two-pass separable resampling with one of six filters.
#pragma once

#include <cstdint>

#include "raster/ImageTransform.h"
#include "raster/Palettes.h"

namespace vev {

enum TInterpolationFilter : uint8_t {
  ifTriangle = 0,
  ifHermite = 1,
  ifBell = 2,
  ifBSpline = 3,
  ifLanczos3 = 4,
  ifMitchell = 5,
};

// The filter's value at X, in single precision, and its support (the distance
// beyond which it is 0). Values beyond ifMitchell act as ifTriangle.
float FilterValue(TInterpolationFilter Filter, float X);
float FilterSupport(TInterpolationFilter Filter);

class TResizeTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TResizeTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  // Result size.
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int Value) { FWidth = Value; }
  void SetHeight(int Value) { FHeight = Value; }
  bool Interpolated() const { return FInterpolated; }
  void SetInterpolated(bool Value) { FInterpolated = Value; }
  TInterpolationFilter Filter() const { return FFilter; }
  void SetFilter(TInterpolationFilter Value) { FFilter = Value; }
  // With ForceFormat the result takes Format, else the source's format.
  bool ForceFormat() const { return FForceFormat; }
  void SetForceFormat(bool Value) { FForceFormat = Value; }
  TImageFormat Format() const { return FFormat; }
  void SetFormat(TImageFormat Value) { FFormat = Value; }

  // True-colour sources of more pixels than this are averaged when stretched
  // without interpolation; smaller or indexed ones are point-sampled.
  static constexpr int64_t kAveragingMinPixels = 1024;

 private:
  void Stretch(const TDibGraphic& Source, TDibGraphic& Dest);
  void AreaAverage(const TDibGraphic& Source, TDibGraphic& Dest);
  void Resample(const TDibGraphic& Source, TDibGraphic& Dest);

  int FWidth = 300;
  int FHeight = 200;
  bool FInterpolated = false;
  TInterpolationFilter FFilter = ifTriangle;
  bool FForceFormat = false;
  TImageFormat FFormat = ifTrueColor;
};

}  // namespace vev
