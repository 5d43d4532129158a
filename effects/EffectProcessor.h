// The effect engine: every image effect is one operation of the processor,
// working on an image item's raster in place. Here: the dynamic range
// increase (VEV) with the operations it builds on, and the two self blends
// that derive a darker and a lighter version.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "model/ImageItem.h"
#include "model/Options.h"
#include "model/ResizeSettings.h"
#include "platform/Object.h"

namespace vev {

class TImageModel;

// Softening of the VEV mask. Any other number behaves as vmNone.
enum TVEVMethod : uint8_t { vmLight = 0, vmHeavy = 1, vmNone = 2 };

using TItemEvent = std::function<void(TImageItem* Item)>;

class TEffectProcessor : public TObject {
 public:
  explicit TEffectProcessor(TImageModel* Model = nullptr);
  ~TEffectProcessor() override;
  TEffectProcessor(const TEffectProcessor&) = delete;
  TEffectProcessor& operator=(const TEffectProcessor&) = delete;

  std::string ClassName() const override { return "TEffectProcessor"; }

  // The model's options when a model is set, else the processor's own.
  TOptions& Options();
  TImageModel* Model() const { return FModel; }
  void SetModel(TImageModel* Value) { FModel = Value; }

  // Handed to every transform and blender an operation creates.
  TProgressEvent OnProgress;
  // Fired after an operation has changed an item.
  TItemEvent OnEffectApplied;
  TItemEvent OnImageFileChanged;

  // Result's raster := the VEV blend of Dark and Light. Light's raster is
  // first resized (without interpolation) to Dark's size when they differ.
  void DynamicRange(TImageItem& Result, TImageItem& Dark, TImageItem& Light, uint8_t Value,
                    uint8_t Method);
  // The same operation step by step on 24-bit working copies, as the
  // operations above are combined. DynamicRange gives the same bytes on a
  // shorter road (the mask's three channels are equal, so it is made as one
  // grey plane); this form is the reference for it and serves the inputs the
  // short road does not take (palette rasters).
  void DynamicRangeStepwise(TImageItem& Result, TImageItem& Dark, TImageItem& Light, uint8_t Value,
                            uint8_t Method);
  // Item's raster := the VEV weight mask of itself: grey, midtone-darkened,
  // pixels whose red byte is above Threshold made white.
  void DynamicRangeMask(TImageItem& Item, uint8_t Threshold);
  // Grey conversion, then a midtone-darken self blend at strength Amount * 20 + 128.
  void Gray(TImageItem& Item, int Amount);
  // Separable blur whose radius is scaled to the image: max(w, h) / 640 * Radius.
  void GaussianBlur(TImageItem& Item, bool HorizontalPass, double Radius, bool VerticalPass);
  // Resize by the settings; the sentinels -1 (480) and -2 (the image's own
  // size) are written back into Settings. Width = Height = 0 does nothing.
  void Resize(TImageItem& Item, TResizeSettings& Settings);
  // Screen self blend at strength Amount (0..256): lightens.
  void FillFlash(TImageItem& Item, int Amount);
  // Multiply self blend at strength Amount (0..256): darkens.
  void DarkenBackground(TImageItem& Item, int Amount);

 private:
  void EffectApplied(TImageItem& Item);
  void SelfBlend(TImageItem& Item, uint8_t Mode, int Amount);

  TImageModel* FModel = nullptr;
  std::unique_ptr<TOptions> FOptions;
};

// The process-wide resize settings of the effect unit (thumbnail rebuilding).
TResizeSettings& EffectResizeSettings();
void InitializeEffects();
void FinalizeEffects();

}  // namespace vev
