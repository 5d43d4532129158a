/*
 * Tests the in-memory geometry and special effects of TEffectProcessor, each compared with a
 * result the test computes itself. Flips, rotations, crops and ratio crops are checked pixel by
 * pixel in every raster format through a table that maps each result pixel to its source.
 * Rotation-angle normalisation and ratio rectangles are checked as pure functions, alongside
 * progress reports, event counts and failures that must leave the picture unchanged. The denoise,
 * emboss, anti-alias, colour-profile and caption effects are compared with grey conversions,
 * kernels, profile conversions and captions drawn directly. The profile tests write built-in
 * profiles to temporary files and remove them afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "effects/EffectProcessor.h"
#include "effects/ImageCaption.h"
#include "model/ICSSettings.h"
#include "model/ImageModelGlobals.h"
#include "model/ImageTags.h"
#include "model/PersonalTags.h"
#include "platform/ColourProfile.h"
#include "platform/Exception.h"
#include "raster/BasicTransforms.h"
#include "raster/RasterRoutines.h"

using namespace vev;

namespace {

// A raster of the format with pseudo-random pixels (indices for the palette formats).
void Fill(TDibGraphic& G, int W, int H, TImageFormat Format, unsigned Seed) {
  G.NewImage(W, H, Format, nullptr, 0, 0);
  std::mt19937 Rng(Seed);
  // Palette formats get random indices taken modulo their colour count, so each index stays in
  // range; true colour gets random 24-bit values.
  const int Colors = Format == ifTrueColor ? 0 : FormatColorCount(Format);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      if (Colors)
        G.SetPixelIndex(X, Y, static_cast<int>(Rng() % static_cast<unsigned>(Colors)));
      else
        G.SetPixel(X, Y, Rng() & 0xFFFFFF);
    }
}

// Every raster format that the geometry and effect tests run through.
constexpr TImageFormat kFormats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                     ifColor16,    ifColor256, ifTrueColor};

// One geometry operation: what it does to the item, the result's size for a
// W x H source, and which source pixel lands on result pixel (X, Y).
struct TGeometryCase {
  const char* Name;
  std::function<void(TEffectProcessor&, TImageItem&)> Run;
  std::function<std::pair<int, int>(int W, int H)> Size;
  // Maps a result pixel to its source pixel; W and H are always the source's size.
  std::function<std::pair<int, int>(int X, int Y, int W, int H)> From;
};

const std::vector<TGeometryCase>& GeometryCases() {
  // A function-local static builds the table once, on first use.
  static const std::vector<TGeometryCase> Cases = {
      {"FlipHorizontal", [](TEffectProcessor& P, TImageItem& I) { P.Flip(I, true, false); },
       [](int W, int H) {
         return std::pair{W, H};
       },
       [](int X, int Y, int W, int) {
         return std::pair{W - 1 - X, Y};
       }},
      {"FlipVertical", [](TEffectProcessor& P, TImageItem& I) { P.Flip(I, false, true); },
       [](int W, int H) {
         return std::pair{W, H};
       },
       [](int X, int Y, int, int H) {
         return std::pair{X, H - 1 - Y};
       }},
      {"FlipBoth", [](TEffectProcessor& P, TImageItem& I) { P.Flip(I, true, true); },
       [](int W, int H) {
         return std::pair{W, H};
       },
       [](int X, int Y, int W, int H) {
         return std::pair{W - 1 - X, H - 1 - Y};
       }},
      // Clockwise: the source's left column becomes the top row.
      {"RotateRight", [](TEffectProcessor& P, TImageItem& I) { P.Rotate(I, false, clWhite, 90); },
       [](int W, int H) {
         return std::pair{H, W};
       },
       [](int X, int Y, int, int H) {
         // For an 11 x 7 source, result pixel (0, 0) comes from (0, 6), the bottom-left corner, as
         // a clockwise turn requires.
         return std::pair{Y, H - 1 - X};
       }},
      {"Rotate180", [](TEffectProcessor& P, TImageItem& I) { P.Rotate(I, false, clWhite, -180); },
       [](int W, int H) {
         return std::pair{W, H};
       },
       [](int X, int Y, int W, int H) {
         return std::pair{W - 1 - X, H - 1 - Y};
       }},
      {"RotateLeft", [](TEffectProcessor& P, TImageItem& I) { P.Rotate(I, false, clWhite, -90); },
       [](int W, int H) {
         return std::pair{H, W};
       },
       [](int X, int Y, int W, int) {
         // For an 11 x 7 source, result pixel (0, 0) comes from (10, 0), the top-right corner.
         return std::pair{W - 1 - Y, X};
       }},
      {"Crop", [](TEffectProcessor& P, TImageItem& I) { P.Crop(I, Rect(1, 2, 6, 4)); },
       [](int, int) {
         return std::pair{5, 2};
       },
       [](int X, int Y, int, int) {
         return std::pair{X + 1, Y + 2};
       }},
      // 11 x 7 to 1:1: w = 7, left = round(2) = 2.
      {"CropToSquare", [](TEffectProcessor& P, TImageItem& I) { P.CropToRatio(I, true, 1, 1); },
       [](int, int H) {
         return std::pair{H, H};
       },
       [](int X, int Y, int, int) {
         return std::pair{X + 2, Y};
       }},
  };
  return Cases;
}

}  // namespace

TEST(EffectGeometry, EveryOperationMovesThePixelsOfEveryFormat) {
  constexpr int W = 11, H = 7;
  for (const TGeometryCase& C : GeometryCases())
    for (TImageFormat Format : kFormats) {
      TImageItem Item;
      // A different seed per format gives each format different content.
      Fill(*Item.Graphic(), W, H, Format, 7 + Format);
      TDibGraphic Source;
      // A copy taken before the operation, to look up the expected pixels.
      Source.Assign(Item.Graphic());
      TEffectProcessor P;
      int Applied = 0;
      P.OnEffectApplied = [&Applied](TImageItem*) { ++Applied; };
      C.Run(P, Item);
      const TDibGraphic& Out = *Item.Graphic();
      const auto [OW, OH] = C.Size(W, H);
      ASSERT_EQ(Out.Width(), OW) << C.Name << " " << int(Format);
      ASSERT_EQ(Out.Height(), OH) << C.Name << " " << int(Format);
      EXPECT_EQ(Out.ImageFormat(), Format) << C.Name;
      // At least one event, because CropToRatio raises two.
      EXPECT_GE(Applied, 1) << C.Name;
      for (int Y = 0; Y < OH; ++Y)
        for (int X = 0; X < OW; ++X) {
          const auto [SX, SY] = C.From(X, Y, W, H);
          // GetPixel gives colours, so palette formats are compared through their palettes, while
          // the format check above keeps the palette format itself.
          ASSERT_EQ(Out.GetPixel(X, Y), Source.GetPixel(SX, SY))
              << C.Name << " format " << int(Format) << " at " << X << "," << Y;
        }
    }
}

TEST(EffectGeometry, ProgressRunsFromZeroToHundredAndAFailedCropChangesNothing) {
  TImageItem Item;
  Fill(*Item.Graphic(), 11, 7, ifColor256, 9);
  TEffectProcessor P;
  std::vector<int> Percents;
  int Applied = 0;
  P.OnProgress = [&Percents](TObject*, uint8_t Percent) { Percents.push_back(Percent); };
  P.OnEffectApplied = [&Applied](TImageItem*) { ++Applied; };
  P.Rotate(Item, false, clWhite, 90);
  ASSERT_FALSE(Percents.empty());
  EXPECT_EQ(Percents.front(), 0);
  EXPECT_EQ(Percents.back(), 100);
  // Progress only grows between the first report of 0 and the last of 100.
  EXPECT_TRUE(std::is_sorted(Percents.begin(), Percents.end()));
  TDibGraphic Before;
  Before.Assign(Item.Graphic());
  // Right lies left of left, so the crop throws; it raises no event and leaves width and pixel
  // bytes as they were.
  EXPECT_THROW(P.Crop(Item, Rect(3, 3, 2, 9)), Exception);
  EXPECT_EQ(Applied, 1);
  ASSERT_EQ(Item.Graphic()->Width(), Before.Width());
  EXPECT_TRUE(
      std::equal(Before.Bits(), Before.Bits() + Before.ImageSize(), Item.Graphic()->Bits()));
}

TEST(EffectGeometry, RotationAnglesAreNormalised) {
  const std::pair<double, double> Cases[] = {{-90, 270}, {-180, 180}, {-270, 90},   {-360, 0},
                                             {360, 0},   {90, 90},    {45.5, 45.5}, {-45, -45}};
  // Multiples of 90 are brought into 0..270 and 360 becomes 0; any other angle passes through
  // unchanged, sign included.
  for (const auto& [In, Out] : Cases) EXPECT_EQ(TEffectProcessor::NormalizeRotation(In), Out) << In;
}

TEST(EffectGeometry, FreeRotationFillsTheCornersWithTheFillColour) {
  TImageItem Item;
  Fill(*Item.Graphic(), 9, 5, ifTrueColor, 3);
  TEffectProcessor P;
  // Without a file the rotation runs on the pixels, and the uncovered corners of the larger
  // bounding box take the fill colour.
  P.Rotate(Item, true, RGB(255, 0, 0), 45);  // lossless has no file to work on
  const TDibGraphic& Out = *Item.Graphic();
  EXPECT_GT(Out.Height(), 5);
  EXPECT_EQ(Out.GetPixel(0, 0), RgbValue(255, 0, 0));
  EXPECT_EQ(Out.GetPixel(Out.Width() - 1, Out.Height() - 1), RgbValue(255, 0, 0));
}

TEST(EffectGeometry, RatioRectangles) {
  struct TCase {
    int W, H;
    double X, Y;
    TRect Expected;
  };
  // w : h = X : Y as large as fits, centred; left and top rounded half to
  // even, right and bottom mirrored from them.
  const TCase Cases[] = {
      {3000, 2000, 3, 2, Rect(0, 0, 3000, 2000)},
      // h = round(1333.33) = 1333, top = round(333.5) = 334
      {2000, 2000, 3, 2, Rect(0, 334, 2000, 1666)},
      {2000, 3000, 3, 2, Rect(0, 0, 2000, 3000)},
      {30, 20, 3, 2, Rect(0, 0, 30, 20)},
      // h = round(13.33) = 13, top = round(3.5) = 4
      {20, 20, 3, 2, Rect(0, 4, 20, 16)},
      {20, 30, 3, 2, Rect(0, 0, 20, 30)},
      // 16:9 on 17 x 13: h = round(9.5625) = 10, top = round(1.5) = 2
      {17, 13, 16, 9, Rect(0, 2, 17, 11)},
      // Portrait 13 x 17 takes 9:16: w = round(9.5625) = 10, left = round(1.5) = 2
      {13, 17, 16, 9, Rect(2, 0, 11, 17)},
      // 5:4 on 7 x 3: h = round(5.6) = 6 > 3, so h = 3, w = round(3.75) = 4, left = round(1.5) = 2
      {7, 3, 5, 4, Rect(2, 0, 5, 3)},
      // Square on a landscape: w = 5, left = round(1) = 1
      {7, 5, 1, 1, Rect(1, 0, 6, 5)},
  };
  // With orientation followed, a portrait picture uses the ratio turned, as 9:16 for 16:9.
  for (const TCase& C : Cases)
    EXPECT_EQ(TEffectProcessor::RatioRectangle(C.W, C.H, true, C.X, C.Y), C.Expected)
        << C.W << "x" << C.H << " " << C.X << ":" << C.Y;
  // Without following the orientation a portrait picture is cut to landscape:
  // h = round(13.33) = 13, top = round(8.5) = 8, bottom = 30 - 8.
  EXPECT_EQ(TEffectProcessor::RatioRectangle(20, 30, false, 3, 2), Rect(0, 8, 20, 22));
}

TEST(EffectGeometry, CropToRatioFiresTwoEventsAndRefusesAnEmptySide) {
  TImageItem Item;
  Fill(*Item.Graphic(), 20, 20, ifGray256, 5);
  TEffectProcessor P;
  int Applied = 0;
  P.OnEffectApplied = [&Applied](TImageItem*) { ++Applied; };
  // 3:2 on 20 x 20 gives Rect(0, 4, 20, 16), so the result is 20 x 12, and the crop raises two
  // effect events.
  P.CropToRatio(Item, true, 3, 2);
  EXPECT_EQ(Applied, 2);
  EXPECT_EQ(Item.Graphic()->Width(), 20);
  EXPECT_EQ(Item.Graphic()->Height(), 12);
  // A zero side of the ratio throws and leaves the 20 x 12 picture alone.
  EXPECT_THROW(P.CropToRatio(Item, true, 0, 2), Exception);
  EXPECT_EQ(Item.Graphic()->Height(), 12);
}

// --- Special effects ---

TEST(EffectSpecial, DenoiseMakesBlackAndWhiteWithoutSpecks) {
  // Light background, one dark speck, a dark 3 x 3 block.
  TImageItem Item;
  TDibGraphic& G = *Item.Graphic();
  G.NewImage(9, 7, ifTrueColor, nullptr, 0, 0);
  G.FillWithColor(RgbValue(200, 210, 190));
  G.SetPixel(6, 3, RgbValue(20, 30, 10));
  for (int Y = 2; Y < 5; ++Y)
    for (int X = 1; X < 4; ++X) G.SetPixel(X, Y, RgbValue(40, 10, 60));
  TEffectProcessor P;
  // The lone dark pixel has no dark neighbour and turns white, while the 3 x 3 block keeps its
  // neighbours and stays black.
  P.Denoise(Item, 1);
  const TDibGraphic& Out = *Item.Graphic();
  ASSERT_EQ(Out.ImageFormat(), ifBlackWhite);
  // The black-and-white result carries a horizontal resolution of 96 dpi.
  EXPECT_EQ(Out.HorizontalDpi(), 96);
  for (int Y = 0; Y < 7; ++Y)
    for (int X = 0; X < 9; ++X) {
      const bool Block = X >= 1 && X < 4 && Y >= 2 && Y < 5;
      EXPECT_EQ(Out.GetPixel(X, Y), Block ? 0u : 0xFFFFFFu) << X << "," << Y;
    }
}

TEST(EffectSpecial, DenoiseTakesEveryFormat) {
  for (TImageFormat Format : kFormats) {
    TImageItem Item;
    Fill(*Item.Graphic(), 13, 7, Format, 17);
    TDibGraphic Source;
    Source.Assign(Item.Graphic());
    TEffectProcessor P;
    P.Denoise(Item, 0);  // rule 0: a pixel with no equal neighbour of the eight
    const TDibGraphic& Out = *Item.Graphic();
    ASSERT_EQ(Out.ImageFormat(), ifBlackWhite);
    ASSERT_EQ(Out.Width(), 13);
    ASSERT_EQ(Out.Height(), 7);
    // Black or white by the nearer of the two (no colour of the fixtures is
    // half way), then isolated inner pixels take the other value.
    auto Bw = [&Source](int X, int Y) {
      const TColorValue C = Source.GetPixel(X, Y);
      const int R = C >> 16 & 0xFF, G = C >> 8 & 0xFF, B = C & 0xFF;
      // Squared distances to black and to white; a tie would count as black.
      return R * R + G * G + B * B <=
                     (255 - R) * (255 - R) + (255 - G) * (255 - G) + (255 - B) * (255 - B)
                 ? 0
                 : 1;
    };
    for (int Y = 0; Y < 7; ++Y)
      for (int X = 0; X < 13; ++X) {
        int E = Bw(X, Y);
        // Only inner pixels, which have all eight neighbours, can be flipped.
        if (X > 0 && Y > 0 && X < 12 && Y < 6) {
          int Same = 0;
          for (int DY = -1; DY <= 1; ++DY)
            for (int DX = -1; DX <= 1; ++DX)
              if ((DX || DY) && Bw(X + DX, Y + DY) == E) ++Same;
          // With no equal neighbour the pixel takes the other value.
          if (Same == 0) E = 1 - E;
        }
        ASSERT_EQ(Out.GetPixel(X, Y), E ? 0xFFFFFFu : 0u) << int(Format) << " " << X << "," << Y;
      }
  }
}

TEST(EffectSpecial, EmbossIsTheKernelOnTheGreyPicture) {
  for (TImageFormat Format : kFormats) {
    TImageItem Item;
    Fill(*Item.Graphic(), 7, 5, Format, 11);
    TDibGraphic Grey;
    TConvertToGrayTransform ToGray;
    // The expected values start from the same grey transform that the effect is compared against.
    ToGray.ApplyOnDest(*Item.Graphic(), Grey);
    TEffectProcessor P;
    P.Emboss(Item);
    const TDibGraphic& Out = *Item.Graphic();
    ASSERT_EQ(Out.Width(), 7);
    // The weights add up to 0 (five times -4 plus 20), so a flat area gives 0 and only edges stay
    // bright.
    const int K[3][3] = {{-4, -4, -4}, {-4, 20, 0}, {-4, 0, 0}};
    auto V = [&Grey](int X, int Y) { return static_cast<int>(Grey.GetPixel(X, Y) & 0xFF); };
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 7; ++X) {
        int E = V(X, Y);  // the border keeps its grey
        if (X > 0 && Y > 0 && X < 6 && Y < 4) {
          int S = 0;
          for (int R = 0; R < 3; ++R)
            for (int C = 0; C < 3; ++C) S += K[R][C] * V(X + C - 1, Y + R - 1);
          // Sums outside the byte range are clamped, so negative responses become black.
          E = std::clamp(S, 0, 255);
        }
        ASSERT_EQ(Out.GetPixel(X, Y), RgbValue(E, E, E)) << int(Format) << " " << X << "," << Y;
      }
  }
}

TEST(EffectSpecial, AntiAliasGivesTheGreyOfTheGrayEffect) {
  TImageItem Item, Reference;
  Fill(*Item.Graphic(), 13, 5, ifColor256, 2);
  Reference.Graphic()->Assign(Item.Graphic());
  TEffectProcessor P;
  // Gray with 0 is the reference, and the anti-aliased picture must match its bytes exactly.
  P.Gray(Reference, 0);
  P.AntiAlias(Item);
  ASSERT_EQ(Item.Graphic()->Width(), 13);
  ASSERT_EQ(Item.Graphic()->ImageSize(), Reference.Graphic()->ImageSize());
  EXPECT_TRUE(std::equal(Item.Graphic()->Bits(),
                         Item.Graphic()->Bits() + Item.Graphic()->ImageSize(),
                         Reference.Graphic()->Bits()));
}

TEST(EffectSpecial, ColourProfilesSwapAndFollowTheSettings) {
  TImageItem Item;
  Fill(*Item.Graphic(), 3, 3, ifTrueColor, 4);
  TICSSettings Settings;
  Settings.SetSourceICSFile("in.icm");
  Settings.SetTargetICSFile("out.icm");
  // With the transform switched off, only the profile names are reported and the pixels are not
  // converted.
  Settings.SetNoTransForm(true);
  TEffectProcessor P;
  std::string Target, Source;
  P.ICSColors(Item, Settings, true, false, Target, Source);  // no file: no colour space
  EXPECT_EQ(Source, "in.icm");
  EXPECT_EQ(Target, "out.icm");
  // The swap flag exchanges source and target in the returned names while the settings keep their
  // own order.
  P.ICSColors(Item, Settings, false, true, Target, Source);
  EXPECT_EQ(Source, "out.icm");
  EXPECT_EQ(Target, "in.icm");
  EXPECT_EQ(Settings.SourceICSFile(), "in.icm");  // the settings stay
}

// Writes a built-in profile to a file of the test's own.
std::string ProfileFile(const TColourProfile& Profile, const std::string& Name) {
  // The process id in the name keeps parallel runs apart; each caller removes the file when done.
  const std::string Path =
      (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + Name)).string();
  const std::vector<uint8_t> Bytes = Profile.Bytes();
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return Path;
}

TEST(EffectSpecial, ColourProfilesConvertThePixels) {
  const std::string SRGB = ProfileFile(TColourProfile::SRGB(), "srgb.icc");
  const std::string Wide = ProfileFile(TColourProfile::WideGamutRGB1998(), "wide.icc");
  TImageItem Item;
  Item.Graphic()->NewImage(3, 1, ifTrueColor, nullptr, 0, 0);
  Item.Graphic()->SetPixel(0, 0, RgbValue(255, 0, 0));
  Item.Graphic()->SetPixel(1, 0, RgbValue(0, 255, 0));
  Item.Graphic()->SetPixel(2, 0, RgbValue(128, 128, 128));
  TICSSettings Settings;
  Settings.SetSourceICSFile(SRGB);
  Settings.SetTargetICSFile(Wide);
  Settings.SetIntent(iiRelative);
  TEffectProcessor P;
  int Events = 0;
  P.OnEffectApplied = [&](TImageItem*) { ++Events; };
  std::string Target, Source;
  P.ICSColors(Item, Settings, false, false, Target, Source);
  // From the published matrices: red (218.95, 0.19, 0.07), green (144.06,
  // 255, 59.78), grey 128 -> 126.99.
  const TColorValue Want[] = {RgbValue(219, 0, 0), RgbValue(144, 255, 60), RgbValue(127, 127, 127)};
  for (int X = 0; X < 3; ++X)
    for (int Shift : {0, 8, 16})
      EXPECT_NEAR(int(Item.Graphic()->GetPixel(X, 0) >> Shift & 0xFF), int(Want[X] >> Shift & 0xFF),
                  1)
          << "pixel " << X;
  EXPECT_EQ(Events, 1);
  // Swapped, the conversion goes back to about the first colours.
  P.ICSColors(Item, Settings, false, true, Target, Source);
  EXPECT_NEAR(int(Item.Graphic()->GetPixel(0, 0) >> 16), 255, 1);
  EXPECT_NEAR(int(Item.Graphic()->GetPixel(2, 0) & 0xFF), 128, 1);
  std::filesystem::remove(SRGB);
  std::filesystem::remove(Wide);
}

TEST(EffectSpecial, IdenticalProfilesChangeNoByte) {
  const std::string A = ProfileFile(TColourProfile::WideGamutRGB1998(), "a.icc");
  const std::string B = ProfileFile(TColourProfile::WideGamutRGB1998(), "b.icc");
  TImageItem Item;
  Fill(*Item.Graphic(), 7, 5, ifTrueColor, 8);
  const std::vector<uint8_t> Before(Item.Graphic()->Bits(),
                                    Item.Graphic()->Bits() + Item.Graphic()->ImageSize());
  TICSSettings Settings;
  Settings.SetSourceICSFile(A);
  Settings.SetTargetICSFile(B);
  TEffectProcessor P;
  std::string Target, Source;
  // Two files with the same profile must leave every byte of the picture as it was.
  P.ICSColors(Item, Settings, false, false, Target, Source);
  EXPECT_EQ(std::vector<uint8_t>(Item.Graphic()->Bits(),
                                 Item.Graphic()->Bits() + Item.Graphic()->ImageSize()),
            Before);
  std::filesystem::remove(A);
  std::filesystem::remove(B);
}

TEST(EffectSpecial, AMissingProfileIsNamedAndThePictureStays) {
  TImageItem Item;
  Fill(*Item.Graphic(), 3, 3, ifTrueColor, 2);
  const TColorValue Before = Item.Graphic()->GetPixel(1, 1);
  TICSSettings Settings;
  Settings.SetSourceICSFile("");
  Settings.SetTargetICSFile("/no/such/folder/print.icc");
  TEffectProcessor P;
  std::string Target, Source;
  try {
    // The empty source name and the missing target file must throw before any pixel is touched.
    P.ICSColors(Item, Settings, false, false, Target, Source);
    FAIL() << "no error";
  } catch (const Exception& E) {
    // The message names the missing path exactly as it was given.
    EXPECT_STREQ(E.what(), "Colour profile not found: /no/such/folder/print.icc");
  }
  EXPECT_EQ(Item.Graphic()->GetPixel(1, 1), Before);
}

TEST(EffectSpecial, TheDefaultProfileNamesFallBackToTheBuiltInSpaces) {
  // Neither default file exists here: the built-in profiles stand in, so
  // converting from the sRGB path to the wide-gamut path reddens pure red less.
  if (std::filesystem::exists(SRGBProfilePath()) || std::filesystem::exists(AdobeProfilePath()))
    GTEST_SKIP() << "the system has the default profile files";
  TImageItem Item;
  Item.Graphic()->NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
  Item.Graphic()->SetPixel(0, 0, RgbValue(255, 0, 0));
  TICSSettings Settings;
  Settings.SetSourceICSFile(SRGBProfilePath());
  Settings.SetTargetICSFile(AdobeProfilePath());
  Settings.SetIntent(iiRelative);
  TEffectProcessor P;
  std::string Target, Source;
  P.ICSColors(Item, Settings, false, false, Target, Source);
  // Pure red from sRGB lands near 219 in the wide space, the same value as with the built-in
  // profiles above.
  EXPECT_NEAR(int(Item.Graphic()->GetPixel(0, 0) >> 16), 219, 1);
  EXPECT_EQ(Target, AdobeProfilePath());
}

TEST(EffectSpecial, CaptionFillsItemAndOptionTagsBeforeDrawing) {
  // The text of each caption is filled first with the item's tags, then with
  // the personal tags of the options (default options without any).
  const std::string Text = "A%PersonalName B%ImageNumber";
  // Draws a caption whose text is already filled in, as the reference for the processor's output.
  auto DrawDirect = [](TImageItem& Item, const std::string& Filled) {
    TImageCaption C;
    C.CaptionText()->SetText(Filled);
    C.SetRelativeSizes(false);
    C.DrawCaption(Item.Graphic());
  };
  TImageCaptions Captions;
  TImageCaption* C = Captions.AddCaption();
  C->CaptionText()->SetText(Text);
  C->SetRelativeSizes(false);
  TOptions Named;
  Named.SetPersonalName("Zed");
  for (const TOptions* Options : std::vector<const TOptions*>{nullptr, &Named}) {
    TImageItem Item, Expected;
    Item.Graphic()->NewImage(61, 23, ifTrueColor, nullptr, 0, 0);
    Item.Graphic()->FillWithColor(0x203040);
    Expected.Graphic()->Assign(Item.Graphic());
    TOptions Defaults;
    // The item's tags are filled first and the personal tags second; without options, default
    // options stand in.
    DrawDirect(Expected,
               FillPersonalTags(Options ? *Options : Defaults, FillTemplate(Item, Text, 0, 0)));
    TEffectProcessor P;
    P.Caption(Item, Captions, Options);
    const TDibGraphic &A = *Item.Graphic(), &B = *Expected.Graphic();
    ASSERT_EQ(A.ImageSize(), B.ImageSize());
    EXPECT_TRUE(std::equal(A.Bits(), A.Bits() + A.ImageSize(), B.Bits())) << (Options != nullptr);
    // The caption keeps its template, which reads back with a trailing CR LF, instead of the
    // filled text.
    EXPECT_EQ(C->CaptionText()->Text(), Text + "\r\n");  // the caption itself stays
  }
}
