// The dispatch from an effect list entry to the processor operation of its
// effect, with the entry's parameters.
#include <cmath>
#include <limits>

#include "effects/EffectList.h"
#include "effects/EffectProcessor.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// The stored double truncated towards zero; a value that is no number or
// lies outside the whole numbers an operation takes is refused by name.
int Trunc(double Value, const char* Name) {
  // Refuses NaN, infinities and any magnitude above the largest 32-bit int, so the cast below
  // cannot overflow: 2147483647.9 passes and becomes 2147483647, while -2147483648.5 is refused.
  if (!std::isfinite(Value) || std::fabs(Value) > std::numeric_limits<int32_t>::max())
    throw Exception(Format("%s must be a number within the range of whole numbers", Name));
  // Truncation goes toward zero, so -2.7 gives -2 and 2.7 gives 2.
  return static_cast<int>(std::trunc(Value));
}

// Used where an operation takes a fractional value (gamma, free rotation angle, blur radius); only
// NaN and infinities are refused, with no range check.
double Finite(double Value, const char* Name) {
  if (!std::isfinite(Value)) throw Exception(Format("%s must be a number", Name));
  return Value;
}

void RunCropToRatio(TEffectProcessor& P, TImageItem& Item, TEffect Effect) {
  static constexpr double kRatios[][2] = {{3, 2}, {4, 3}, {16, 9}, {1, 1}, {5, 4}, {7, 5}};
  // The six ratio effects are consecutive in TEffect, so subtracting the first gives rows 0 to 5;
  // efCropToRatio3_4, for example, picks {4, 3}.
  const double* R = kRatios[Effect - efCropToRatio2_3];
  P.CropToRatio(Item, true, R[0], R[1]);
}

}  // namespace

void TEffectObject::Execute(TImageItem* Item, TObject* Processor) {
  if (!Item) return;
  // Owns the processor only when the caller passed none of the right type; the temporary one is
  // freed when Execute returns or throws.
  std::unique_ptr<TEffectProcessor> Temporary;
  auto* P = dynamic_cast<TEffectProcessor*>(Processor);
  if (!P) {
    Temporary = std::make_unique<TEffectProcessor>();
    P = Temporary.get();
  }
  TImageItem& I = *Item;
  // Each case checks only the parameters it reads, so an unusable EffectValue stops only the
  // effects that take it.
  const double V = FEffectValue;
  switch (FEffect) {
    case efBrightness:
      return P->Brightness(I, Trunc(V, "EffectValue"));
    case efContrast:
      return P->Contrast(I, Trunc(V, "EffectValue"));
    case efGamma:
      return P->Gamma(I, Finite(V, "EffectValue"));
    case efLighten:
      return P->Lighten(I, Trunc(V, "EffectValue"));
    case efFillFlash:
      return P->FillFlash(I, Trunc(V, "EffectValue"));
    case efDarkenBackground:
      return P->DarkenBackground(I, Trunc(V, "EffectValue"));
    case efAutoColorCorrection:
      return P->AutoColorCorrection(I, Trunc(V, "EffectValue"), 0);
    case efEnrichShadow:
      return P->EnrichShadow(I, Trunc(V, "EffectValue"));
    case efHighKey:
      return P->HighKey(I, Trunc(V, "EffectValue"));
    case efGlamour:
      return P->Glamour(I, Trunc(V, "EffectValue"));
    case efEnhContrast:
      return P->EnhContrast(I);
    case efRotateRight:
      return P->Rotate(I, false, clWhite, 90);
    case efRotateLeft:
      return P->Rotate(I, false, clWhite, -90);
    case efRotateFree:
      return P->Rotate(I, false, clWhite, Finite(V, "EffectValue"));
    case efFlipHorizontal:
      return P->Flip(I, true, false);
    case efFlipVertical:
      return P->Flip(I, false, true);
    case efCrop:
      return P->Crop(I, FCropRect);
    case efResize:
      return P->Resize(I, *FResizeSettings);
    case efSharpen:
      return P->Sharpen(I, Trunc(V, "EffectValue"));
    case efSmooth:
      return P->Smooth(I, Trunc(V, "EffectValue"));
    case efGaussianBlur:
      return P->GaussianBlur(I, true, Finite(V, "EffectValue"), true);
    case efGray:
      return P->Gray(I, Trunc(V, "EffectValue"));
    case efSephia:
      return P->Sephia(I, *FAutoLevelColors);
    case efColorCorrection:
      return P->ColorCorrection(I, *FAutoLevelColors);
    case efICSColors: {
      std::string TargetName, SourceName;
      return P->ICSColors(I, *FICSSettings, true, false, TargetName, SourceName);
    }
    case efFrame:
      return P->Frame(I, FEffectFrameDesign.get());
    case efCaption:
      // The caption gets the processor's options only when the processor has a model; a temporary
      // processor passes null.
      return P->Caption(I, *FEffectFrameDesign->Captions(), P->Model() ? &P->Options() : nullptr);
    case efCropToRatio2_3:
    case efCropToRatio3_4:
    case efCropToRatio9_16:
    case efCropToRatio1_1:
    case efCropToRatio4_5:
    case efCropToRatio5_7:
      return RunCropToRatio(*P, I, FEffect);
    case efSaturate:
      return P->Saturate(I, Trunc(V, "EffectValue"));
    case efAutoFix:
      return P->AutoFix(I);
    case efEmboss:
      return P->Emboss(I);
    case efPolarize:
      return P->Polarize(I, Trunc(V, "EffectValue"));
    case efNegative:
      return P->Negative(I);
    case efAntiAlias:
      return P->AntiAlias(I);
    case efAutoLevels:
      return P->AutoLevels(I, Trunc(V, "EffectValue"), FAutoLevelColors.get());
    // Rename and Save work on the item pointer rather than its raster, and read both stored
    // numbers, so either one can refuse the call.
    case efRename:
      P->Rename(Item, FEffectStrValue, FEffectBoolValue, Trunc(V, "EffectValue"),
                Trunc(FEffectValue2, "EffectValue2"));
      return;
    case efIPTC:
      return P->IPTC(Item, *FProperties, true, 1, false);
    case efConvertFile:
      return P->ConvertFile(Item, *FSaveSettings);
    case efSave:
      P->Save(Item, *FSaveSettings, FEffectStrValue, FEffectBoolValue, Trunc(V, "EffectValue"),
              Trunc(FEffectValue2, "EffectValue2"));
      return;
    case efLoad:
      return P->Load(Item, FSaveSettings->FileName());
    case efDenoise:
      return P->Denoise(I, Trunc(V, "EffectValue"));
    case efNone:
    case efRedEye:
    case efRemoveExif:
    // These effects pass silently; the dynamic range operation needs two versions of a picture,
    // which a single entry cannot supply.
    case efDynamicRange:
      return;  // no operation of their own
  }
}

}  // namespace vev
