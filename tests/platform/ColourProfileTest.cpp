/*
 * Checks conversions from sRGB to the wide-gamut 1998 RGB profile against a reference computed
 * here from the published matrices, and against the transicc tool when it is installed. The tests
 * also cover a profile's description, rebuilding a profile from its own bytes, the errors raised
 * for missing, garbage or truncated input, and row conversion in place or split into pieces.
 * ConvertOne and ExpectNear handle the blue-green-red byte order and allow one step per channel.
 * TempFile gives tests a file path that is removed when the object goes out of scope.
 */
#include "platform/ColourProfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandOutput.h"
#include "PeerRequirement.h"

namespace vev {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// The published sRGB and 1998 wide-gamut RGB matrices (D65 white for both, so
// a relative colorimetric conversion needs no white-point adaptation).
double SRGBToLinear(int V) {
  const double C = V / 255.0;
  // Up to 0.04045 the sRGB curve is a straight line; above it the power segment applies, so for
  // example 128 becomes 0.502 and then about 0.216 linear.
  return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

Rgb ReferenceSRGBToWide(const Rgb& In) {
  static const double ToXYZ[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                     {0.2126729, 0.7151522, 0.0721750},
                                     {0.0193339, 0.1191920, 0.9503041}};
  static const double FromXYZ[3][3] = {{2.0413690, -0.5649464, -0.3446944},
                                       {-0.9692660, 1.8760108, 0.0415560},
                                       {0.0134474, -0.1183897, 1.0154096}};
  const double Lin[3] = {SRGBToLinear(In[0]), SRGBToLinear(In[1]), SRGBToLinear(In[2])};
  double XYZ[3] = {0, 0, 0};
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 3; ++C) XYZ[R] += ToXYZ[R][C] * Lin[C];
  Rgb Out{};
  for (int R = 0; R < 3; ++R) {
    double V = 0;
    for (int C = 0; C < 3; ++C) V += FromXYZ[R][C] * XYZ[C];
    // Clamping keeps the power below defined for slightly negative results and stops channels from
    // going past 255.
    V = std::clamp(V, 0.0, 1.0);
    // The target space encodes with a plain power of 256/563 and has no linear toe, so white (1.0)
    // gives 255 and black gives 0.
    Out[R] = static_cast<int>(std::lround(std::pow(V, 256.0 / 563.0) * 255));
  }
  return Out;
}

const Rgb kColours[] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 255},
                        {0, 0, 0},     {128, 128, 128}, {200, 120, 40},  {30, 180, 220},
                        {250, 250, 5}, {17, 3, 90},     {255, 128, 192}, {64, 200, 64}};

// Converts one red-green-blue colour through T (which works on blue-green-red bytes).
Rgb ConvertOne(const TColourTransform& T, const Rgb& In) {
  // The channels are swapped into blue-green-red order before converting in place with a count of
  // one pixel, then swapped back on return.
  uint8_t Px[3] = {static_cast<uint8_t>(In[2]), static_cast<uint8_t>(In[1]),
                   static_cast<uint8_t>(In[0])};
  T.Convert(Px, Px, 1);
  return {Px[2], Px[1], Px[0]};
}

void ExpectNear(const Rgb& Got, const Rgb& Want, const Rgb& In) {
  for (int C = 0; C < 3; ++C)
    EXPECT_NEAR(Got[C], Want[C], 1)
        << "colour " << In[0] << "," << In[1] << "," << In[2] << " channel " << C;
}

class TempFile {
 public:
  // Prefixing the process id keeps parallel test runs from writing to the same temporary file.
  explicit TempFile(const std::string& Name)
      : FPath((fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + Name)).string()) {}
  ~TempFile() {
    // The error_code overload is used so the destructor never throws, even when the file was never
    // written.
    std::error_code Ec;
    fs::remove(FPath, Ec);
  }
  const std::string& Path() const { return FPath; }
  void Write(const std::vector<uint8_t>& Bytes) const {
    std::ofstream(FPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()),
               static_cast<std::streamsize>(Bytes.size()));
  }

 private:
  std::string FPath;
};

TEST(ColourProfile, SRGBToWideGamutMatchesThePublishedMatrices) {
  for (TColourIntent Intent : {TColourIntent::RelativeColorimetric, TColourIntent::Perceptual}) {
    TColourTransform T(TColourProfile::SRGB(), TColourProfile::WideGamutRGB1998(), {Intent});
    for (const Rgb& In : kColours) ExpectNear(ConvertOne(T, In), ReferenceSRGBToWide(In), In);
  }
}

TEST(ColourProfile, SRGBToWideGamutMatchesTransicc) {
  VEV_REQUIRE_PEER(test::CommandLine("command -v transicc") != "", "transicc (liblcms2-utils)");
  TempFile Profile("wide.icc");
  Profile.Write(TColourProfile::WideGamutRGB1998().Bytes());
  // Loading the profile back from a file tests FromFile as well as the conversion itself.
  TColourTransform T(TColourProfile::SRGB(), TColourProfile::FromFile(Profile.Path()),
                     {TColourIntent::RelativeColorimetric});
  for (const Rgb& In : kColours) {
    std::ostringstream Cmd;
    Cmd << "echo '" << In[0] << ' ' << In[1] << ' ' << In[2]
        << "' | transicc -n -t1 -i '*sRGB' -o '" << Profile.Path() << "' 2>/dev/null";
    std::istringstream Out(test::CommandOutput(Cmd.str()));
    // The channels start at -1, so output that cannot be parsed leaves R negative and fails the
    // ASSERT below.
    double R = -1, G = -1, B = -1;
    Out >> R >> G >> B;
    ASSERT_GE(R, 0) << Cmd.str();
    ExpectNear(ConvertOne(T, In),
               {static_cast<int>(std::lround(R)), static_cast<int>(std::lround(G)),
                static_cast<int>(std::lround(B))},
               In);
  }
}

TEST(ColourProfile, WideGamutProfileDescribesItselfAndSurvivesItsBytes) {
  const TColourProfile Wide = TColourProfile::WideGamutRGB1998();
  EXPECT_EQ(Wide.Description(), "compatible wide-gamut RGB (1998)");
  const std::vector<uint8_t> Bytes = Wide.Bytes();
  const TColourProfile Again = TColourProfile::FromMemory(Bytes.data(), Bytes.size(), "copy");
  EXPECT_EQ(Again.Name(), "copy");
  // SameAs must hold for a profile rebuilt from Bytes, and it is expected to be false for a
  // different profile.
  EXPECT_TRUE(Again.SameAs(Wide));
  EXPECT_TRUE(TColourProfile::SRGB().SameAs(TColourProfile::SRGB()));
  EXPECT_FALSE(Again.SameAs(TColourProfile::SRGB()));
}

TEST(ColourProfile, MissingOrBrokenProfilesNameTheirFile) {
  const std::string Missing = "/nonexistent/folder/camera profile.icc";
  try {
    TColourProfile::FromFile(Missing);
    FAIL() << "no error";
  } catch (const EColourProfileError& E) {
    EXPECT_STREQ(E.what(), ("Colour profile not found: " + Missing).c_str());
  }
  TempFile Broken("broken.icc");
  Broken.Write({'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C'});
  try {
    TColourProfile::FromFile(Broken.Path());
    FAIL() << "no error";
  } catch (const EColourProfileError& E) {
    EXPECT_STREQ(E.what(), ("Not a usable colour profile: " + Broken.Path()).c_str());
  }
  // A truncated real profile is refused too.
  std::vector<uint8_t> Bytes = TColourProfile::SRGB().Bytes();
  // Cutting a real profile in half leaves a valid header but missing data, and this too must be
  // refused.
  Bytes.resize(Bytes.size() / 2);
  EXPECT_THROW(TColourProfile::FromMemory(Bytes.data(), Bytes.size(), "half"), EColourProfileError);
  EXPECT_THROW(TColourProfile::FromMemory(nullptr, 0, "nothing"), EColourProfileError);
}

TEST(ColourProfile, RowsGiveTheSameBytesWhateverTheSplit) {
  TColourTransform T(TColourProfile::SRGB(), TColourProfile::WideGamutRGB1998(),
                     {TColourIntent::Perceptual, true, TColourPrecalculation::HighResolution});
  // The row holds 97 pixels of 3 bytes each, filled with a repeating pattern (I*37+11 modulo 256)
  // so every channel value varies.
  std::vector<uint8_t> Row(3 * 97);
  for (size_t I = 0; I < Row.size(); ++I) Row[I] = static_cast<uint8_t>(I * 37 + 11);
  std::vector<uint8_t> Whole(Row.size());
  T.Convert(Row.data(), Whole.data(), 97);
  std::vector<uint8_t> InPlace = Row;
  T.Convert(InPlace.data(), InPlace.data(), 40);
  // The offset 120 is 40 pixels times 3 bytes, so the two calls cover the whole row with no gap or
  // overlap.
  T.Convert(InPlace.data() + 120, InPlace.data() + 120, 57);
  EXPECT_EQ(InPlace, Whole);
  // This check ensures the transform really changed the bytes, so the equality above is not just
  // two untouched copies.
  EXPECT_NE(Whole, Row);
}

}  // namespace
}  // namespace vev
