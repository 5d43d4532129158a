/*
 * Wraps lcms2 profiles and transforms in shared_ptr handles with custom deleters, so every copy of
 * a TColourProfile or TColourTransform shares one lcms2 object, released when the last copy goes.
 * Profiles come from a file (read whole, then passed to FromMemory), from raw bytes that must pass
 * a size check and a usability check, or from lcms2's sRGB or a constructed 1998-style RGB
 * profile. A transform maps TColourTransformOptions to an lcms2 intent and flags, and Convert then
 * feeds it 24-bit blue-green-red pixels in chunks.
 */
#include "platform/ColourProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vev {

namespace {

// Both deleters accept null, because FromMemory wraps a handle before it knows whether the open
// succeeded.
void CloseProfile(void* Handle) {
  if (Handle) cmsCloseProfile(static_cast<cmsHPROFILE>(Handle));
}

void DeleteTransform(void* Handle) {
  if (Handle) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(Handle));
}

// The size an ICC header declares (big-endian, its first four bytes).
uint32_t DeclaredSize(const void* Data) {
  const auto* B = static_cast<const uint8_t*>(Data);
  // Bytes 00 00 02 30, for example, give 0x230 = 560.
  return uint32_t{B[0]} << 24 | uint32_t{B[1]} << 16 | uint32_t{B[2]} << 8 | B[3];
}

// Only RGB profiles that can stand at either end of a conversion are usable;
// lcms2 reads tags lazily, so a trial conversion proves they can be read.
bool UsableRGB(cmsHPROFILE Handle) {
  if (cmsGetColorSpace(Handle) != cmsSigRgbData) return false;
  const cmsProfileClassSignature Class = cmsGetDeviceClass(Handle);
  if (Class != cmsSigDisplayClass && Class != cmsSigInputClass && Class != cmsSigOutputClass &&
      Class != cmsSigColorSpaceClass)
    return false;
  // The profile serves as both source and target; NOOPTIMIZE keeps lcms2 from precalculating a
  // table for this throwaway transform.
  cmsHTRANSFORM Trial =
      cmsCreateTransform(Handle, TYPE_RGB_8, Handle, TYPE_RGB_8, INTENT_PERCEPTUAL,
                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  if (!Trial) return false;
  cmsDeleteTransform(Trial);
  return true;
}

void SetDescription(cmsHPROFILE Handle, const char* Text) {
  cmsMLU* Description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(Description, "en", "US", Text);
  cmsWriteTag(Handle, cmsSigProfileDescriptionTag, Description);
  cmsMLUfree(Description);
}

cmsUInt32Number IntentOf(TColourIntent Intent) {
  switch (Intent) {
    case TColourIntent::Perceptual:
      return INTENT_PERCEPTUAL;
    case TColourIntent::RelativeColorimetric:
      return INTENT_RELATIVE_COLORIMETRIC;
    case TColourIntent::Saturation:
      return INTENT_SATURATION;
    case TColourIntent::Absolute:
      return INTENT_ABSOLUTE_COLORIMETRIC;
  }
  // Reached only for a value outside the four named enumerators, which is treated as perceptual.
  return INTENT_PERCEPTUAL;
}

cmsUInt32Number FlagsOf(const TColourTransformOptions& Options) {
  // No cache of the last pixel: rows may be converted from several threads.
  cmsUInt32Number Flags = cmsFLAGS_NOCACHE;
  if (Options.BlackPointCompensation) Flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  switch (Options.Precalculation) {
    case TColourPrecalculation::None:
      Flags |= cmsFLAGS_NOOPTIMIZE;
      break;
    case TColourPrecalculation::Normal:
      break;
    case TColourPrecalculation::HighResolution:
      Flags |= cmsFLAGS_HIGHRESPRECALC;
      break;
    case TColourPrecalculation::LowResolution:
      Flags |= cmsFLAGS_LOWRESPRECALC;
      break;
  }
  return Flags;
}

}  // namespace

TColourProfile::TColourProfile(void* Handle, std::string Name)
    : FHandle(Handle, CloseProfile), FName(std::move(Name)) {}

TColourProfile TColourProfile::FromFile(const std::string& FileName) {
  std::ifstream File(std::filesystem::path(FileName), std::ios::binary);
  std::error_code Ec;
  // The error_code overload keeps is_regular_file from throwing, so a directory, a missing path
  // and an unopenable file all get the not-found message.
  if (!File || !std::filesystem::is_regular_file(FileName, Ec))
    throw EColourProfileError("Colour profile not found: " + FileName);
  const std::vector<char> Data((std::istreambuf_iterator<char>(File)),
                               std::istreambuf_iterator<char>());
  // FileName becomes the profile's Name in every later message.
  return FromMemory(Data.data(), Data.size(), FileName);
}

TColourProfile TColourProfile::FromMemory(const void* Data, size_t Size, const std::string& Name) {
  cmsHPROFILE Handle = nullptr;
  // Opens only when the buffer holds at least the 128-byte ICC header, fits lcms2's 32-bit size,
  // and is no shorter than the size the header declares; otherwise Handle stays null.
  if (Data && Size >= 128 && Size <= 0xFFFFFFFFu && DeclaredSize(Data) <= Size)
    Handle = cmsOpenProfileFromMem(Data, static_cast<cmsUInt32Number>(Size));
  // Wrapped before the checks, so a handle that proves unusable is closed when the throw below
  // leaves this scope.
  TColourProfile Profile(Handle, Name);
  if (!Handle || !UsableRGB(Handle))
    throw EColourProfileError("Not a usable colour profile: " + Name);
  return Profile;
}

TColourProfile TColourProfile::SRGB() {
  cmsHPROFILE Handle = cmsCreate_sRGBProfile();
  if (!Handle) throw EColourProfileError("Cannot create the sRGB colour profile");
  return TColourProfile(Handle, "sRGB");
}

TColourProfile TColourProfile::WideGamutRGB1998() {
  static const char* const kName = "compatible wide-gamut RGB (1998)";
  const cmsCIExyY White = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE Primaries = {
      {0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
  // One tone curve serves all three channels, and it is freed here once creation has been tried,
  // whether that succeeded or not.
  cmsToneCurve* Gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* Curves[3] = {Gamma, Gamma, Gamma};
  cmsHPROFILE Handle = Gamma ? cmsCreateRGBProfile(&White, &Primaries, Curves) : nullptr;
  if (Gamma) cmsFreeToneCurve(Gamma);
  if (!Handle) throw EColourProfileError(std::string("Cannot create the colour profile ") + kName);
  TColourProfile Profile(Handle, kName);
  SetDescription(Handle, kName);
  return Profile;
}

std::string TColourProfile::Description() const {
  const auto Handle = static_cast<cmsHPROFILE>(FHandle.get());
  // The first call, with no buffer, returns only the size needed; the second fills the buffer, and
  // the resize cuts the text at its first NUL.
  const cmsUInt32Number Size =
      cmsGetProfileInfoASCII(Handle, cmsInfoDescription, "en", "US", nullptr, 0);
  if (Size == 0) return {};
  std::string Text(Size, '\0');
  cmsGetProfileInfoASCII(Handle, cmsInfoDescription, "en", "US", Text.data(), Size);
  Text.resize(Text.find('\0') == std::string::npos ? Text.size() : Text.find('\0'));
  return Text;
}

std::vector<uint8_t> TColourProfile::Bytes() const {
  const auto Handle = static_cast<cmsHPROFILE>(FHandle.get());
  cmsUInt32Number Size = 0;
  // The same two-pass pattern: it measures, fills, then trims to the size lcms2 reports for the
  // write.
  if (!cmsSaveProfileToMem(Handle, nullptr, &Size) || Size == 0)
    throw EColourProfileError("Cannot write the colour profile " + FName);
  std::vector<uint8_t> Data(Size);
  if (!cmsSaveProfileToMem(Handle, Data.data(), &Size))
    throw EColourProfileError("Cannot write the colour profile " + FName);
  Data.resize(Size);
  return Data;
}

bool TColourProfile::SameAs(const TColourProfile& Other) const {
  // Copies that share one loaded profile are equal without serialising either one.
  if (FHandle == Other.FHandle) return true;
  std::vector<uint8_t> A = Bytes(), B = Other.Bytes();
  // Different lengths, or fewer bytes than the 128-byte header, count as different.
  if (A.size() != B.size() || A.size() < 128) return false;
  // The header's creation date and profile identifier say nothing about colours.
  for (auto* Data : {&A, &B}) {
    // ICC header offsets: the 12-byte creation date-time starts at byte 24 and the 16-byte profile
    // ID at byte 84.
    std::fill(Data->begin() + 24, Data->begin() + 36, 0);
    std::fill(Data->begin() + 84, Data->begin() + 100, 0);
  }
  return A == B;
}

TColourTransform::TColourTransform(const TColourProfile& Source, const TColourProfile& Target,
                                   const TColourTransformOptions& Options) {
  // Both ends use TYPE_BGR_8, three bytes per pixel, which matches the stride of 3 that Convert
  // advances by.
  cmsHTRANSFORM Handle = cmsCreateTransform(static_cast<cmsHPROFILE>(Source.Handle()), TYPE_BGR_8,
                                            static_cast<cmsHPROFILE>(Target.Handle()), TYPE_BGR_8,
                                            IntentOf(Options.Intent), FlagsOf(Options));
  if (!Handle)
    throw EColourProfileError("Cannot convert colours from " + Source.Name() + " to " +
                              Target.Name());
  // Shared, so copies of a transform use one lcms2 transform and free it once.
  FHandle = std::shared_ptr<void>(Handle, DeleteTransform);
}

void TColourTransform::Convert(const uint8_t* In, uint8_t* Out, size_t Count) const {
  // lcms2 counts pixels in 32 bits.
  while (Count > 0) {
    // Chunks of at most 2^30 pixels fit the 32-bit count. For example, 3,000,000,000 pixels run as
    // 1,073,741,824 twice and then 852,516,352.
    const size_t Part = std::min<size_t>(Count, 0x40000000u);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(FHandle.get()), In, Out,
                   static_cast<cmsUInt32Number>(Part));
    // Three bytes per pixel, so the next chunk starts right where this one ended.
    In += Part * 3;
    Out += Part * 3;
    Count -= Part;
  }
}

}  // namespace vev
