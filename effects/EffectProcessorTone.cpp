// Tone and colour operations of the effect processor: each configures one or
// a few transforms or blends, hands them the processor's progress event and
// fires OnEffectApplied when the item has changed.
#include <algorithm>

#include "effects/Blender.h"
#include "effects/EffectProcessor.h"
#include "model/RawSettings.h"
#include "platform/Bitmap.h"
#include "raster/BasicTransforms.h"
#include "raster/ConvolutionTransforms.h"
#include "raster/Histogram.h"
#include "raster/LightnessTransforms.h"
#include "raster/ToneTransforms.h"
#include "raster/VarenneTransforms.h"

namespace vev {

namespace {

// Transform runs Raster's transform with the processor's progress event.
template <class T>
void RunTransform(T& Transform, const TProgressEvent& Progress, TDibGraphic& Raster) {
  // The event is set before Apply so that the transform can report progress during this pass.
  Transform.OnProgress = Progress;
  Transform.Apply(Raster);
}

// Raster := Layer blended onto Raster by Mode at Strength on all channels.
void BlendOnto(TDibGraphic& Raster, const TGraphic& Layer, uint8_t Mode, int Strength,
               const TProgressEvent& Progress) {
  // The blend writes into the separate bitmap Blended, and Raster takes Blended's pixels only
  // after the whole blend has run.
  TBlender Blender;
  Blender.OnBlendProgress = Progress;
  TBitmap Blended;
  Blender.BlendInto(Mode, Raster, Layer, Blended, kNoColor, kNoColor, kAllChannels, Strength);
  Raster.Assign(&Blended);
}

// Gives the median of one histogram plane of Bitmap; every other statistic that GetStatistics
// fills is dropped.
uint8_t MedianOf(TBitmap& Bitmap, uint8_t Plane) {
  THistogram Histogram;
  GetHistogram(Bitmap, Plane, Histogram);
  int32_t Count;
  uint8_t Min, Median, Mode, Max;
  double Mean, StdDev, Skewness, Kurtosis;
  Histogram.GetStatistics(Count, Min, Median, Mode, Max, Mean, StdDev, Skewness, Kurtosis);
  return Median;
}

// The colour AutoColorCorrection overlays: the inverse of the median colour
// shifted towards grey by the gray rule. R, G, B in and out.
void CorrectionColor(int Rgb[3], int GrayRule) {
  // Each channel is inverted, and 255 % 255 is 0, so a median of 255 gives 255, as a median of 0
  // does. Worked: median (200, 100, 50) becomes (55, 155, 205), so Largest is 205, Smallest 55 and
  // Average 415 / 3 = 138.
  for (int I = 0; I < 3; ++I) Rgb[I] = 255 - Rgb[I] % 255;
  const int Largest = std::max({Rgb[0], Rgb[1], Rgb[2]});
  const int Smallest = std::min({Rgb[0], Rgb[1], Rgb[2]});
  const int Average = (Rgb[0] + Rgb[1] + Rgb[2]) / 3;
  int Gray = 128;
  // With that colour, rule 0 adds 50, giving (105, 205, 255) after the cap. Rule 1 adds 67, rule 2
  // adds 150, and any rule outside 0 to 3 adds 128.
  switch (GrayRule) {
    case 0:
      Gray = 255 - Largest;
      break;
    case 1:
      Gray = Largest - Average;
      break;
    case 2:
      Gray = Largest - Smallest;
      break;
    case 3:
      Gray = Average;
      break;
    default:
      break;
  }
  // Rule 3 computes a value but keeps the inverted colour as it is; every other rule adds Gray to
  // each channel, capped at 255.
  if (GrayRule != 3)
    for (int I = 0; I < 3; ++I) Rgb[I] = std::min(Rgb[I] + Gray, 255);
}

// Paints every pixel of Bitmap one colour, writing three bytes a pixel in blue, green, red order,
// so Bitmap's rows must hold 24-bit pixels.
void FillBitmap(TBitmap& Bitmap, const int Rgb[3]) {
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    uint8_t* P = Bitmap.ScanLine(Y);
    for (int X = 0; X < Bitmap.Width(); ++X, P += 3) {
      P[0] = static_cast<uint8_t>(Rgb[2]);
      P[1] = static_cast<uint8_t>(Rgb[1]);
      P[2] = static_cast<uint8_t>(Rgb[0]);
    }
  }
}

}  // namespace

void TEffectProcessor::Brightness(TImageItem& Item, int Percent) {
  // A zero percent returns at once: no transform runs and OnEffectApplied does not fire.
  if (Percent == 0) return;
  TBrightnessTransform Transform;
  Transform.SetBrightnessPercent(Percent);
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::Contrast(TImageItem& Item, int Amount) {
  TContrastTransform Transform;
  // The sign chooses between adding and removing contrast, and the transform gets the magnitude,
  // so -30 removes 30. Zero still runs the transform and fires the event.
  Transform.SetAddContrast(Amount >= 0);
  Transform.SetAmount(Amount < 0 ? -Amount : Amount);
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::Gamma(TImageItem& Item, double Value) {
  TGammaTransform Transform;
  Transform.SetGammaValue(Value);
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

// Stretches the contrast first, then runs the Varenne transform with the signed strength, in mode
// 6 for a negative strength and mode 5 for a positive one; zero does nothing at all.
void TEffectProcessor::Lighten(TImageItem& Item, int Strength) {
  if (Strength == 0) return;
  TAutoContrastTransform Stretch;
  RunTransform(Stretch, OnProgress, *Item.Graphic());
  TVarenneColorTransform Transform;
  Transform.SetMode(Strength < 0 ? 6 : 5);
  Transform.SetStrength(Strength);
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

// Mode 2 for a negative strength and mode 1 for a positive one; zero changes nothing and fires no
// event.
void TEffectProcessor::Saturate(TImageItem& Item, int Strength) {
  if (Strength == 0) return;
  TVarenneColorTransform Transform;
  Transform.SetMode(Strength < 0 ? 2 : 1);
  Transform.SetStrength(Strength);
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::EnhContrast(TImageItem& Item) {
  TAutoContrastTransform Transform;
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::Sharpen(TImageItem& Item, int Amount) {
  TUnSharpMaskTransform Transform;
  Transform.SetBias(Amount);
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::Smooth(TImageItem& Item, int Amount) {
  TBlurTransform Transform;
  Transform.SetBias(Amount);
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::Negative(TImageItem& Item) {
  TNegativeTransform Transform;
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::Sephia(TImageItem& Item, const TAutoLevelColorValues& Levels) {
  TSephiaTransform Transform;
  Transform.Levels() = Levels.ToColorLevels();
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::ColorCorrection(TImageItem& Item, const TAutoLevelColorValues& Levels) {
  TColorBalanceTransform Transform;
  Transform.Levels() = Levels.ToColorLevels();
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::AutoLevels(TImageItem& Item, int Level,
                                  const TAutoLevelColorValues* Levels) {
  TAutoLevelTransform Transform;
  Transform.SetDefaultLevel(Level);
  // Without Levels the transform keeps its own levels, and only the default level is set.
  if (Levels) Transform.Levels() = Levels->ToColorLevels();
  RunTransform(Transform, OnProgress, *Item.Graphic());
  EffectApplied(Item);
}

// Overlays one flat colour, derived from the picture's median red, green and blue, onto the
// picture at Strength.
void TEffectProcessor::AutoColorCorrection(TImageItem& Item, int Strength, int GrayRule) {
  TDibGraphic& Raster = *Item.Graphic();
  TBitmap Layer;
  // The copy first gives the medians and then becomes the flat overlay layer, so the medians must
  // be read before FillBitmap overwrites it.
  Layer.Assign(&Raster);
  int Rgb[3] = {MedianOf(Layer, hpRed), MedianOf(Layer, hpGreen), MedianOf(Layer, hpBlue)};
  CorrectionColor(Rgb, GrayRule);
  FillBitmap(Layer, Rgb);
  BlendOnto(Raster, Layer, bmOverlay, Strength, OnProgress);
  EffectApplied(Item);
}

// Sepia-tones a scratch copy with Level on red, green and blue, then blends it onto the item by
// Mode at strength 256. The inner processor has no events, so the item gets one OnEffectApplied,
// and only the blend reports progress.
void TEffectProcessor::ToneWithOwnSepia(TImageItem& Item, int Level, uint8_t Mode) {
  TImageItem Scratch;
  Scratch.Graphic()->Assign(Item.Graphic());
  TAutoLevelColorValues Levels(nullptr, "Levels");
  for (TAutoLevelColor Plane : {alcRed, alcGreen, alcBlue}) Levels.AddValue(Plane, Level);
  TEffectProcessor Inner;  // no events
  Inner.Sephia(Scratch, Levels);
  BlendOnto(*Item.Graphic(), *Scratch.Graphic(), Mode, 256, OnProgress);
  EffectApplied(Item);
}

// The difference is taken in 64 bits so that 255 - Amount cannot overflow for a very negative
// Amount. Amount 0 gives level 255 and Amount -100 gives 355, toned with a multiply blend.
void TEffectProcessor::EnrichShadow(TImageItem& Item, int Amount) {
  // A level beyond 25500 % tones every grey but black to 255, as any larger one.
  ToneWithOwnSepia(Item, static_cast<int>(std::min<int64_t>(int64_t{255} - Amount, 25500)),
                   bmMultiply);
}

void TEffectProcessor::HighKey(TImageItem& Item, int Amount) {
  ToneWithOwnSepia(Item, Amount, bmScreen);
}

// Makes a soft, dull copy and overlays it: blur radius Amount / 5, gamma 2, contrast lowered by
// Amount / 10, and overlay strength 256 * Amount / 100. Amount 50 gives radius 10, contrast -5 and
// strength 128. The inner processor is given only the progress event.
void TEffectProcessor::Glamour(TImageItem& Item, int Amount) {
  TImageItem Scratch;
  Scratch.Graphic()->Assign(Item.Graphic());
  TEffectProcessor Inner;
  Inner.OnProgress = OnProgress;
  // The division is done in integers before the conversion, so Amount 12 gives radius 2.0, not
  // 2.4.
  Inner.GaussianBlur(Scratch, true, static_cast<double>(Amount / 5), true);
  Inner.Gamma(Scratch, 2.0);
  Inner.Contrast(Scratch, -Amount / 10);
  // Strengths beyond 0 .. 256 count as the nearer end; amounts are bounded
  // first so that the product cannot overflow.
  BlendOnto(*Item.Graphic(), *Scratch.Graphic(), bmOverlay,
            MulDiv(256, std::clamp(Amount, -1000, 1000), 100), OnProgress);
  EffectApplied(Item);
}

// Lightens slightly, runs automatic levels at -10 with an empty level set, then overlays the
// correction colour at strength 60 with gray rule 0. Each step fires OnEffectApplied itself, and
// the last line fires it once more.
void TEffectProcessor::AutoFix(TImageItem& Item) {
  TAutoLevelColorValues NoLevels(nullptr, "Levels");
  Lighten(Item, 1);
  AutoLevels(Item, -10, &NoLevels);
  AutoColorCorrection(Item, 60, 0);
  EffectApplied(Item);
}

}  // namespace vev
