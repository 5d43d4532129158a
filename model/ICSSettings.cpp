/*
 * Describes TICSSettings to the metaclass system, with the intent and precalculation properties
 * listing their enum value names in declaration order, and sets up a default conversion from the
 * sRGB profile to itself.
 */
#include "model/ICSSettings.h"

#include <filesystem>

#include "model/ImageModelGlobals.h"

namespace vev {

const TMetaClass& TICSSettings::StaticClass() {
  using T = TICSSettings;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TICSSettings")
          .Prop("SourceICSFile", &T::SourceICSFile, &T::SetSourceICSFile)
          .Prop("TargetICSFile", &T::TargetICSFile, &T::SetTargetICSFile)
          .Prop("Intent", &T::Intent, &T::SetIntent,
                {"iiPerceptual", "iiRelative", "iiSaturation", "iiAbsolute"})
          .Prop("WBCompensation", &T::WBCompensation, &T::SetWBCompensation)
          .Prop("NoTransForm", &T::NoTransForm, &T::SetNoTransForm)
          .Prop("Precalculation", &T::Precalculation, &T::SetPrecalculation,
                {"pcNone", "pcNormal", "pcHighRes", "pcLowRes"});
  return Class;
}

TICSSettings::TICSSettings() {
  const std::string Profile = SRGBProfilePath();
  std::error_code Ec;
  // The error_code overload reports a missing or inaccessible path as false instead of throwing.
  if (std::filesystem::is_regular_file(Profile, Ec)) FSourceICSFile = Profile;
  FTargetICSFile = FSourceICSFile;
}

}  // namespace vev
