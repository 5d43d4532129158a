// One ICC colour conversion: source and target profile, rendering intent and
// the conversion's switches.
#pragma once

#include <cstdint>
#include <string>

#include "model/core/XOMObject.h"
#include "raster/ToneTransforms.h"  // TICSIntent, TICSPrecalculation

namespace vev {

class TICSSettings : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  // Both profiles start as the sRGB profile when that file exists, else empty.
  TICSSettings();

  const std::string& SourceICSFile() const { return FSourceICSFile; }
  void SetSourceICSFile(const std::string& V) { FSourceICSFile = V; }
  const std::string& TargetICSFile() const { return FTargetICSFile; }
  void SetTargetICSFile(const std::string& V) { FTargetICSFile = V; }
  TICSIntent Intent() const { return FIntent; }
  void SetIntent(TICSIntent V) { FIntent = V; }
  bool WBCompensation() const { return FWBCompensation; }
  void SetWBCompensation(bool V) { FWBCompensation = V; }
  bool NoTransForm() const { return FNoTransForm; }
  void SetNoTransForm(bool V) { FNoTransForm = V; }
  TICSPrecalculation Precalculation() const { return FPrecalculation; }
  void SetPrecalculation(TICSPrecalculation V) { FPrecalculation = V; }

 private:
  std::string FSourceICSFile, FTargetICSFile;
  TICSIntent FIntent = iiPerceptual;
  bool FWBCompensation = true;
  bool FNoTransForm = false;
  TICSPrecalculation FPrecalculation = pcNormal;
};

}  // namespace vev
