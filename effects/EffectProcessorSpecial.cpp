// The processor's special effects: de-noise, anti-alias, emboss, polarize,
// colour profiles, frames and captions.
#include <filesystem>
#include <optional>
#include <string>

#include "effects/Blender.h"
#include "effects/EffectProcessor.h"
#include "effects/FrameDesign.h"
#include "effects/ImageCaption.h"
#include "model/ICSSettings.h"
#include "model/ImageModelGlobals.h"
#include "model/ImageTags.h"
#include "model/PersonalTags.h"
#include "model/core/MetaClass.h"
#include "platform/Exception.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"
#include "raster/BasicTransforms.h"
#include "raster/DespeckleTransform.h"
#include "raster/ToneTransforms.h"

namespace vev {

void TEffectProcessor::Denoise(TImageItem& Item, int Level) {
  // The new 1-bit raster has the source's width and height at 96 dpi; the source raster itself is
  // left unchanged until the replacement.
  const TDibGraphic& Raster = *Item.Graphic();
  auto BlackWhite = std::make_unique<TDibGraphic>();
  BlackWhite->NewImage(Raster.Width(), Raster.Height(), ifBlackWhite, nullptr, 96, 96);
  // Drawing maps every colour to the nearer of black and white.
  Raster.Draw(BlackWhite->Canvas(), Rect(0, 0, Raster.Width(), Raster.Height()));
  TDespeckleTransform Despeckle;
  Despeckle.OnProgress = OnProgress;
  // Rules 0 and 2 are the special ones; every other level means rule 1.
  Despeckle.SetNeighbourRule(Level == 0 || Level == 2 ? static_cast<uint8_t>(Level) : 1);
  // Despeckling runs on the black-and-white copy only.
  Despeckle.Apply(*BlackWhite);
  // The item takes ownership of the copy, which replaces its raster.
  Item.ReplaceGraphic(std::move(BlackWhite));
  EffectApplied(Item);
}

void TEffectProcessor::AntiAlias(TImageItem& Item) {
  // Amount 0 still darkens the midtones: the self blend runs at strength 0 * 20 + 128 = 128.
  Gray(Item, 0);
  // The anti-alias pass changes black-and-white rasters only; the grey step
  // gives true colour, which it copies.
  TAntiAliasTransform Transform;
  Transform.OnProgress = OnProgress;
  // The 9 x 9 cell size sets how many black and white pixels are averaged into each grey.
  Transform.SetWidth(9);
  Transform.SetHeight(9);
  auto Result = std::make_unique<TDibGraphic>();
  // The result goes into a new raster, which then replaces the item's own.
  Transform.ApplyOnDest(*Item.Graphic(), *Result);
  Item.ReplaceGraphic(std::move(Result));
  EffectApplied(Item);
}

void TEffectProcessor::Emboss(TImageItem& Item) {
  TConvertToGrayTransform ToGray;
  ToGray.OnProgress = OnProgress;
  // The picture is made grey first, so the emboss kernel acts on grey values.
  ToGray.Apply(*Item.Graphic());
  TEmbossTransform Transform;
  Transform.OnProgress = OnProgress;
  // The weights sum to zero (five times -4 plus 20), so a uniform area gives a zero kernel sum;
  // only the top row and left column of neighbours carry weight.
  static constexpr int8_t kKernel[3][3] = {{-4, -4, -4}, {-4, 20, 0}, {-4, 0, 0}};
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 3; ++C) Transform.SetKernel(R, C, kKernel[R][C]);
  Transform.SetKernelDivisor(1);
  Transform.Apply(*Item.Graphic());
  EffectApplied(Item);
}

void TEffectProcessor::Polarize(TImageItem& Item, int Steps) {
  // Both colours are read from the settings on every call, with fixed defaults when the entries
  // are absent.
  const TColor From = SettingToInt(ReadSetting("Effects", "PolarizerFrom", RGB(97, 148, 231)));
  const TColor To = SettingToInt(ReadSetting("Effects", "PolarizerTo", int32_t{0xFFFFFF}));
  TBlender Blender;
  Blender.OnBlendProgress = OnProgress;
  TDibGraphic& Raster = *Item.Graphic();
  // The raster is passed as both source and destination, so the gradient is applied in place.
  Blender.Polarize(&Raster, &Raster, From, To, 1, Steps);
  EffectApplied(Item);
}

namespace {

// The sRGB and wide-gamut profile files the settings name by default need not
// exist on this system: the built-in profiles of the same spaces stand in.
std::optional<TColourProfile> BuiltInStandIn(const std::string& FileName) {
  std::error_code Ec;
  // An existing file is always used from disk; only a missing file at exactly one of the two
  // default paths gets a built-in profile.
  if (FileName.empty() || std::filesystem::is_regular_file(FileName, Ec)) return std::nullopt;
  if (FileName == SRGBProfilePath()) return TColourProfile::SRGB();
  if (FileName == AdobeProfilePath()) return TColourProfile::WideGamutRGB1998();
  return std::nullopt;
}

}  // namespace

void TEffectProcessor::ICSColors(TImageItem& Item, const TICSSettings& Settings,
                                 bool UseFileColorSpace, bool Swap, std::string& TargetName,
                                 std::string& SourceName) {
  std::string Source = Settings.SourceICSFile(), Target = Settings.TargetICSFile();
  // An EXIF colour space of "sBW" or "sRGB" selects the sRGB profile and "AdobeRGB" the Adobe one;
  // any other or empty value keeps the settings' source file.
  if (UseFileColorSpace) {
    std::string Space;
    Item.ReadExifText("ColorSpace", Space);
    if (SameText(Space, "sBW") || SameText(Space, "sRGB"))
      Source = SRGBProfilePath();
    else if (SameText(Space, "AdobeRGB"))
      Source = AdobeProfilePath();
  }
  // The swap happens after the EXIF override, so with Swap the file's own colour space becomes the
  // target.
  if (Swap) std::swap(Source, Target);
  TICSTransform Transform;
  Transform.OnProgress = OnProgress;
  Transform.SetSourceICSFile(Source);
  Transform.SetTargetICSFile(Target);
  if (auto Profile = BuiltInStandIn(Source)) Transform.SetSourceProfile(*Profile);
  if (auto Profile = BuiltInStandIn(Target)) Transform.SetTargetProfile(*Profile);
  Transform.SetIntent(Settings.Intent());
  Transform.SetWBCompensation(Settings.WBCompensation());
  Transform.SetNoTransForm(Settings.NoTransForm());
  Transform.SetPrecalculation(Settings.Precalculation());
  Transform.Apply(*Item.Graphic());
  // The names are read back from the transform after Apply rather than from the local strings.
  TargetName = Transform.TargetICSFile();
  SourceName = Transform.SourceICSFile();
  EffectApplied(Item);
}

void TEffectProcessor::Frame(TImageItem& Item, const TFrameDesign* Design) {
  // A null design or null raster returns early without firing EffectApplied.
  if (!Design || !Item.Graphic()) return;
  TBitmap Framed;
  RenderFrameDesign(*Design, *Item.Graphic(), Framed, &Item);
  auto Raster = std::make_unique<TDibGraphic>();
  // The framed bitmap is copied into a new raster, which replaces the item's own.
  Raster->Assign(&Framed);
  Item.ReplaceGraphic(std::move(Raster));
  EffectApplied(Item);
}

void TEffectProcessor::Caption(TImageItem& Item, const TImageCaptions& Captions,
                               const TOptions* Options) {
  // The default options are built on every call, even when Options is given.
  TOptions Defaults;
  const TOptions& Tags = Options ? *Options : Defaults;
  for (int I = 0; I < Captions.Count(); ++I) {
    // Each caption is copied, so filling its text leaves the caller's Captions unchanged.
    TImageCaption Copy;
    Copy.AssignObject(Captions.Caption(I));
    std::string Text = Item.FillTemplate(Copy.CaptionText()->Text(), 0, 0);
    // The item's own tags are filled in first; FillPersonalTags then fills the text from the
    // options' tags.
    Text = FillPersonalTags(Tags, Text);
    Copy.CaptionText()->SetText(Text);
    Copy.DrawCaption(Item.Graphic());
  }
  EffectApplied(Item);
}

}  // namespace vev
