// The settings of converting a camera RAW file, stored as a model file of
// their own (TRawSettingsModel).
#pragma once

#include <memory>

#include "model/ICSSettings.h"
#include "model/core/XOMObject.h"
#include "raster/ToneTransforms.h"

namespace vev {

// One channel's level: a colour and a value.
class TAutoLevelColorValue : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // A new item is red at 0 until AddValue sets both fields.
  TAutoLevelColor Color() const { return FColor; }
  void SetColor(TAutoLevelColor V) { FColor = V; }
  int32_t Value() const { return FValue; }
  void SetValue(int32_t V) { FValue = V; }

 private:
  TAutoLevelColor FColor = alcRed;
  int32_t FValue = 0;
};

// Levels per channel, as the tone transforms take them.
class TAutoLevelColorValues : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TAutoLevelColorValues(TPersistent* Owner, const std::string& Name);
  // The static_cast relies on each item having been made by AddObject with the item class given in
  // the constructor.
  TAutoLevelColorValue* GetValue(int Index) const {
    return static_cast<TAutoLevelColorValue*>(GetItem(Index));
  }
  // Appends a new item, sets both fields and returns it. A colour already in the list is not
  // checked for, so the list can hold duplicates.
  TAutoLevelColorValue* AddValue(TAutoLevelColor Color, int32_t Value);
  // Folds the items into a TColorLevels. With an empty list the result is a default-constructed
  // TColorLevels.
  TColorLevels ToColorLevels() const;
};

class TRawSettings : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // ICMSettings take the sRGB profile as source; ColorBalance holds red,
  // green and blue at 0.
  TRawSettings();
  ~TRawSettings() override;

  // Every setter stores its value as given, and none of them clamps.
  bool QuickInterpolation() const { return FQuickInterpolation; }
  void SetQuickInterpolation(bool V) { FQuickInterpolation = V; }
  bool HalfSize() const { return FHalfSize; }
  void SetHalfSize(bool V) { FHalfSize = V; }
  bool AutoWB() const { return FAutoWB; }
  void SetAutoWB(bool V) { FAutoWB = V; }
  bool CustomWB() const { return FCustomWB; }
  void SetCustomWB(bool V) { FCustomWB = V; }
  float Gamma() const { return FGamma; }
  void SetGamma(float V) { FGamma = V; }
  float Brightness() const { return FBrightness; }
  void SetBrightness(float V) { FBrightness = V; }
  float RedScale() const { return FRedScale; }
  void SetRedScale(float V) { FRedScale = V; }
  float GreenScale() const { return FGreenScale; }
  void SetGreenScale(float V) { FGreenScale = V; }
  float BlueScale() const { return FBlueScale; }
  void SetBlueScale(float V) { FBlueScale = V; }
  // ICMSettings, ColorBalance and LevelsColors have getters only. This object owns them, and the
  // pointers stay valid while it lives.
  TICSSettings* ICMSettings() const { return FICMSettings.get(); }
  TAutoLevelColorValues* ColorBalance() const { return FColorBalance.get(); }
  int32_t AfterBrightness() const { return FAfterBrightness; }
  void SetAfterBrightness(int32_t V) { FAfterBrightness = V; }
  bool UseLevels() const { return FUseLevels; }
  void SetUseLevels(bool V) { FUseLevels = V; }
  TAutoLevelColorValues* LevelsColors() const { return FLevelsColors.get(); }
  int32_t LevelsValue() const { return FLevelsValue; }
  void SetLevelsValue(int32_t V) { FLevelsValue = V; }

 private:
  bool FQuickInterpolation = false, FHalfSize = false, FAutoWB = true, FCustomWB = true;
  float FGamma = 0.7f, FBrightness = 1.0f, FRedScale = 1.0f, FGreenScale = 1.0f, FBlueScale = 1.0f;
  // Owned sub-objects. The two level lists take this object as their owner in the constructor.
  std::unique_ptr<TICSSettings> FICMSettings;
  std::unique_ptr<TAutoLevelColorValues> FColorBalance;
  int32_t FAfterBrightness = 0;
  bool FUseLevels = false;
  std::unique_ptr<TAutoLevelColorValues> FLevelsColors;
  int32_t FLevelsValue = 0;
};

// A model whose only registered property is "Settings".
class TRawSettingsModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TRawSettingsModel();
  ~TRawSettingsModel() override;
  TRawSettings* Settings() const { return FSettings.get(); }

 private:
  // Each model builds its own TRawSettings with the constructor's defaults. A fresh model
  // therefore already has the sRGB source and the three zero colour-balance entries.
  std::unique_ptr<TRawSettings> FSettings = std::make_unique<TRawSettings>();
};

}  // namespace vev
