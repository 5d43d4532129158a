// Combines a base image with a layer channel by channel through one of 28
// numbered blend modes, at a strength, optionally on some channels only and
// with a key colour; plus the stepped gradient and its multiply overlay.
#pragma once

#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Graphic.h"
#include "raster/ImageTransform.h"

namespace vev {

// Channel set bits: 1 red, 2 green, 4 blue.
constexpr uint8_t kChannelRed = 1;
constexpr uint8_t kChannelGreen = 2;
constexpr uint8_t kChannelBlue = 4;
constexpr uint8_t kAllChannels = 7;
// "No colour" for the key and replacement colours.
constexpr int32_t kNoColor = -1;

// The numbered blend modes.
enum TBlendMode : uint8_t {
  bmNormal = 0,
  bmAverage,
  bmMultiply,
  bmScreen,
  bmDarken,
  bmLighten,
  bmDifference,
  bmNegation,
  bmExclusion,
  bmOverlay,
  bmHardLight,
  bmMidtoneDarken,
  bmSoftLight,
  bmColorDodge,
  bmColorBurn,
  bmInverseColorDodge,
  bmInverseColorBurn,
  bmSoftDodge,
  bmSoftBurn,
  bmReflect,
  bmGlow,
  bmFreeze,
  bmHeat,
  bmAdditive,
  bmSubtractive,
  bmInterpolation,
  bmStamp,
  bmExclusiveOr,
};
constexpr int kBlendModeCount = 28;

class TBlender : public TImageTransform {
 public:
  // A blend function takes the base byte A and the layer byte B.
  using TBlendFunction = uint8_t (*)(int A, int B);

  std::string ClassName() const override { return "TBlender"; }

  // The function of Mode (taken modulo 128), or nullptr for modes 28 to 127.
  static TBlendFunction GetBlendFunction(uint8_t Mode);
  // One channel of a blend: f(A, B) mixed into A at Strength (limited to
  // 0..256) as A + ((f - A) * Strength) div 256; A for modes without a function.
  static uint8_t BlendValue(uint8_t Mode, int A, int B, int Strength);
  // A + ((F - A) * Strength) div 256 for Strength 0..256 (F itself at 256).
  static uint8_t MixByStrength(int A, int F, int Strength);

  // Dest := Base blended with Layer. Strength is limited to 0..256 (256 = the
  // full blend result). KeyColor and ReplaceColor are platform colours or -1:
  // layer pixels of KeyColor give the base pixel, or ReplaceColor when it is
  // set. Nothing happens when the mode selects no function.
  void Blend(uint8_t Mode, const TGraphic& Base, const TGraphic& Layer, TBitmap& Dest,
             int32_t KeyColor, int32_t ReplaceColor, uint8_t Channels, int Strength);
  // Blend into a fresh bitmap, then assign that to Dest (empty when the mode
  // selects no function).
  void BlendInto(uint8_t Mode, const TGraphic& Base, const TGraphic& Layer, TBitmap& Dest,
                 int32_t KeyColor, int32_t ReplaceColor, uint8_t Channels, int Strength);
  // Screen (mode 3) at full strength on all channels, keyed, no replacement.
  void BlendScreenKeyed(const TGraphic& Base, const TBitmap& Layer, int32_t KeyColor,
                        TBitmap& Dest);

  // The layer as a raster, resized (without interpolation) to the base's size
  // when the sizes differ, then screened over the base at full strength on all
  // channels: white layer pixels give Color (or the base pixel when Color is
  // kNoColor).
  void BlendResizedLayer(const TBitmap& Base, const TBitmap& Layer, TColor Color, TBitmap& Dest);

  // Paints a stepped gradient of 256 strips into Rect: Kind 0 left to right,
  // 1 top to bottom, 2 concentric frames; other kinds only fill Rect. Steps 50
  // spans Rect exactly, fewer compress the gradient towards the start edge.
  static void GradientFill(TCanvas& Canvas, TColor StartColor, TColor EndColor, const TRect& Rect,
                           uint8_t Kind, int Steps);
  // Dest := Source multiplied (mode 2) with a gradient of its size. StartColor
  // clNone stands for RGB(97, 148, 231). Does nothing when either is missing.
  void Polarize(const TGraphic* Source, TGraphic* Dest, TColor StartColor, TColor EndColor,
                uint8_t Kind, int Steps);

  // The blender's own progress event, separate from the inherited OnProgress.
  TProgressEvent OnBlendProgress;
};

}  // namespace vev
