// ICC colour profiles and conversions between them, on lcms2.
//
//   TColourProfile P = TColourProfile::FromFile("/path/camera.icc");  // or FromMemory, SRGB()
//   TColourTransform T(TColourProfile::SRGB(), TColourProfile::WideGamutRGB1998(),
//                      {TColourIntent::Perceptual, /*BlackPointCompensation=*/true});
//   T.Convert(Row, Row, Width);  // 24-bit rows, blue, green, red; in place is fine
//
// Profiles are cheap to copy (they share the loaded profile). A transform may
// convert rows from several threads at once: it gives the same bytes whatever
// the order or the split of the rows. Failures raise EColourProfileError with
// a message that names the profile (its file name, or what it was read from).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace vev {

class EColourProfileError : public Exception {
 public:
  using Exception::Exception;
};

class TColourProfile {
 public:
  // Reads an ICC profile file. A missing or unreadable file raises
  // "Colour profile not found: NAME", a file that is no usable RGB profile
  // "Not a usable colour profile: NAME".
  static TColourProfile FromFile(const std::string& FileName);
  // Reads a profile held in memory (e.g. one embedded in a picture); Name
  // stands for it in messages.
  static TColourProfile FromMemory(const void* Data, size_t Size, const std::string& Name);
  // The built-in sRGB profile.
  static TColourProfile SRGB();
  // A built-in RGB profile with the primaries, white point (D65) and gamma
  // (563/256) of the common 1998 wide-gamut RGB space; described as
  // "compatible wide-gamut RGB (1998)".
  static TColourProfile WideGamutRGB1998();

  // The file name, the Name given to FromMemory, or the built-in's description.
  const std::string& Name() const { return FName; }
  // The profile's own description text (may be empty).
  std::string Description() const;
  // The profile in ICC form, e.g. to write it into a file or a picture.
  std::vector<uint8_t> Bytes() const;
  // True when both hold the same colour data (compared by the profile's content).
  bool SameAs(const TColourProfile& Other) const;

  // The lcms2 profile handle (cmsHPROFILE); valid while a copy of this lives.
  void* Handle() const { return FHandle.get(); }

 private:
  TColourProfile(void* Handle, std::string Name);
  std::shared_ptr<void> FHandle;
  std::string FName;
};

enum class TColourIntent : uint8_t { Perceptual, RelativeColorimetric, Saturation, Absolute };
// How the conversion is precomputed: Normal is lcms2's default; HighResolution
// and LowResolution trade memory for precision; None computes every pixel.
enum class TColourPrecalculation : uint8_t { None, Normal, HighResolution, LowResolution };

struct TColourTransformOptions {
  TColourIntent Intent = TColourIntent::Perceptual;
  bool BlackPointCompensation = false;
  TColourPrecalculation Precalculation = TColourPrecalculation::Normal;
};

// A conversion of 24-bit blue-green-red pixels from one RGB profile to another.
class TColourTransform {
 public:
  TColourTransform(const TColourProfile& Source, const TColourProfile& Target,
                   const TColourTransformOptions& Options = {});
  // Converts Count pixels of In into Out (which may be In).
  void Convert(const uint8_t* In, uint8_t* Out, size_t Count) const;

 private:
  std::shared_ptr<void> FHandle;
};

}  // namespace vev
