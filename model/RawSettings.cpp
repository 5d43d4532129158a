/*
 * Registers the RAW conversion settings and their per-channel level lists with the metaclass
 * system, so their properties are stored by name. TRawSettings builds its sub-objects in its
 * constructor. The ICM settings get the sRGB profile as their source. The colour balance gets one
 * entry each for red, green and blue at 0, and the constructor adds nothing to the levels list.
 * TRawSettingsModel wraps one TRawSettings as its "Settings" property.
 */
#include "model/RawSettings.h"

#include "model/ImageModelGlobals.h"

namespace vev {

const TMetaClass& TAutoLevelColorValue::StaticClass() {
  using T = TAutoLevelColorValue;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TAutoLevelColorValue")
          .Prop("Color", &T::Color, &T::SetColor, {"alcRed", "alcGreen", "alcBlue"})
          .Prop("Value", &T::Value, &T::SetValue);
  return Class;
}

const TMetaClass& TAutoLevelColorValues::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TAutoLevelColorValues, TXOMClass>("TAutoLevelColorValues");
  return Class;
}

TAutoLevelColorValues::TAutoLevelColorValues(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TAutoLevelColorValue::StaticClass(), Owner, 0, Name) {}

TAutoLevelColorValue* TAutoLevelColorValues::AddValue(TAutoLevelColor Color, int32_t Value) {
  // AddObject creates an item of the class handed to TXOMClass in the constructor, which is
  // TAutoLevelColorValue, so this cast holds.
  auto* V = static_cast<TAutoLevelColorValue*>(AddObject());
  V->SetColor(Color);
  V->SetValue(Value);
  return V;
}

TColorLevels TAutoLevelColorValues::ToColorLevels() const {
  TColorLevels Levels;
  // Items are applied in list order. If two items name the same colour, the later item's value is
  // the last one passed to SetLevel.
  for (int I = 0; I < Count(); ++I) Levels.SetLevel(GetValue(I)->Color(), GetValue(I)->Value());
  return Levels;
}

const TMetaClass& TRawSettings::StaticClass() {
  using T = TRawSettings;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TRawSettings")
          .Prop("QuickInterpolation", &T::QuickInterpolation, &T::SetQuickInterpolation)
          .Prop("HalfSize", &T::HalfSize, &T::SetHalfSize)
          .Prop("AutoWB", &T::AutoWB, &T::SetAutoWB)
          .Prop("CustomWB", &T::CustomWB, &T::SetCustomWB)
          .Prop("Gamma", &T::Gamma, &T::SetGamma)
          .Prop("Brightness", &T::Brightness, &T::SetBrightness)
          .Prop("RedScale", &T::RedScale, &T::SetRedScale)
          .Prop("GreenScale", &T::GreenScale, &T::SetGreenScale)
          .Prop("BlueScale", &T::BlueScale, &T::SetBlueScale)
          .Prop("ICMSettings", &T::ICMSettings)
          .Prop("ColorBalance", &T::ColorBalance)
          .Prop("AfterBrightness", &T::AfterBrightness, &T::SetAfterBrightness)
          .Prop("UseLevels", &T::UseLevels, &T::SetUseLevels)
          .Prop("LevelsColors", &T::LevelsColors)
          .Prop("LevelsValue", &T::LevelsValue, &T::SetLevelsValue);
  return Class;
}

TRawSettings::TRawSettings()
    : FICMSettings(std::make_unique<TICSSettings>()),
      FColorBalance(std::make_unique<TAutoLevelColorValues>(this, "ColorBalance")),
      FLevelsColors(std::make_unique<TAutoLevelColorValues>(this, "LevelsColors")) {
  FICMSettings->SetSourceICSFile(SRGBProfilePath());
  for (TAutoLevelColor C : {alcRed, alcGreen, alcBlue}) FColorBalance->AddValue(C, 0);
}

TRawSettings::~TRawSettings() = default;

const TMetaClass& TRawSettingsModel::StaticClass() {
  static const TMetaClass Class = TClassDecl<TRawSettingsModel, TXOMModel>("TRawSettingsModel")
                                      .Prop("Settings", &TRawSettingsModel::Settings);
  return Class;
}

TRawSettingsModel::TRawSettingsModel() = default;
TRawSettingsModel::~TRawSettingsModel() = default;

}  // namespace vev
