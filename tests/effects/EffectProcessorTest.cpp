/*
 * Tests the TEffectProcessor operations by running them on small generated pictures and checking
 * exact pixel values, sizes and events. The operations covered are dynamic-range blending of a
 * dark and a light version through a mask, midtone darkening, the image-scaled Gaussian blur,
 * resizing with sentinel sizes and proportional targets, and the self blends. Helpers in the
 * anonymous namespace build true-colour items from a fill function, a single grey or seeded noise,
 * and read back raw bytes or the red channel. Each test owns its processor and counts
 * OnEffectApplied or OnProgress calls through lambdas. Several tests require DynamicRange and
 * DynamicRangeStepwise to give identical bytes.
 */
#include "effects/EffectProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/ImageModel.h"
#include "platform/Warnings.h"
#include "raster/ToneTransforms.h"

using namespace vev;

namespace {

// A true-colour item of the given size, every pixel (R, G, B) = Fill(x, y).
template <class F>
void MakeItem(TImageItem& Item, int W, int H, F Fill) {
  // The fill function is called once per pixel in row-major order, which is what makes Noise
  // reproducible.
  TDibGraphic& G = *Item.Graphic();
  // NewImage replaces whatever the item held, so calling MakeItem again on a used item (as the
  // DynamicRange tests do with Dark) starts from a fresh picture.
  G.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) G.SetPixel(X, Y, Fill(X, Y));
}

void Grey(TImageItem& Item, int W, int H, uint8_t V) {
  MakeItem(Item, W, H, [V](int, int) { return RgbValue(V, V, V); });
}

void Noise(TImageItem& Item, int W, int H, unsigned Seed) {
  std::mt19937 Rng(Seed);
  // Masking with 0xFFFFFF keeps 24 random bits per pixel, one byte each for R, G and B; the same
  // seed always gives the same picture, so tests build identical pairs from one seed.
  MakeItem(Item, W, H, [&Rng](int, int) { return static_cast<TColorValue>(Rng() & 0xFFFFFF); });
}

std::vector<uint8_t> Bytes(const TDibGraphic& G) {
  // Copies ImageSize bytes starting at Bits, so two graphics compare equal only when their raw
  // buffers match byte for byte.
  return {G.Bits(), G.Bits() + G.ImageSize()};
}

uint8_t Red(const TImageItem& Item, int X, int Y) {
  // Red is stored in bits 16 to 23 of the packed colour; the cast drops the bits above it.
  return static_cast<uint8_t>(Item.Graphic()->GetPixel(X, Y) >> 16);
}

}  // namespace

TEST(DynamicRange, MaskValueMixesDarkAndLight) {
  // Threshold 255 keeps the conditioned grey as the mask. Grey 200 stays 200
  // (values of 128 and above pass the midtone darkening unchanged).
  TImageItem Dark, Light, Result;
  Grey(Dark, 3, 2, 200);
  Grey(Light, 3, 2, 100);
  TEffectProcessor P;
  P.DynamicRange(Result, Dark, Light, 255, vmNone);
  // Worked: (200 * 200 + 55 * 100) / 255 = 45500 / 255 = 178 in integer division.
  EXPECT_EQ(Red(Result, 0, 0), (200 * 200 + 55 * 100) / 255);
  // w = 0: a black dark pixel gives the light pixel.
  Grey(Dark, 3, 2, 0);
  P.DynamicRange(Result, Dark, Light, 255, vmNone);
  // With w = 0 the formula gives (0 * 0 + 255 * 100) / 255 = 100, the light pixel exactly.
  EXPECT_EQ(Red(Result, 2, 1), 100);
  // w = 255: a dark pixel above the threshold turns white in the mask: the dark pixel is copied.
  MakeItem(Dark, 3, 2, [](int, int) { return RgbValue(180, 20, 90); });
  // MakeItem rebuilds Dark with a coloured pixel, and the threshold drops from 255 to 10.
  P.DynamicRange(Result, Dark, Light, 10, vmNone);
  EXPECT_EQ(Result.Graphic()->GetPixel(1, 1), RgbValue(180, 20, 90));
  EXPECT_EQ(Result.Graphic()->ImageFormat(), ifTrueColor);
}

TEST(DynamicRange, MaskOfMidtoneValues) {
  // Grey 100 with threshold 255: w = 100 - (((16384 - 28^2) * 28) shr 15) div 2 ... at strength
  // 128.
  const int V = 100;
  // For V = 100: 128 - V = 28, (16384 - 784) * 28 = 436800, and 436800 >> 15 = 13, so F = 87; W =
  // 100 + (-13 * 128) / 256 = 100 - 6 = 94, and the expected red is (94 * 100 + 161 * 250) / 255 =
  // 194.
  const int F = V - (((16384 - (128 - V) * (128 - V)) * (128 - V)) >> 15);
  const int W = V + ((F - V) * 128) / 256;
  TImageItem Dark, Light, Result;
  Grey(Dark, 1, 1, V);
  Grey(Light, 1, 1, 250);
  TEffectProcessor P;
  P.DynamicRange(Result, Dark, Light, 255, vmNone);
  EXPECT_EQ(Red(Result, 0, 0), (W * V + (255 - W) * 250) / 255);
}

TEST(DynamicRange, EqualSizesLeaveLightUntouchedAndMethodsDiffer) {
  TImageItem Dark, Light, Result;
  Noise(Dark, 37, 23, 1);
  Noise(Light, 37, 23, 2);
  const std::vector<uint8_t> LightBefore = Bytes(*Light.Graphic());
  const std::vector<uint8_t> DarkBefore = Bytes(*Dark.Graphic());
  TEffectProcessor P;
  int Applied = 0;
  P.OnEffectApplied = [&](TImageItem*) { ++Applied; };
  std::vector<std::vector<uint8_t>> Results;
  // Method 7 is not one of the named methods; the final check expects it to give the same bytes as
  // method 2.
  for (int Method : {0, 1, 2, 7}) {
    P.DynamicRange(Result, Dark, Light, 64, static_cast<uint8_t>(Method));
    EXPECT_EQ(Result.Graphic()->Width(), 37);
    Results.push_back(Bytes(*Result.Graphic()));
  }
  // Both inputs are compared with their snapshots, so DynamicRange must not write to an input of
  // matching size.
  EXPECT_EQ(Bytes(*Light.Graphic()), LightBefore);
  EXPECT_EQ(Bytes(*Dark.Graphic()), DarkBefore);
  EXPECT_EQ(Applied, 0);  // the VEV operation fires no event
  EXPECT_NE(Results[0], Results[2]);
  EXPECT_NE(Results[1], Results[2]);
  EXPECT_EQ(Results[3], Results[2]);  // any other method behaves as "None"
}

TEST(DynamicRange, LightOfAnotherSizeIsResizedToTheDarkSize) {
  TImageItem Dark, Light, Result;
  Noise(Dark, 40, 30, 3);
  Noise(Light, 20, 10, 4);
  TEffectProcessor P;
  // The light version is 20 x 10 against a 40 x 30 dark one, so the light item is resized in place
  // before blending.
  P.DynamicRange(Result, Dark, Light, 64, vmLight);
  EXPECT_EQ(Light.Graphic()->Width(), 40);  // the caller sees the resized light version
  EXPECT_EQ(Light.Graphic()->Height(), 30);
  EXPECT_EQ(Result.Graphic()->Width(), 40);
  EXPECT_EQ(Result.Graphic()->Height(), 30);
  // Without interpolation: every pixel of the resized light version is a pixel of the original.
  TImageItem Original;
  Noise(Original, 20, 10, 4);
  // Brute force: each of the 1200 resized pixels is searched among all 200 original pixels, which
  // an interpolated resize would fail.
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 40; ++X) {
      const TColorValue C = Light.Graphic()->GetPixel(X, Y);
      bool Found = false;
      for (int V = 0; V < 10 && !Found; ++V)
        for (int U = 0; U < 20 && !Found; ++U) Found = Original.Graphic()->GetPixel(U, V) == C;
      ASSERT_TRUE(Found) << X << "," << Y;
    }
}

TEST(DynamicRange, ProgressGoesToTheProcessorsEvent) {
  TImageItem Dark, Light, Result;
  Noise(Dark, 50, 40, 5);
  Noise(Light, 50, 40, 6);
  TEffectProcessor P;
  int Reports = 0;
  P.OnProgress = [&](TObject*, uint8_t Percent) {
    EXPECT_LE(Percent, 100);
    ++Reports;
  };
  // The heavy method gives a blur large enough to make many progress reports on a 50 x 40 picture.
  P.DynamicRange(Result, Dark, Light, 64, vmHeavy);
  EXPECT_GT(Reports, 40);  // the blur and the mask transform both report
}

TEST(Gray, MidtoneDarkenAtStrength128) {
  TImageItem Item;
  MakeItem(Item, 256, 1, [](int X, int) {
    return RgbValue(static_cast<uint8_t>(X), static_cast<uint8_t>(X), static_cast<uint8_t>(X));
  });
  TEffectProcessor P;
  int Applied = 0;
  P.OnEffectApplied = [&](TImageItem* I) {
    EXPECT_EQ(I, &Item);
    ++Applied;
  };
  P.Gray(Item, 0);
  EXPECT_EQ(Applied, 1);
  EXPECT_EQ(Item.Graphic()->ImageFormat(), ifTrueColor);
  for (int V = 0; V < 256; ++V) {
    // For V = 0 the term is (16384 - 16384) * 128 >> 15 = 0, giving 0; for V = 64 it is 12288 * 64
    // >> 15 = 24, giving 64 - 12 = 52; from 128 up the value is kept.
    const int D = ((16384 - (128 - V) * (128 - V)) * (128 - V)) >> 15;
    const int Want = V >= 128 ? V : V - D / 2;
    ASSERT_EQ(Red(Item, V, 0), Want) << V;
  }
}

TEST(GaussianBlur, RadiusIsScaledToTheImageSize) {
  // "Heavy" on 1280 x 960 blurs with radius 1280 / 640 * 4 = 8.
  TImageItem Item, Reference;
  Noise(Item, 1280, 960, 7);
  // The same seed makes Reference a byte-identical copy of Item before either is blurred.
  Noise(Reference, 1280, 960, 7);
  TEffectProcessor P;
  P.GaussianBlur(Item, true, 4.0, true);
  TGaussianBlurTransform Blur;
  Blur.SetRadius(8.0);
  Blur.Apply(*Reference.Graphic());
  EXPECT_EQ(Bytes(*Item.Graphic()), Bytes(*Reference.Graphic()));
}

TEST(Resize, SentinelsAreWrittenBack) {
  TImageItem Item;
  Grey(Item, 100, 50, 9);
  TEffectProcessor P;
  int Applied = 0;
  P.OnEffectApplied = [&](TImageItem*) { ++Applied; };
  TResizeSettings S;
  S.SetWidth(0);
  S.SetHeight(0);
  // Width 0 and height 0 leave the image alone and fire no OnEffectApplied.
  P.Resize(Item, S);  // nothing at all
  EXPECT_EQ(Item.Graphic()->Width(), 100);
  EXPECT_EQ(Applied, 0);
  S.SetWidth(-1);
  S.SetHeight(200);
  S.SetProportional(false);
  // Width -1 lets Resize compute the width itself and write it back into S, which the next check
  // reads.
  P.Resize(Item, S);
  EXPECT_EQ(S.Width(), 480);
  EXPECT_EQ(Item.Graphic()->Width(), 480);
  EXPECT_EQ(Item.Graphic()->Height(), 200);
  EXPECT_EQ(Applied, 1);
  // -2 takes the image's own size; proportional, the other side too.
  S.SetWidth(-2);
  S.SetHeight(7);
  S.SetProportional(true);
  S.SetProportionalSetting(rsWidth);
  P.Resize(Item, S);
  EXPECT_EQ(S.Width(), 480);
  EXPECT_EQ(S.Height(), 480);
  EXPECT_EQ(Item.Graphic()->Width(), 480);
  EXPECT_EQ(Item.Graphic()->Height(), 200);
}

TEST(Resize, ProportionalTargets) {
  struct Case {
    int W, H;
    TResizeSide Side;
    int Width, Height, WantW, WantH;
  } Cases[] = {
      {1000, 333, rsAuto, 100, 999, 100, 33},  // landscape: the width decides
      {333, 1000, rsAuto, 999, 100, 33, 100},  // portrait: the height decides
      {400, 400, rsAuto, 999, 50, 50, 50},     // square: the height decides
      {1000, 250, rsHeight, 7, 50, 200, 50},
      {200, 25, rsWidth, 20, 999, 20, 2},  // 2.5 rounds to the even 2
      {200, 35, rsWidth, 20, 999, 20, 4},  // 3.5 rounds to the even 4
  };
  for (const Case& C : Cases) {
    TImageItem Item;
    Grey(Item, C.W, C.H, 1);
    TResizeSettings S;
    S.SetWidth(C.Width);
    S.SetHeight(C.Height);
    S.SetProportional(true);
    S.SetProportionalSetting(C.Side);
    TEffectProcessor P;
    P.Resize(Item, S);
    EXPECT_EQ(Item.Graphic()->Width(), C.WantW) << C.W << "x" << C.H;
    EXPECT_EQ(Item.Graphic()->Height(), C.WantH) << C.W << "x" << C.H;
  }
}

TEST(Resize, MaintainRatioFitsTheLongerSideAndFiresNoOuterEvent) {
  TImageItem Item;
  Grey(Item, 300, 100, 1);
  TResizeSettings S;
  S.SetWidth(150);
  S.SetHeight(999);
  S.SetProportional(false);
  S.SetMaintainRatio(true);
  TEffectProcessor P;
  int Applied = 0;
  P.OnEffectApplied = [&](TImageItem*) { ++Applied; };
  P.Resize(Item, S);
  // 300 x 100 fitted to width 150 keeps the 3 : 1 ratio, giving 150 x 50.
  EXPECT_EQ(Item.Graphic()->Width(), 150);
  EXPECT_EQ(Item.Graphic()->Height(), 50);
  EXPECT_EQ(Applied, 0);
  EXPECT_FALSE(S.Proportional());  // the caller's settings are not changed
}

TEST(Resize, ColourFormatsBringTheNotice) {
  TImageItem Item;
  Grey(Item, 30, 20, 1);
  std::string Seen;
  // The previous handler is kept so it can be restored right after Resize and later tests see the
  // usual warnings.
  TWarningHandler Old =
      SetWarningHandler([&](const std::string&, const std::string& Text) { Seen = Text; });
  TResizeSettings S;
  S.SetWidth(15);
  S.SetHeight(10);
  S.SetProportional(false);
  S.SetInterpolated(true);
  S.SetFormat(ifColor256);
  TEffectProcessor P;
  P.Resize(Item, S);
  SetWarningHandler(Old);
  // rfind with position 0 matches only at the start, so this checks that the notice begins with
  // that text.
  EXPECT_EQ(Seen.rfind("When converting to 16 or 256 colors it is", 0), 0u);
  EXPECT_EQ(Item.Graphic()->ImageFormat(), ifColor256);
  EXPECT_EQ(Item.Graphic()->Width(), 15);
}

TEST(SelfBlends, FillFlashAndDarkenBackground) {
  TImageItem Item;
  MakeItem(Item, 256, 1, [](int X, int) { return RgbValue(static_cast<uint8_t>(X), 0, 255); });
  const std::vector<uint8_t> Before = Bytes(*Item.Graphic());
  TEffectProcessor P;
  // Strength 0 must leave every byte as it was.
  P.FillFlash(Item, 0);
  EXPECT_EQ(Bytes(*Item.Graphic()), Before);
  P.FillFlash(Item, 256);
  for (int V = 0; V < 256; ++V)
    ASSERT_EQ(Red(Item, V, 0), 255 - (((255 - V) * (255 - V)) >> 8)) << V;
  TImageItem Dark;
  MakeItem(Dark, 256, 1, [](int X, int) { return RgbValue(static_cast<uint8_t>(X), 0, 255); });
  P.DarkenBackground(Dark, 100);
  for (int V = 0; V < 256; ++V) {
    // For V = 128, F = 64, and the mix gives 128 + (-64 * 100) / 256 = 128 - 25 = 103.
    const int F = (V * V) >> 8;
    ASSERT_EQ(Red(Dark, V, 0), V + (F - V) * 100 / 256) << V;
  }
  // Two clicks compound.
  TImageItem Twice;
  MakeItem(Twice, 256, 1, [](int X, int) { return RgbValue(static_cast<uint8_t>(X), 0, 255); });
  P.DarkenBackground(Twice, 50);
  P.DarkenBackground(Twice, 50);
  // One pass at 50 gives 128 + (-64 * 50) / 256 = 116; a second pass must go below that.
  EXPECT_LT(Red(Twice, 128, 0), 128 + ((((128 * 128) >> 8) - 128) * 50 / 256));
}

TEST(DynamicRange, TheShortRoadGivesTheBytesOfTheStepwiseForm) {
  struct Size {
    int W, H;
  } Sizes[] = {{1, 1}, {3, 2}, {7, 7}, {17, 13}, {64, 48}, {101, 37}, {640, 481}};
  unsigned Seed = 100;
  // Method 9 is outside the named methods; all four methods are tried with six thresholds and
  // fresh seeds on every size.
  for (const Size& S : Sizes)
    for (int Method : {0, 1, 2, 9})
      for (int Value : {0, 25, 64, 128, 220, 255}) {
        TImageItem Dark, Light, Fast, Stepwise;
        Noise(Dark, S.W, S.H, ++Seed);
        Noise(Light, S.W, S.H, ++Seed);
        TEffectProcessor P;
        P.DynamicRange(Fast, Dark, Light, static_cast<uint8_t>(Value),
                       static_cast<uint8_t>(Method));
        P.DynamicRangeStepwise(Stepwise, Dark, Light, static_cast<uint8_t>(Value),
                               static_cast<uint8_t>(Method));
        ASSERT_EQ(Bytes(*Fast.Graphic()), Bytes(*Stepwise.Graphic()))
            << S.W << "x" << S.H << " method " << Method << " value " << Value;
        // Beyond the pixels, the result must carry the same horizontal resolution on both paths.
        ASSERT_EQ(Fast.Graphic()->HorizontalDpi(), Stepwise.Graphic()->HorizontalDpi());
      }
}

TEST(DynamicRange, ShortRoadWithResizedLightAndAResultThatIsAVersion) {
  TImageItem Dark1, Light1, Dark2, Light2, Result;
  Noise(Dark1, 90, 70, 1);
  Noise(Light1, 45, 61, 2);
  Noise(Dark2, 90, 70, 1);
  Noise(Light2, 45, 61, 2);
  TEffectProcessor P;
  P.DynamicRangeStepwise(Result, Dark1, Light1, 90, vmHeavy);
  // Result and Dark2 are the same item here, so the result overwrites the dark version while it is
  // still an input.
  P.DynamicRange(Dark2, Dark2, Light2, 90, vmHeavy);  // the result replaces the dark version
  // A light version of another size is resized the same way on both paths.
  EXPECT_EQ(Bytes(*Light1.Graphic()), Bytes(*Light2.Graphic()));
  EXPECT_EQ(Bytes(*Dark2.Graphic()), Bytes(*Result.Graphic()));
}

TEST(DynamicRange, PaletteVersionsTakeTheStepwiseRoad) {
  TImageItem Dark, Light, Result, Reference;
  // A 256-level grey dark version is indexed, so its pixels are set by palette index rather than
  // by colour.
  Dark.Graphic()->NewImage(20, 10, ifGray256, nullptr, 0, 0);
  for (int X = 0; X < 20; ++X)
    for (int Y = 0; Y < 10; ++Y) Dark.Graphic()->SetPixelIndex(X, Y, (X * 13 + Y * 7) & 255);
  Noise(Light, 20, 10, 3);
  TEffectProcessor P;
  P.DynamicRange(Result, Dark, Light, 64, vmLight);
  P.DynamicRangeStepwise(Reference, Dark, Light, 64, vmLight);
  EXPECT_EQ(Bytes(*Result.Graphic()), Bytes(*Reference.Graphic()));
  // A palette dark version still yields a true-colour result.
  EXPECT_EQ(Result.Graphic()->ImageFormat(), ifTrueColor);
}

TEST(EffectProcessor, OptionsComeFromTheModelWhenThereIsOne) {
  TEffectProcessor Own;
  Own.Options().SetJPGSaveQuality(77);
  // Without a model the processor keeps its own options object.
  EXPECT_EQ(Own.Options().JPGSaveQuality(), 77);
  TImageModel Model;
  Model.Options()->SetJPGSaveQuality(55);
  TEffectProcessor WithModel(&Model);
  // With a model the processor hands out the model's options object itself, so the two addresses
  // are equal.
  EXPECT_EQ(&WithModel.Options(), Model.Options());
  EXPECT_EQ(WithModel.Options().JPGSaveQuality(), 55);
}
