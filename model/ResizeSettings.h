// How an image is resized: target size, resolution, how the proportions are
// kept, and the interpolation. The effect engine's Resize and the thumbnail
// and web output read it.
#pragma once

#include <cstdint>

#include "model/core/XOMObject.h"
#include "raster/Palettes.h"
#include "raster/ResizeTransform.h"

namespace vev {

// Which side a proportional resize fits: the one that needs it (rsAuto), or
// always the width or the height.
enum TResizeSide : uint8_t { rsAuto = 0, rsWidth = 1, rsHeight = 2 };

class TResizeSettings : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  // Width -1 asks for the thumbnail size and -2 for the image's own size.
  static constexpr int32_t kThumbnailSize = -1;
  static constexpr int32_t kOwnSize = -2;

  TResizeSettings() { Reset(); }

  // Width 640, Height 480, Resolution 96, Proportional, rsAuto, not
  // MaintainRatio, not Interpolated, ifLanczos3, ifTrueColor.
  void Reset();

  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t V) { FWidth = V; }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t V) { FHeight = V; }
  double Resolution() const { return FResolution; }
  void SetResolution(double V) { FResolution = V; }
  bool Proportional() const { return FProportional; }
  void SetProportional(bool V) { FProportional = V; }
  TResizeSide ProportionalSetting() const { return FProportionalSetting; }
  void SetProportionalSetting(TResizeSide V) { FProportionalSetting = V; }
  bool MaintainRatio() const { return FMaintainRatio; }
  void SetMaintainRatio(bool V) { FMaintainRatio = V; }
  bool Interpolated() const { return FInterpolated; }
  void SetInterpolated(bool V) { FInterpolated = V; }
  TInterpolationFilter Filter() const { return FFilter; }
  void SetFilter(TInterpolationFilter V) { FFilter = V; }
  TImageFormat Format() const { return FFormat; }
  void SetFormat(TImageFormat V) { FFormat = V; }

 private:
  int32_t FWidth = 640;
  int32_t FHeight = 480;
  double FResolution = 96.0;
  bool FProportional = true;
  TResizeSide FProportionalSetting = rsAuto;
  bool FMaintainRatio = false;
  bool FInterpolated = false;
  TInterpolationFilter FFilter = ifLanczos3;
  TImageFormat FFormat = ifTrueColor;
};

}  // namespace vev
