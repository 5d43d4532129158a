// The camera RAW graphic with the services the program installs: the user's
// settings per kind of camera file, the post-processing effects they ask for,
// and the embedded preview read through the metadata hooks.
#include "effects/RawConversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "CommandOutput.h"
#include "DngFixture.h"
#include "FileBytes.h"
#include "PeerRequirement.h"
#include "effects/EffectProcessor.h"
#include "effects/ProgramStartup.h"
#include "formats/JpegGraphic.h"
#include "formats/RawGraphic.h"
#include "model/ImageItem.h"
#include "model/ImageModel.h"
#include "model/ImageModelGlobals.h"
#include "model/RawSettings.h"
#include "platform/ColourProfile.h"
#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"

using namespace vev;
using namespace vev::test;
namespace fs = std::filesystem;

namespace {

class RawConversionTest : public ::testing::Test {
 protected:
  // A settings file of this process's own: ctest runs these tests side by
  // side, and each stores RAW settings.
  static std::string SettingsFile() {
    return (fs::temp_directory_path() /
            ("vev-raw-conversion-settings-" + std::to_string(::getpid()) + ".sqlite"))
        .string();
  }
  static void SetUpTestSuite() {
    TProgramStartOptions Options;
    Options.SettingsFile = SettingsFile();
    Units = std::make_unique<TProgramUnits>(Options);
  }
  static void TearDownTestSuite() {
    Units.reset();
    for (const char* Suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(SettingsFile() + Suffix);
  }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    ASSERT_TRUE(RawConverterAvailable());
    Dir = fs::temp_directory_path() / ("vev-raw-conversion-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    for (const char* Ext : {".NEF", ".CR2", ".DNG"})
      WriteSetting(std::string("Raw\\") + Ext, "Settings", std::string());
    fs::remove_all(Dir);
  }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

  // A 32 x 24 picture (LibRaw takes no side under 22): red on the left, blue on
  // the right.
  std::string Dng(const std::string& Name, const std::string& Preview = {}) {
    TDngLayout S;
    S.Width = 32;
    S.Height = 24;
    S.PreviewJpeg = Preview;
    S.Picture = [](int X, int) {
      return X < 16 ? TLinearRgb{0.8, 0.1, 0.1} : TLinearRgb{0.1, 0.1, 0.8};
    };
    WriteDng(Path(Name), S);
    return Path(Name);
  }

  static void Store(const std::string& Ext, const std::function<void(TRawSettings&)>& Change) {
    TRawSettingsModel M;
    Change(*M.Settings());
    std::string Text;
    M.SaveToText(Text);
    WriteSetting("Raw\\" + Ext, "Settings", Text);
  }

  fs::path Dir;
};

uint32_t Rgb(const TDibGraphic& G, int X, int Y) {
  return G.GetPixel(X, Y) & 0xFFFFFF;
}

// Each channel within 1 level (0.1 of the white level lies halfway between two).
void ExpectNear(uint32_t Got, uint32_t Want) {
  for (int Shift : {0, 8, 16})
    EXPECT_NEAR(static_cast<int>((Got >> Shift) & 0xFF), static_cast<int>((Want >> Shift) & 0xFF),
                1)
        << std::hex << Got << " against " << Want;
}

TEST_F(RawConversionTest, SettingsAreReadPerKindOfCameraFile) {
  EXPECT_EQ(RawSettingsSection("/photos/a.b/IMG_1.nef"), "Raw\\.NEF");
  EXPECT_EQ(RawSettingsSection("x.Cr2"), "Raw\\.CR2");
  // Nothing stored, an empty text and a broken text: the defaults.
  EXPECT_FLOAT_EQ(ReadRawSettings("a.nef")->Settings()->Gamma(), 0.7f);
  WriteSetting("Raw\\.NEF", "Settings", std::string("object Broken {"));
  EXPECT_FLOAT_EQ(ReadRawSettings("a.nef")->Settings()->Gamma(), 0.7f);
  EXPECT_TRUE(ReadRawSettings("a.nef")->Settings()->AutoWB());
  Store(".NEF", [](TRawSettings& S) { S.SetGamma(1.0f); });
  EXPECT_FLOAT_EQ(ReadRawSettings("b.NEF")->Settings()->Gamma(), 1.0f);
  EXPECT_FLOAT_EQ(ReadRawSettings("b.cr2")->Settings()->Gamma(), 0.7f);
}

// Gamma 1 and no automatic white balance: red 0.8 becomes round(255 x 0.8)
// = 204 and 0.1 becomes 25.5, for the ".NEF" kind only.
TEST_F(RawConversionTest, TheStoredSettingsReachTheConverter) {
  Store(".NEF", [](TRawSettings& S) {
    S.SetGamma(1.0f);
    S.SetAutoWB(false);
  });
  TRawGraphic Nef;
  Nef.LoadFromFile(Dng("photo.nef"));
  ExpectNear(Rgb(Nef, 4, 8), 0xCC1A1A);
  ExpectNear(Rgb(Nef, 28, 8), 0x1A1ACC);
  Store(".CR2", [](TRawSettings& S) {
    S.SetAutoWB(false);
    S.SetHalfSize(true);
  });
  TRawGraphic Cr2;
  Cr2.LoadFromFile(Dng("photo.cr2"));
  EXPECT_EQ(Cr2.Width(), 16);
  EXPECT_NEAR(static_cast<int>(Rgb(Cr2, 2, 4) >> 16), ExpectedSample(0.8), 2);
}

// The post-processing gives what the same effects give on the plain
// conversion: brightness, colour balance, and levels, in that order.
TEST_F(RawConversionTest, PostProcessingAppliesTheSettingsEffects) {
  const std::string File = Dng("photo.nef");
  Store(".NEF", [](TRawSettings& S) { S.SetAutoWB(false); });
  TImageItem Expected;
  Expected.SetFileName(File);
  auto Plain = std::make_unique<TRawGraphic>();
  Plain->LoadFromFile(File);
  Expected.ReplaceGraphic(std::move(Plain));
  TEffectProcessor Processor;
  TRawSettings Balance;
  Balance.ColorBalance()->GetValue(0)->SetValue(-30);
  Balance.LevelsColors()->AddValue(alcBlue, 10);
  Processor.ColorCorrection(Expected, *Balance.ColorBalance());
  Processor.Brightness(Expected, 25);
  Processor.AutoLevels(Expected, 5, Balance.LevelsColors());
  Store(".NEF", [](TRawSettings& S) {
    S.SetAutoWB(false);
    S.ColorBalance()->GetValue(0)->SetValue(-30);
    S.SetAfterBrightness(25);
    S.SetUseLevels(true);
    S.SetLevelsValue(5);
    S.LevelsColors()->AddValue(alcBlue, 10);
  });
  TRawGraphic G;
  G.LoadFromFile(File);
  ASSERT_EQ(G.Width(), 32);
  for (const auto& [X, Y] : {std::pair{4, 8}, std::pair{28, 8}, std::pair{15, 0}})
    EXPECT_EQ(Rgb(G, X, Y), Rgb(*Expected.Graphic(), X, Y)) << X << "," << Y;
  EXPECT_NE(Rgb(G, 4, 8), 0xDA3333u);
}

TEST_F(RawConversionTest, ThePreviewComesFromTheExifThumbnail) {
  TJpegGraphic Jpeg;
  Jpeg.NewImage(12, 9, ifTrueColor, nullptr, 0, 0);
  Jpeg.FillWithColor(0x20C040);
  Jpeg.SaveToFile(Path("p.jpg"));
  const std::string File = Dng("photo.nef", ReadFileBytes(Path("p.jpg")));
  TRawGraphic G;
  G.SetPreviewOnly(true);
  G.LoadFromFile(File);
  EXPECT_EQ(G.Width(), 12);
  EXPECT_EQ(G.Height(), 9);
  // A file without a thumbnail is converted.
  TRawGraphic Converted;
  Converted.SetPreviewOnly(true);
  Converted.LoadFromFile(Dng("bare.nef"));
  EXPECT_EQ(Converted.Width(), 32);
}

// The image item asks for the preview with RawMode 1 and keeps a forced half
// size when it loads the picture again.
TEST_F(RawConversionTest, TheImageItemPassesItsLoadingSwitches) {
  TJpegGraphic Jpeg;
  Jpeg.NewImage(12, 9, ifTrueColor, nullptr, 0, 0);
  Jpeg.SaveToFile(Path("p.jpg"));
  const std::string File = Dng("photo.nef", ReadFileBytes(Path("p.jpg")));
  TImageItem Item;
  Item.SetFileName(File);
  Item.LoadImage(1);
  EXPECT_EQ(Item.Graphic()->Width(), 12);
  Item.UnloadImage();
  Item.LoadImage(0);
  EXPECT_EQ(Item.Graphic()->Width(), 32);
  dynamic_cast<TCameraRawOptions&>(*Item.Graphic()).SetForceHalfSize(true);
  Item.UnloadImage();
  Item.LoadImage(0);
  EXPECT_EQ(Item.Graphic()->Width(), 16);
  EXPECT_TRUE(dynamic_cast<TCameraRawOptions&>(*Item.Graphic()).ForceHalfSize());
  EXPECT_TRUE(Item.LoadProblem().empty());
}

// lcms2's own calculator, transicc, as the peer: the sRGB colour Rgb
// (0x00RRGGBB) in the profile file Target, perceptual with black point
// compensation.
uint32_t PeerTransform(uint32_t Rgb, const std::string& Target) {
  const std::string Command = "echo '" + std::to_string((Rgb >> 16) & 0xFF) + " " +
                              std::to_string((Rgb >> 8) & 0xFF) + " " + std::to_string(Rgb & 0xFF) +
                              "' | transicc -i'*sRGB' -o'" + Target + "' -t0 -b -q 2>/dev/null";
  const std::string Said = CommandOutput(Command);
  int R = -1, G = -1, B = -1;
  const size_t At = Said.find("R=");
  if (At == std::string::npos ||
      std::sscanf(Said.c_str() + At, "R=%d.%*d G=%d.%*d B=%d", &R, &G, &B) != 3)
    return 0xFFFFFFFF;
  return static_cast<uint32_t>((R << 16) | (G << 8) | B);
}

// The settings' source profile (sRGB) is converted into the wide-gamut RGB
// profile when the photo's EXIF colour space is Adobe RGB, and left alone for
// an sRGB photo.
TEST_F(RawConversionTest, ColourManagementFollowsTheExifColourSpace) {
  VEV_REQUIRE_PEER(std::system("command -v transicc >/dev/null") == 0, "transicc");
  Store(".NEF", [](TRawSettings& S) { S.SetAutoWB(false); });
  TDngLayout Layout;
  Layout.Width = 32;
  Layout.Height = 24;
  Layout.Picture = [](int X, int) {
    return X < 16 ? TLinearRgb{0.8, 0.1, 0.1} : TLinearRgb{0.2, 0.5, 0.3};
  };
  WriteDng(Path("srgb.nef"), Layout);
  Layout.ColorSpace = "AdobeRGB";
  WriteDng(Path("adobe.nef"), Layout);
  TRawGraphic Plain, Wide;
  Plain.LoadFromFile(Path("srgb.nef"));
  Wide.LoadFromFile(Path("adobe.nef"));
  const std::vector<uint8_t> Profile = TColourProfile::WideGamutRGB1998().Bytes();
  const std::string ProfileFile = Path("wide.icc");
  std::ofstream(ProfileFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(Profile.data()),
             static_cast<std::streamsize>(Profile.size()));
  for (const int X : {4, 28}) {
    SCOPED_TRACE(X);
    // The sRGB photo keeps the converter's colours: round(255 x 0.8^0.7) and so on.
    const uint32_t Source = Rgb(Plain, X, 12);
    ExpectNear(Source, X < 16 ? 0xDA3333 : 0x539D6E);
    const uint32_t Want = PeerTransform(Source, ProfileFile);
    ASSERT_NE(Want, 0xFFFFFFFFu);
    for (int Shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((Rgb(Wide, X, 12) >> Shift) & 0xFF),
                  static_cast<int>((Want >> Shift) & 0xFF), 2)
          << std::hex << Rgb(Wide, X, 12) << " against " << Want;
    EXPECT_NE(Rgb(Wide, X, 12), Source);
  }
}

// Camera files stand upright on opening unless the setting says otherwise.
TEST_F(RawConversionTest, OpeningTurnsByOrientationOnlyWhenTheSettingAllows) {
  TDngLayout S;
  S.Width = 32;
  S.Height = 24;
  S.Orientation = 6;
  S.Picture = [](int, int) { return TLinearRgb{0.5, 0.5, 0.5}; };
  WriteDng(Path("turned.nef"), S);
  for (const bool Rotate : {true, false}) {
    WriteSetting("Raw", "AutoRotateOnOpen", Rotate);
    TImageItem Item;
    Item.SetFileName(Path("turned.nef"));
    Item.LoadImage(0);
    EXPECT_EQ(Item.Graphic()->Width(), Rotate ? 24 : 32);
    EXPECT_EQ(Item.Graphic()->Height(), Rotate ? 32 : 24);
  }
  WriteSetting("Raw", "AutoRotateOnOpen", true);
}

// Beside the converter the image model registers the documents, the STN
// placeholder, the camera kinds and DNG, in this order.
TEST_F(RawConversionTest, TheConverterBringsItsRegistrations) {
  std::vector<std::string> Seen;
  for (const TRegisteredGraphic& R : RegisteredGraphics())
    Seen.push_back(R.Extension + " " + R.GraphicClass->Name + " " + R.Description);
  const std::vector<std::string> Expected = {
      "PSD TEnPsdGraphic Photoshop file",    "PDD TEnPsdGraphic Photoshop file",
      "PSP TEnPspGraphic PaintshopPro file", "PSPIMAGE TEnPspGraphic PaintshopPro file",
      "STN TStnGraphic Fractal File",        "CRW TRawGraphic Canon RAW file",
      "CR2 TRawGraphic Canon RAW v2 file",   "NEF TRawGraphic Nikon RAW file",
      "PEF TRawGraphic Pentax RAW file",     "RAW TRawGraphic RAW file",
      "X3F TRawGraphic Sigma RAW file",      "MRW TRawGraphic Minolta RAW file",
      "ORF TRawGraphic Olympus RAW file",    "RAF TRawGraphic Fuji RAW file",
      "DCR TRawGraphic Kodak RAW file",      "SRF TRawGraphic Sony RAW file",
      "DNG TTiffGraphic Digital Negative"};
  const auto First = std::find(Seen.begin(), Seen.end(), Expected.front());
  ASSERT_NE(First, Seen.end());
  ASSERT_GE(Seen.end() - First, static_cast<std::ptrdiff_t>(Expected.size()));
  EXPECT_EQ(std::vector<std::string>(First, First + static_cast<std::ptrdiff_t>(Expected.size())),
            Expected);
  for (const char* Name : {"a.nef", "b.DNG", "c.psd", "d.stn", "e.x3f"})
    EXPECT_TRUE(IsSupportedImageFile(Name)) << Name;
}

}  // namespace
