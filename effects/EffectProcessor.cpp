/*
 * Runs image operations on image items: each builds a transform or blender, hands it the
 * processor's progress callback, applies it to the item's raster and then fires the effect-applied
 * callback. Nested work goes through an inner processor without a model, so it fires no
 * effect-applied events of its own. The VEV blend of a dark and a light version streams bands of
 * rows into the result when both rasters are true colour, and otherwise builds a full grey mask,
 * softens it and feather-blends the copies. Shared resize settings and the web templates'
 * effect-list parts exist between InitializeEffects and FinalizeEffects, guarded by one mutex.
 */
#include "effects/EffectProcessor.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "effects/Blender.h"
#include "effects/DynamicRangeStream.h"
#include "effects/EffectList.h"
#include "effects/Feathering.h"
#include "model/ImageModel.h"
#include "platform/Bitmap.h"
#include "platform/Warnings.h"
#include "raster/BasicTransforms.h"
#include "raster/ConvolutionTransforms.h"
#include "raster/ResizeTransform.h"
#include "raster/ToneTransforms.h"

namespace vev {

TEffectProcessor::TEffectProcessor(TImageModel* Model)
    : FModel(Model), FOptions(std::make_unique<TOptions>()) {}

TEffectProcessor::~TEffectProcessor() = default;

TOptions& TEffectProcessor::Options() {
  // The model's options when the model has options, otherwise the processor's own default set.
  return FModel && FModel->Options() ? *FModel->Options() : *FOptions;
}

void TEffectProcessor::EffectApplied(TImageItem& Item) {
  if (OnEffectApplied) OnEffectApplied(&Item);
}

// --- The VEV operation ---

void TEffectProcessor::DynamicRange(TImageItem& Result, TImageItem& Dark, TImageItem& Light,
                                    uint8_t Value, uint8_t Method) {
  TDibGraphic& DarkGraphic = *Dark.Graphic();
  // An empty version or a dark raster that is not true colour takes the stepwise path.
  if (DarkGraphic.IsEmpty() || DarkGraphic.ImageFormat() != ifTrueColor ||
      Light.Graphic()->IsEmpty()) {
    DynamicRangeStepwise(Result, Dark, Light, Value, Method);
    return;
  }
  const int W = DarkGraphic.Width(), H = DarkGraphic.Height();
  // The light version is stretched to the dark one's exact size, ignoring its ratio, and the
  // change stays in Light.
  if (Light.Graphic()->Width() != W || Light.Graphic()->Height() != H) {
    TEffectProcessor Inner;
    Inner.OnProgress = OnProgress;
    TResizeSettings Settings;
    Settings.SetWidth(W);
    Settings.SetHeight(H);
    Settings.SetProportional(false);
    Settings.SetMaintainRatio(false);
    Inner.Resize(Light, Settings);
  }
  // The resize can change the light raster's format, so the format is tested only after it; the
  // stepwise path then finds the sizes already equal.
  if (Light.Graphic()->ImageFormat() != ifTrueColor) {
    DynamicRangeStepwise(Result, Dark, Light, Value, Method);
    return;
  }
  TDibGraphic& LightGraphic = *Light.Graphic();

  // The mask (grey, the midtone-darkening self blend at strength 128 and the
  // threshold), its softening and the mix, a band of rows at a time, written
  // straight into the result's raster unless the result is one of the
  // versions (then through a temporary raster): the result is the only
  // full-size picture made.
  const bool Aliased = Result.Graphic() == &DarkGraphic || Result.Graphic() == &LightGraphic;
  TDibGraphic Temporary;
  // A result that is one of the versions would be cleared by FreeFrames below before its rows were
  // read, so the bands then go to Temporary and are copied over at the end.
  TDibGraphic& Out = Aliased ? Temporary : *Result.Graphic();
  Out.FreeFrames();
  Out.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  TDynamicRangeStream Bands(Value, Method);
  Bands.OnProgress = OnProgress;
  // Each accessor hands the stream the row at index Y of its raster, so no full-size copy of
  // either version is made.
  Bands.RunRows(
      W, H, [&DarkGraphic](int Y) { return DarkGraphic.ScanLine(Y); },
      [&LightGraphic](int Y) { return LightGraphic.ScanLine(Y); },
      [&Out](int Y) { return Out.ScanLine(Y); });
  if (Aliased) Result.Graphic()->Assign(&Temporary);
}

void TEffectProcessor::DynamicRangeStepwise(TImageItem& Result, TImageItem& Dark, TImageItem& Light,
                                            uint8_t Value, uint8_t Method) {
  // Working objects of this call; all are freed on the way out, also on errors.
  TImageItem MaskItem;
  // Inner has no model, so the resize and the Heavy blur report progress through it but fire no
  // effect-applied event.
  TEffectProcessor Inner;
  Inner.OnProgress = OnProgress;
  TBitmap DarkCopy, LightCopy, MaskCopy, Output;
  TBlurGaussianTransform Blur;
  Blur.OnProgress = OnProgress;
  TResizeSettings Settings;

  // The mask starts as a copy of the dark version and is turned grey in place, so Dark itself is
  // not changed.
  DarkCopy.Assign(Dark.Graphic());
  MaskItem.Graphic()->Assign(&DarkCopy);

  TDibGraphic& LightGraphic = *Light.Graphic();
  if (LightGraphic.Width() != Dark.Graphic()->Width() ||
      LightGraphic.Height() != Dark.Graphic()->Height()) {
    Settings.SetWidth(Dark.Graphic()->Width());
    Settings.SetHeight(Dark.Graphic()->Height());
    Settings.SetProportional(false);
    Settings.SetMaintainRatio(false);
    Inner.Resize(Light, Settings);
  }
  LightCopy.Assign(Light.Graphic());

  Inner.DynamicRangeMask(MaskItem, Value);
  switch (Method) {
    // Light softens with TBlurGaussianTransform as it is set by default; Heavy uses GaussianBlur
    // at radius 4, scaled to the mask size.
    case vmLight:
      Blur.Apply(*MaskItem.Graphic());
      break;
    case vmHeavy:
      Inner.GaussianBlur(MaskItem, true, 4.0, true);
      break;
    default:
      break;  // "None" and any other number: hard edges
  }
  MaskCopy.Assign(MaskItem.Graphic());
  // The mask's raster is released once copied, so only the copies stay alive for the blend.
  MaskItem.Graphic()->ReleaseImage();

  TFeathering::FeatherBlend(DarkCopy, LightCopy, Output, MaskCopy);
  Result.Graphic()->Assign(&Output);
}

void TEffectProcessor::DynamicRangeMask(TImageItem& Item, uint8_t Threshold) {
  TEffectProcessor Inner;  // no model, no events
  TMaskTransform Mask;
  Mask.OnProgress = OnProgress;
  // Amount 0 gives the midtone-darkening strength of 128 inside Gray; Inner fires no
  // effect-applied event.
  Inner.Gray(Item, 0);
  Mask.SetThreshold(Threshold);
  Mask.Apply(*Item.Graphic());
}

void TEffectProcessor::Gray(TImageItem& Item, int Amount) {
  {
    TConvertToGrayTransform ToGray;
    ToGray.OnProgress = OnProgress;
    ToGray.Apply(*Item.Graphic());
  }
  TBlender Blender;  // reports no progress here
  TBitmap Blended;
  TDibGraphic& Raster = *Item.Graphic();
  // The blend takes strengths 0 .. 256; counted in 64 bits, any amount is safe.
  const int64_t Strength = std::clamp<int64_t>(int64_t{Amount} * 20 + 128, 0, 256);
  // The raster is blended with itself into a separate bitmap and copied back.
  Blender.BlendInto(bmMidtoneDarken, Raster, Raster, Blended, kNoColor, kNoColor, kAllChannels,
                    static_cast<int>(Strength));
  Raster.Assign(&Blended);
  EffectApplied(Item);
}

void TEffectProcessor::GaussianBlur(TImageItem& Item, bool HorizontalPass, double Radius,
                                    bool VerticalPass) {
  TDibGraphic& Raster = *Item.Graphic();
  // The radius is given for a picture 640 pixels on its longer side: a 1280 x 960 raster with
  // Radius 4 blurs at 8.
  const int S = std::max(Raster.Width(), Raster.Height());
  double R = S / 640.0 * Radius;
  // An empty raster or a zero radius would give 0, so it is replaced by 0.01.
  if (R == 0) R = 0.01;
  TGaussianBlurTransform Blur;
  Blur.OnProgress = OnProgress;
  Blur.SetRadius(R);
  Blur.SetHorizontalPass(HorizontalPass);
  Blur.SetVerticalPass(VerticalPass);
  Blur.Apply(Raster);
  EffectApplied(Item);
}

void TEffectProcessor::Resize(TImageItem& Item, TResizeSettings& Settings) {
  if (Settings.Width() == 0 && Settings.Height() == 0) return;
  TDibGraphic& Raster = *Item.Graphic();
  if (Raster.IsEmpty()) return;  // nothing to resize, and no ratio to keep

  // Sentinels, written back into the settings.
  if (Settings.Width() == -1) {
    Settings.SetWidth(480);
  } else if (Settings.Width() == -2) {
    Settings.SetWidth(Raster.Width());
    // With a proportional resize the height is also set to the raster's width; that height is not
    // used, since the proportional branch recomputes it.
    if (Settings.Proportional()) Settings.SetHeight(Raster.Width());
  }
  if (Settings.Height() == -1) {
    Settings.SetHeight(480);
  } else if (Settings.Height() == -2) {
    Settings.SetHeight(Raster.Height());
    if (Settings.Proportional()) Settings.SetWidth(Raster.Height());
  }

  TResizeTransform Transform;
  Transform.OnProgress = OnProgress;
  const double W = Raster.Width(), H = Raster.Height();
  // Round: to the nearest integer, halves to the even neighbour.
  auto Round = [](double X) { return static_cast<int>(std::nearbyint(X)); };
  int TargetW = Settings.Width(), TargetH = Settings.Height();
  if (Settings.Proportional()) {
    TResizeSide Side = Settings.ProportionalSetting();
    // Auto picks the longer side; for 4000 x 3000 with width 800 the height becomes round(0.75 *
    // 800) = 600.
    if (Side == rsAuto) Side = W > H ? rsWidth : rsHeight;
    if (Side == rsWidth)
      TargetH = Round(H / W * Settings.Width());
    else
      TargetW = Round(W / H * Settings.Height());
  } else if (Settings.MaintainRatio()) {
    // Maintaining the ratio becomes a proportional resize on the longer side; the copy keeps the
    // settings fields copied here, and the inner processor gets only the model, not this
    // processor's callbacks.
    TResizeSettings Copy;
    Copy.SetWidth(Settings.Width());
    Copy.SetHeight(Settings.Height());
    Copy.SetResolution(Settings.Resolution());
    Copy.SetInterpolated(Settings.Interpolated());
    Copy.SetFilter(Settings.Filter());
    Copy.SetFormat(Settings.Format());
    Copy.SetMaintainRatio(Settings.MaintainRatio());
    Copy.SetProportional(true);
    Copy.SetProportionalSetting(W > H ? rsWidth : rsHeight);
    TEffectProcessor Inner(FModel);
    Inner.Resize(Item, Copy);
    return;
  }

  Transform.SetWidth(TargetW);
  Transform.SetHeight(TargetH);
  Transform.SetInterpolated(Settings.Interpolated());
  if (Settings.Interpolated()) {
    Transform.SetFilter(Settings.Filter());
    // A format change happens only in an interpolated resize.
    if (Settings.Format() != Raster.ImageFormat()) {
      Transform.SetForceFormat(true);
      Transform.SetFormat(Settings.Format());
      if (Settings.Format() == ifColor16 || Settings.Format() == ifColor256)
        ShowWarning(
            "Information",
            "When converting to 16 or 256 colors it is\nrecommended to use the Format Conversion "
            "operation\nas the Resize operation will not perform color\nquantization.");
    }
  }
  Transform.Apply(Raster);
  EffectApplied(Item);
}

// --- Self blends ---

void TEffectProcessor::SelfBlend(TImageItem& Item, uint8_t Mode, int Amount) {
  TBlender Blender;
  Blender.OnBlendProgress = OnProgress;
  TDibGraphic& Raster = *Item.Graphic();
  TBitmap Blended;
  // Both inputs are the item's raster, so the mode blends the picture with itself at strength
  // Amount.
  Blender.BlendInto(Mode, Raster, Raster, Blended, kNoColor, kNoColor, kAllChannels, Amount);
  Raster.Assign(&Blended);
  EffectApplied(Item);
}

void TEffectProcessor::FillFlash(TImageItem& Item, int Amount) {
  SelfBlend(Item, bmScreen, Amount);
}

void TEffectProcessor::DarkenBackground(TImageItem& Item, int Amount) {
  SelfBlend(Item, bmMultiply, Amount);
}

// --- The unit ---

namespace {
std::mutex& UnitLock() {
  static std::mutex Lock;
  return Lock;
}
std::unique_ptr<TResizeSettings>& UnitResizeSettings() {
  static std::unique_ptr<TResizeSettings> Settings;
  return Settings;
}
}  // namespace

TResizeSettings& EffectResizeSettings() {
  std::lock_guard<std::mutex> Guard(UnitLock());
  // Made on first use when InitializeEffects has not run; the reference outlives the lock and must
  // not be used after FinalizeEffects frees the settings.
  if (!UnitResizeSettings()) UnitResizeSettings() = std::make_unique<TResizeSettings>();
  return *UnitResizeSettings();
}

void InitializeEffects() {
  std::lock_guard<std::mutex> Guard(UnitLock());
  if (!UnitResizeSettings()) UnitResizeSettings() = std::make_unique<TResizeSettings>();
  // Web templates hold effect lists, and web copies run them, from here on.
  InstallEffectListTemplateParts();
}

void FinalizeEffects() {
  std::lock_guard<std::mutex> Guard(UnitLock());
  RemoveEffectListTemplateParts();
  // Any reference handed out by EffectResizeSettings is invalid from here until the next call
  // creates new settings.
  UnitResizeSettings().reset();
}

}  // namespace vev
