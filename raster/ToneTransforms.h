// Photo-oriented tone and colour transforms: the threshold mask and the
// separable blur of the VEV filter, automatic contrast and levels, sepia,
// colour balance and the colour-profile transform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ColourProfile.h"
#include "raster/ImageTransform.h"

namespace vev {

class TGraphic;

// The channel a level applies to.
enum TAutoLevelColor : uint8_t { alcRed = 0, alcGreen = 1, alcBlue = 2 };

// One channel's level: a percentage change.
struct TColorLevel {
  TAutoLevelColor Color = alcRed;
  int32_t Level = 0;
};

// Per-channel levels of a transform, searched in order.
class TColorLevels {
 public:
  TColorLevels() = default;
  TColorLevels(std::initializer_list<TColorLevel> Items) : FItems(Items) {}

  // The first item of Color, or nullptr.
  const TColorLevel* FindColor(TAutoLevelColor Color) const;
  // Sets the level of the item of Color, adding one when there is none.
  void SetLevel(TAutoLevelColor Color, int32_t Level);
  // Appends an item as it is (a copy of another collection keeps its order
  // and its repeated colours, of which FindColor takes the first).
  void Add(TAutoLevelColor Color, int32_t Level) { FItems.push_back({Color, Level}); }
  // The level of Color, or Default when there is no item for it.
  int32_t LevelOf(TAutoLevelColor Color, int32_t Default) const;
  void Clear() { FItems.clear(); }
  const std::vector<TColorLevel>& Items() const { return FItems; }

 private:
  std::vector<TColorLevel> FItems;
};

// X + X / 100 * L for L > 0, X - X / 100 * (-L) for L < 0, X for 0; limited to 0 .. 255.
double LevelAdjust(int32_t L, double X);

// Pixels whose red byte is above Threshold become white; the others stay.
class TMaskTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TMaskTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  // Any graphic whose 24-bit copy can be had; a platform bitmap of another
  // depth raises "Masking only works for 24-bit bitmaps".
  void Apply(TGraphic& Graphic);

  uint8_t Threshold() const { return FThreshold; }
  void SetThreshold(uint8_t Value) { FThreshold = Value; }

 private:
  uint8_t FThreshold = 25;
};

// The separable blur row by row: Horizontal gives the horizontal sums of one
// row (the row itself as floats without the horizontal pass); Vertical makes
// up to kBand output rows, each from the sums of the Taps() rows around it
// (edge rows repeated by the caller), summed in the order -n .. n and rounded.
// The bytes are those of TGaussianBlurTransform on the whole image.
class TSeparableBlurRows {
 public:
  static constexpr int kBand = 16;
  TSeparableBlurRows(double Radius, bool HorizontalPass, int Width, int PixelBytes);
  // n: output row y reads the sums of rows y - n .. y + n.
  int Extent() const { return static_cast<int>(FWeights.size() / 2); }
  int Taps() const { return static_cast<int>(FWeights.size()); }
  size_t RowLength() const { return FRowLen; }
  void Horizontal(const uint8_t* Row, float* Out);
  // Inputs: Count groups of Taps() row pointers; Out: Count output rows.
  void Vertical(const float* const* Inputs, int Count, uint8_t* const* Out);
  // The rounded bytes of one row of sums (the vertical pass switched off).
  void Round(const float* Sums, uint8_t* Out) const;

 private:
  std::vector<float> FWeights, FPadded, FAcc;
  std::vector<const float*> FInputs;
  bool FHorizontalPass = true;
  int FWidth = 0;
  size_t FPixelBytes = 3, FRowLen = 0;
};

// Separable blur with a normalised triangle (tent) of half-width ceil(Radius),
// single precision, edges replicated.
class TGaussianBlurTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TGaussianBlurTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  // A platform bitmap of another depth than 24 bits raises "GBlur only works
  // for 24-bit bitmaps".
  void Apply(TGraphic& Graphic);
  // The same blur on one grey plane in place: a 256-shades-of-gray image whose
  // bytes are the values. Each byte is what Apply gives on every channel of a
  // colour image whose three channels are this plane.
  void ApplyToPlane(TDibGraphic& Plane);

  double Radius() const { return FRadius; }
  void SetRadius(double Value) { FRadius = Value; }
  bool VerticalPass() const { return FVerticalPass; }
  void SetVerticalPass(bool Value) { FVerticalPass = Value; }
  bool HorizontalPass() const { return FHorizontalPass; }
  void SetHorizontalPass(bool Value) { FHorizontalPass = Value; }

  // The weights w(-n) .. w(n) of a radius, divided by their sum.
  static std::vector<float> Weights(double Radius);

 private:
  // Blurs rows of Rows.Width pixels of PixelBytes bytes in place.
  void BlurRows(const TRows24& Rows, int PixelBytes);
  double FRadius = 2.0;
  bool FVerticalPass = true;
  bool FHorizontalPass = true;
};

// Stretches each of red, green and blue between its own minimum and maximum.
class TAutoContrastTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TAutoContrastTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override {
    ApplyOnCopy(Source, Dest);
  }
};

// Stretches each channel between percentiles of its histogram and of the
// intensity's, with a per-channel level on top.
class TAutoLevelTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TAutoLevelTransform"; }
  void Apply(TDibGraphic& Graphic) override;

  double LowPercent() const { return FLowPercent; }
  void SetLowPercent(double Value) { FLowPercent = Value; }
  double HighPercent() const { return FHighPercent; }
  void SetHighPercent(double Value) { FHighPercent = Value; }
  double Extent() const { return FExtent; }
  void SetExtent(double Value) { FExtent = Value; }
  int32_t DefaultLevel() const { return FDefaultLevel; }
  void SetDefaultLevel(int32_t Value) { FDefaultLevel = Value; }
  TColorLevels& Levels() { return FLevels; }
  const TColorLevels& Levels() const { return FLevels; }

  // Low point and factor of planes 0 (intensity) to 3 (blue) of the last Apply.
  int32_t Low(int Plane) const { return FLow[Plane]; }
  double Factor(int Plane) const { return FFactor[Plane]; }

 private:
  int32_t FLow[4] = {};
  double FLowPercent = 1.0;
  double FHighPercent = 99.0;
  double FExtent = 1.0;
  int32_t FDefaultLevel = 0;
  TColorLevels FLevels;
  double FFactor[4] = {1, 1, 1, 1};
};

// Grey by weights, then toned by the levels of red, green and blue (percent).
class TSephiaTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TSephiaTransform"; }
  void Apply(TDibGraphic& Graphic) override;

  TColorLevels& Levels() { return FLevels; }
  const TColorLevels& Levels() const { return FLevels; }
  double RedWeight() const { return FRedWeight; }
  double GreenWeight() const { return FGreenWeight; }
  double BlueWeight() const { return FBlueWeight; }
  void SetRedWeight(double Value) { FRedWeight = Value; }
  void SetGreenWeight(double Value) { FGreenWeight = Value; }
  void SetBlueWeight(double Value) { FBlueWeight = Value; }

 private:
  TColorLevels FLevels{{alcRed, 120}, {alcGreen, 100}, {alcBlue, 70}};
  double FRedWeight = 0.299;
  double FGreenWeight = 0.587;
  double FBlueWeight = 0.114;
};

// Each channel changed by its level (percent) through LevelAdjust.
class TColorBalanceTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TColorBalanceTransform"; }
  void Apply(TDibGraphic& Graphic) override;

  TColorLevels& Levels() { return FLevels; }
  const TColorLevels& Levels() const { return FLevels; }

 private:
  TColorLevels FLevels{{alcRed, 100}, {alcGreen, 100}, {alcBlue, 100}};
};

enum TICSIntent : uint8_t { iiPerceptual, iiRelative, iiSaturation, iiAbsolute };
enum TICSPrecalculation : uint8_t { pcNone, pcNormal, pcHighRes, pcLowRes };

// Converts the colours from the source ICC profile to the target one (24-bit
// pixels; an indexed raster becomes true colour). A profile is named by its
// file; an empty name stands for the built-in sRGB profile, and a profile set
// with SetSourceProfile / SetTargetProfile (e.g. one embedded in a picture)
// takes the place of its file. The image is left unchanged with NoTransForm,
// when both names are the same, or when both profiles hold the same colours.
// A missing or broken profile raises EColourProfileError naming its file.
class TICSTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TICSTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  // True when a source profile was set in place of the source file.
  bool HasEmbeddedProfile() const { return FSourceProfile.has_value(); }

  const std::string& TargetICSFile() const { return FTargetICSFile; }
  void SetTargetICSFile(const std::string& Value) { FTargetICSFile = Value; }
  const std::string& SourceICSFile() const { return FSourceICSFile; }
  void SetSourceICSFile(const std::string& Value) { FSourceICSFile = Value; }
  void SetSourceProfile(const TColourProfile& Value) { FSourceProfile = Value; }
  void SetTargetProfile(const TColourProfile& Value) { FTargetProfile = Value; }
  TICSIntent Intent() const { return FIntent; }
  void SetIntent(TICSIntent Value) { FIntent = Value; }
  bool WBCompensation() const { return FWBCompensation; }
  void SetWBCompensation(bool Value) { FWBCompensation = Value; }
  bool NoTransForm() const { return FNoTransForm; }
  void SetNoTransForm(bool Value) { FNoTransForm = Value; }
  TICSPrecalculation Precalculation() const { return FPrecalculation; }
  void SetPrecalculation(TICSPrecalculation Value) { FPrecalculation = Value; }

 private:
  TColourTransformOptions Options() const;
  std::string FTargetICSFile;
  std::string FSourceICSFile;
  std::optional<TColourProfile> FSourceProfile, FTargetProfile;
  TICSIntent FIntent = iiPerceptual;
  bool FWBCompensation = false;
  bool FNoTransForm = false;
  TICSPrecalculation FPrecalculation = pcNormal;
};

}  // namespace vev
