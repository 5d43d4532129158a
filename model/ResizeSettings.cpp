/*
 * Registers the resize settings with the metaclass system and restores their defaults. For the
 * side, the listed names follow the enum order rsAuto, rsWidth, rsHeight.
 */
#include "model/ResizeSettings.h"

namespace vev {

const TMetaClass& TResizeSettings::StaticClass() {
  using T = TResizeSettings;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TResizeSettings")
          .Prop("Width", &T::Width, &T::SetWidth)
          .Prop("Height", &T::Height, &T::SetHeight)
          .Prop("Resolution", &T::Resolution, &T::SetResolution)
          .Prop("Proportional", &T::Proportional, &T::SetProportional)
          .Prop("ProportionalSetting", &T::ProportionalSetting, &T::SetProportionalSetting,
                {"rsAuto", "rsWidth", "rsHeight"})
          .Prop("MaintainRatio", &T::MaintainRatio, &T::SetMaintainRatio)
          .Prop("Interpolated", &T::Interpolated, &T::SetInterpolated)
          .Prop("Filter", &T::Filter, &T::SetFilter,
                {"ifTriangle", "ifHermite", "ifBell", "ifBSpline", "ifLanczos3", "ifMitchell"})
          .Prop(
              "Format", &T::Format, &T::SetFormat,
              {"ifBlackWhite", "ifGray16", "ifGray256", "ifColor16", "ifColor256", "ifTrueColor"});
  return Class;
}

// Reset sets the same values as the field initializers, so a new object and a reset one match. The
// two places have to be changed together.
void TResizeSettings::Reset() {
  FWidth = 640;
  FHeight = 480;
  FResolution = 96.0;
  FProportional = true;
  FProportionalSetting = rsAuto;
  FMaintainRatio = false;
  FInterpolated = false;
  FFilter = ifLanczos3;
  FFormat = ifTrueColor;
}

}  // namespace vev
