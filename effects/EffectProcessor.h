// The effect engine: every image effect is one operation of the processor,
// working on an image item's raster in place. Here: the dynamic range
// increase (VEV) with the operations it builds on, and the two self blends
// that derive a darker and a lighter version.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/ImageItem.h"
#include "model/Options.h"
#include "model/ResizeSettings.h"
#include "platform/Graphic.h"
#include "platform/Object.h"

namespace vev {

class TFrameDesign;
class TICSSettings;
class TImageCaptions;
class TImageDetail;
class TImageModel;
class TSaveSettings;

// Softening of the VEV mask. Any other number behaves as vmNone.
enum TVEVMethod : uint8_t { vmLight = 0, vmHeavy = 1, vmNone = 2 };

using TItemEvent = std::function<void(TImageItem* Item)>;

class TAutoLevelColorValues;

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

  // --- Tone and colour (EffectProcessorTone.cpp) ---
  // Operations that change nothing for a zero amount fire no event then.

  // Lightness moved by Percent (-100..100) in the hue-saturation-lightness model.
  void Brightness(TImageItem& Item, int Percent);
  // Contrast raised (Amount > 0) or lowered (< 0) by |Amount| (0..100); 0 still fires.
  void Contrast(TImageItem& Item, int Amount);
  void Gamma(TImageItem& Item, double Value);
  // Auto contrast, then the fixed lightening (Strength > 0) or darkening (< 0)
  // of strength |Strength| (at most 5).
  void Lighten(TImageItem& Item, int Strength);
  // Saturation raised (Strength > 0) or lowered (< 0), strength at most 5.
  void Saturate(TImageItem& Item, int Strength);
  // Each channel stretched between its own minimum and maximum.
  void EnhContrast(TImageItem& Item);
  // The unsharp mask with Amount added after the division.
  void Sharpen(TImageItem& Item, int Amount);
  // The standard blur with Amount added after the division.
  void Smooth(TImageItem& Item, int Amount);
  void Negative(TImageItem& Item);
  // Grey toned by the levels of red, green and blue.
  void Sephia(TImageItem& Item, const TAutoLevelColorValues& Levels);
  // Each channel changed by its level (percent).
  void ColorCorrection(TImageItem& Item, const TAutoLevelColorValues& Levels);
  // Levels stretched between percentiles; Level for channels Levels leaves out.
  void AutoLevels(TImageItem& Item, int Level, const TAutoLevelColorValues* Levels);
  // The inverse of the median colour (made grey-balanced by GrayRule 0..3)
  // overlaid onto the picture at Strength (0..256).
  void AutoColorCorrection(TImageItem& Item, int Strength, int GrayRule);
  // The picture multiplied with its own sepia copy toned at level 255 - Amount.
  void EnrichShadow(TImageItem& Item, int Amount);
  // The picture screened with its own sepia copy toned at level Amount.
  void HighKey(TImageItem& Item, int Amount);
  // A blurred, brightened, softened copy overlaid at Amount percent.
  void Glamour(TImageItem& Item, int Amount);
  // Lighten 1, AutoLevels -10, AutoColorCorrection 60 (each firing), then the event.
  void AutoFix(TImageItem& Item);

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

  // --- Geometry, special effects, files and metadata ---
  // (EffectProcessorGeometry.cpp, EffectProcessorSpecial.cpp, EffectProcessorFiles.cpp)

  // Clockwise by Degrees (-90 is taken as 270, -180 as 180, -270 as 90, 360
  // and -360 as 0). A JPEG file (".jpg", ".jpeg", ".jpe", ".thm") turned by
  // 90, 180 or 270 with Lossless set is turned in the file without decoding
  // it; otherwise the raster is turned, uncovered pixels in FillColor.
  void Rotate(TImageItem& Item, bool Lossless, TColor FillColor, double Degrees);
  static double NormalizeRotation(double Degrees);
  void Flip(TImageItem& Item, bool Horizontal, bool Vertical);
  // Keeps Rect (right and bottom excluded).
  void Crop(TImageItem& Item, const TRect& Rect);
  // Keeps the largest centred rectangle of width : height = X : Y (Y : X for
  // a portrait picture with FollowOrientation).
  void CropToRatio(TImageItem& Item, bool FollowOrientation, double X, double Y);
  static TRect RatioRectangle(int Width, int Height, bool FollowOrientation, double X, double Y);
  // The picture becomes black and white, specks removed by the neighbour rule Level.
  void Denoise(TImageItem& Item, int Level);
  // Grey, thresholded to black and white, smoothed into 256 greys by 9 x 9 cells.
  void AntiAlias(TImageItem& Item);
  void Emboss(TImageItem& Item);
  // Multiplies the picture with a top-to-bottom gradient between the colours
  // "PolarizerFrom" and "PolarizerTo" of the settings section "Effects".
  void Polarize(TImageItem& Item, int Steps);
  void ICSColors(TImageItem& Item, const TICSSettings& Settings, bool UseFileColorSpace, bool Swap,
                 std::string& TargetName, std::string& SourceName);
  // Item's raster := its picture framed by Design, captions included;
  // nothing without a design.
  void Frame(TImageItem& Item, const TFrameDesign* Design);
  // Draws every caption, its text filled with the item's tags and then the
  // tags of Options (default options when null).
  void Caption(TImageItem& Item, const TImageCaptions& Captions, const TOptions* Options);

  // The file operations do nothing for a null item and fire no OnEffectApplied.
  // Saves the raster over the item's file, rebuilds its thumbnail, fires
  // OnImageFileChanged. False when the save failed.
  bool SaveImage(TImageItem* Item);
  // Renames the file and its sidecars to the name Mask gives. An existing
  // other file is never replaced: with Unique the name gets "(n)", without
  // it the rename is refused (false).
  bool Rename(TImageItem* Item, const std::string& Mask, bool Unique, int Offset, int Length);
  void ConvertFile(TImageItem* Item, TSaveSettings& Settings);
  // Saves the raster as the file Mask names, beside the item's file; an
  // existing file is never replaced (as for Rename). The item keeps its file.
  bool Save(TImageItem* Item, TSaveSettings& Settings, const std::string& Mask, bool Unique,
            int Offset, int Length);
  // Reloads the raster from FileName; the item keeps its file name.
  void Load(TImageItem* Item, const std::string& FileName);
  // Copies Detail's descriptive texts into Item and, with WithTags, writes
  // Detail's IPTC tags into the file (MergeMode 0 replaces the file's
  // record, any other merges into it).
  void IPTC(TImageItem* Item, const TImageDetail& Detail, bool WithTags, int MergeMode,
            bool OnlyFilled);

 private:
  bool SaveImageWith(TImageItem& Item, const std::string& MetadataSource);
  void EffectApplied(TImageItem& Item);
  void SelfBlend(TImageItem& Item, uint8_t Mode, int Amount);
  // Item blended by Mode with its own sepia copy toned at Level on every channel.
  void ToneWithOwnSepia(TImageItem& Item, int Level, uint8_t Mode);

  TImageModel* FModel = nullptr;
  std::unique_ptr<TOptions> FOptions;
};

// The process-wide resize settings of the effect unit (thumbnail rebuilding).
TResizeSettings& EffectResizeSettings();
void InitializeEffects();
void FinalizeEffects();

}  // namespace vev
