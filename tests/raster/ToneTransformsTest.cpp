/*
 * Checks the tone transforms on small images whose expected pixels are worked out by hand. The
 * transforms covered are the level collection and its percent adjustment, red masking, a separable
 * triangular blur, per-channel auto contrast and auto levels, sepia and colour balance driven by
 * the same levels, and colour-profile conversion. Each test builds a TDibGraphic with the shared
 * helpers, runs Apply (and ApplyOnDest where it exists) and compares the packed 0xRRGGBB values
 * returned by Values. The blur is also compared against a straightforward two-pass float
 * computation. Several tests check that indexed sources come out as true colour, that other bitmap
 * depths and unsupported ApplyOnDest calls throw with exact messages, and what the progress
 * callback reports.
 */
#include "raster/ToneTransforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Bitmap.h"
#include "raster/TransformTestUtil.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

// --- Levels ---

TEST(ColorLevels, FindAndSet) {
  // SetLevel replaces the level of a colour already present and otherwise appends. Setting green
  // twice therefore leaves two items, green then red.
  TColorLevels L;
  EXPECT_EQ(L.FindColor(alcGreen), nullptr);
  L.SetLevel(alcGreen, 5);
  L.SetLevel(alcRed, -3);
  L.SetLevel(alcGreen, 7);
  ASSERT_EQ(L.Items().size(), 2u);
  EXPECT_EQ(L.FindColor(alcGreen)->Level, 7);
  // LevelOf returns its second argument when the colour has no item: blue is absent, so 42 comes
  // back unchanged.
  EXPECT_EQ(L.LevelOf(alcBlue, 42), 42);
  EXPECT_EQ(L.LevelOf(alcRed, 42), -3);
  // A copied collection may repeat a colour: the first item counts.
  L.Add(alcBlue, 1);
  L.Add(alcBlue, 2);
  EXPECT_EQ(L.LevelOf(alcBlue, 0), 1);
  // SetLevel changes only the first blue item, at index 2; the duplicate at index 3 keeps its
  // level of 2.
  L.SetLevel(alcBlue, 9);
  EXPECT_EQ(L.Items()[2].Level, 9);
  EXPECT_EQ(L.Items()[3].Level, 2);
}

TEST(LevelAdjust, Table) {
  // The level is a percentage of the value, added and then clamped to 0..255. So 100 plus 100 %
  // gives 200, 200 doubled clamps to 255, 57 less 50 % is 28.5 with the fraction kept, and -300 %
  // clamps to 0. The fractional cases are compared against the same expression order, so the
  // doubles match exactly.
  EXPECT_EQ(LevelAdjust(0, 57), 57);
  EXPECT_EQ(LevelAdjust(100, 100), 200);
  EXPECT_EQ(LevelAdjust(100, 200), 255);
  EXPECT_EQ(LevelAdjust(-50, 57), 57 - 57 / 100.0 * 50);
  EXPECT_EQ(LevelAdjust(-300, 57), 0);
  EXPECT_EQ(LevelAdjust(10, 8.5), 8.5 + 8.5 / 100 * 10);
}

// --- Mask ---

TEST(Mask, RedAboveThresholdBecomesWhite) {
  // The default threshold is 25, and only the red byte is compared, strictly. Reds 200 and 26
  // become white; red 25, red 20 with bright green and blue, and black all stay.
  TDibGraphic G;
  MakeImage(
      G, 5, 1, ifTrueColor,
      {RgbValue(200, 10, 10), RgbValue(20, 250, 250), RgbValue(25, 1, 2), RgbValue(26, 1, 2), 0});
  TMaskTransform T;
  EXPECT_EQ(T.Threshold(), 25);
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0xFFFFFF, RgbValue(20, 250, 250), RgbValue(25, 1, 2),
                                              0xFFFFFF, 0}));
}

// A 2 x 3 image reports 50 and then 100; the callback is never called with 0 at the start.
TEST(Mask, ProgressWithoutAnInitialZero) {
  TDibGraphic G;
  MakeUniform(G, 2, 3, 0);
  TMaskTransform T;
  TProgressLog Log;
  T.OnProgress = Log.Event();
  T.Apply(G);
  EXPECT_EQ(Log.Percents, (std::vector<int>{50, 100}));
}

// No red byte can exceed 255, so threshold 255 changes nothing. Threshold 0 whitens every pixel
// whose red byte is at least 1, which the loop checks against the red bits of the packed value.
TEST(Mask, ThresholdEdges) {
  TDibGraphic G;
  MakeNoise(G, 7, 3, 11);
  const std::vector<uint32_t> Before = Values(G);
  TMaskTransform T;
  T.SetThreshold(255);
  T.Apply(G);
  EXPECT_EQ(Values(G), Before);
  T.SetThreshold(0);
  T.Apply(G);
  const std::vector<uint32_t> After = Values(G);
  for (size_t I = 0; I < Before.size(); ++I)
    EXPECT_EQ(After[I], (Before[I] >> 16) >= 1 ? 0xFFFFFFu : Before[I]);
}

// Index 4 of the 16-colour palette has red 170, above the threshold, so it turns white. Index 1
// has red 0 and keeps its colour after the conversion to true colour.
TEST(Mask, IndexedImageComesOutTrueColor) {
  TDibGraphic G;
  MakeImage(G, 2, 1, ifColor16, {4, 1});  // (170, 0, 0), (0, 0, 170)
  TMaskTransform T;
  T.Apply(G);
  EXPECT_EQ(G.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0xFFFFFF, RgbValue(0, 0, 170)}));
}

// A 32-bit bitmap is rejected with an Exception. The 2 x 1 bitmap built without a format passes
// the check, and its red 30 turns white.
TEST(Mask, OtherBitmapDepthsAndApplyOnDest) {
  TBitmap B(2, 2, TPixelFormat::pf32bit);
  TMaskTransform T;
  try {
    T.Apply(B);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Masking only works for 24-bit bitmaps");
  }
  TBitmap B24(2, 1);
  B24.SetPixel(0, 0, RGB(30, 0, 0));
  T.Apply(B24);
  EXPECT_EQ(B24.Pixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(B24.Pixel(1, 0), RGB(0, 0, 0));
  // ApplyOnDest is not supported here and throws EZazuvazaError naming the method and the class.
  TDibGraphic S, D;
  MakeUniform(S, 2, 2, 0);
  try {
    T.ApplyOnDest(S, D);
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Method \"ApplyOnDest\" not implemented for TMaskTransform class");
  }
}

// --- Separable blur ---

TEST(GaussianBlur, Weights) {
  // The weights form a triangle over offsets -n..n with t = r + 1 and weight t - |i|, normalised.
  // Radius 2 gives 1, 2, 3, 2, 1, each over 9.
  auto W = TGaussianBlurTransform::Weights(2.0);
  ASSERT_EQ(W.size(), 5u);
  EXPECT_EQ(W[0], 1.0f / 9.0f);
  EXPECT_EQ(W[2], 3.0f / 9.0f);
  W = TGaussianBlurTransform::Weights(0.01);
  ASSERT_EQ(W.size(), 3u);
  const float T = 0.01f + 1.0f;  // t = r + 1 in single precision
  const float Sum = (T - 1) + T + (T - 1);
  EXPECT_EQ(W[0], (T - 1) / Sum);
  EXPECT_EQ(W[1], T / Sum);
  // Zero, negative and NaN radii all give the fixed kernel 1/4, 1/2, 1/4.
  for (double R : {0.0, -4.0, std::nan("")}) {
    W = TGaussianBlurTransform::Weights(R);
    ASSERT_EQ(W.size(), 3u) << R;
    EXPECT_EQ(W[1], 0.5f);
    EXPECT_EQ(W[0], 0.25f);
  }
  // The size is 2n + 1, with n the radius rounded up: 1 gives 3, 1.5 gives 5 and 98.5 gives 199. n
  // is capped at 99, so radius 150 also gives 199.
  EXPECT_EQ(TGaussianBlurTransform::Weights(1.0).size(), 3u);
  EXPECT_EQ(TGaussianBlurTransform::Weights(1.5).size(), 5u);
  EXPECT_EQ(TGaussianBlurTransform::Weights(150).size(), 199u);
  EXPECT_EQ(TGaussianBlurTransform::Weights(98.5).size(), 199u);
}

namespace {

// The blur as written: a full single-precision buffer, clamped positions,
// sums from -n to n, rounding ties to even.
std::vector<uint32_t> ReferenceBlur(const TDibGraphic& G, double Radius) {
  // N is the half-width. Buf holds the horizontal pass for all three channel bytes of every pixel,
  // in single precision and unrounded.
  const std::vector<float> W = TGaussianBlurTransform::Weights(Radius);
  const int N = static_cast<int>(W.size() / 2), Wd = G.Width(), H = G.Height();
  std::vector<float> Buf(static_cast<size_t>(Wd * H * 3), 0.0f);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < Wd; ++X)
      for (int C = 0; C < 3; ++C) {
        float S = 0;
        // Positions past either edge are clamped, so the edge pixel is repeated into the taps that
        // fall outside.
        for (int I = -N; I <= N; ++I)
          S += W[static_cast<size_t>(I + N)] *
               static_cast<float>(G.ScanLine(Y)[ClampInt(X + I, 0, Wd - 1) * 3 + C]);
        Buf[static_cast<size_t>((Y * Wd + X) * 3 + C)] = S;
      }
  std::vector<uint32_t> Out;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < Wd; ++X) {
      uint32_t V = 0;
      for (int C = 0; C < 3; ++C) {
        float S = 0;
        // The vertical pass reads the unrounded horizontal sums, so each channel is rounded
        // exactly once.
        for (int I = -N; I <= N; ++I)
          S += W[static_cast<size_t>(I + N)] *
               Buf[static_cast<size_t>((ClampInt(Y + I, 0, H - 1) * Wd + X) * 3 + C)];
        // nearbyint follows the current rounding mode, by default ties to even, so 127.5 gives
        // 128. Scan-line byte C goes to bits 8 C.
        V |= static_cast<uint32_t>(std::nearbyint(S)) << (8 * C);
      }
      Out.push_back(V);
    }
  return Out;
}

}  // namespace

TEST(GaussianBlur, WorkedOutRow) {
  // Radius 0: weights 1/4, 1/2, 1/4. Row 0 0 255 0 0 (one row, so the
  // vertical pass sums the same row three times): 63.75 -> 64, 127.5 -> 128.
  // Row 255 0 0: the left edge repeats 255: 191.25 -> 191, 63.75 -> 64, 0.
  TDibGraphic G;
  MakeImage(G, 5, 1, ifTrueColor, {0, 0, Grey(255), 0, 0});
  TGaussianBlurTransform T;
  T.SetRadius(0);
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, Grey(64), Grey(128), Grey(64), 0}));
  // T keeps radius 0 for this second image.
  MakeImage(G, 3, 1, ifTrueColor, {Grey(255), 0, 0});
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{Grey(191), Grey(64), 0}));
}

TEST(GaussianBlur, MatchesTheFullBufferComputation) {
  // The radii include fractional values and kernels wider than the image. The sizes include single
  // rows and single columns, so clamping hits both edges at once.
  for (double Radius : {2.0, 0.01, 3.7, 8.0, 30.0}) {
    for (auto [W, H] : {std::pair{13, 11}, std::pair{1, 9}, std::pair{9, 1}, std::pair{40, 3},
                        std::pair{7, 45}, std::pair{23, 100}}) {
      TDibGraphic G;
      // The seed depends on the size, so each shape gets its own repeatable noise.
      MakeNoise(G, W, H, static_cast<uint32_t>(W * 100 + H));
      const std::vector<uint32_t> Want = ReferenceBlur(G, Radius);
      TGaussianBlurTransform T;
      T.SetRadius(Radius);
      T.Apply(G);
      EXPECT_EQ(Values(G), Want) << Radius << " " << W << "x" << H;
    }
  }
}

// The weights are normalised and the edges clamped, so every sum on a flat image rounds back to
// the same byte in each channel.
TEST(GaussianBlur, UniformStaysUniform) {
  TDibGraphic G;
  MakeUniform(G, 23, 17, RgbValue(200, 1, 99));
  TGaussianBlurTransform T;
  T.SetRadius(3.7);
  T.Apply(G);
  EXPECT_EQ(Values(G), std::vector<uint32_t>(23 * 17, RgbValue(200, 1, 99)));
}

TEST(GaussianBlur, SinglePasses) {
  // Horizontal only on a row equals the blur of that row; vertical only on
  // a column likewise; both off changes nothing.
  TDibGraphic Row, Col;
  MakeImage(Row, 5, 2, ifTrueColor, {0, 0, Grey(255), 0, 0, 0, 0, Grey(255), 0, 0});
  MakeImage(Col, 2, 5, ifTrueColor, {0, 0, 0, 0, Grey(255), Grey(255), 0, 0, 0, 0});
  TGaussianBlurTransform T;
  T.SetRadius(0);
  // With the vertical pass off, each row is blurred on its own, so both rows of Row give the
  // single-row result.
  T.SetVerticalPass(false);
  T.Apply(Row);
  EXPECT_EQ(Values(Row), (std::vector<uint32_t>{0, Grey(64), Grey(128), Grey(64), 0, 0, Grey(64),
                                                Grey(128), Grey(64), 0}));
  T.SetVerticalPass(true);
  // The two columns of Col are identical, so each row of the result holds one value twice: 0, 64,
  // 128, 64, 0 down the column.
  T.SetHorizontalPass(false);
  T.Apply(Col);
  EXPECT_EQ(Values(Col), (std::vector<uint32_t>{0, 0, Grey(64), Grey(64), Grey(128), Grey(128),
                                                Grey(64), Grey(64), 0, 0}));
  // With both passes off, the image is left exactly as it was.
  T.SetVerticalPass(false);
  const std::vector<uint32_t> Before = Values(Col);
  T.Apply(Col);
  EXPECT_EQ(Values(Col), Before);
}

// This is the same depth check as the mask, with its own message; ApplyOnDest is unsupported here
// too.
TEST(GaussianBlur, OtherBitmapDepths) {
  TBitmap B(3, 3, TPixelFormat::pf32bit);
  TGaussianBlurTransform T;
  try {
    T.Apply(B);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "GBlur only works for 24-bit bitmaps");
  }
  TDibGraphic S, D;
  MakeUniform(S, 2, 2, 0);
  EXPECT_THROW(T.ApplyOnDest(S, D), EZazuvazaError);
}

// --- Auto contrast ---

TEST(AutoContrast, StretchesEachChannel) {
  // Red 20 .. 220: 20 -> 0, 120 -> 127, 220 -> 255; green only 7: 255;
  // blue 0 .. 100 with a 0: stays 0.
  TDibGraphic G, D;
  MakeImage(G, 3, 1, ifTrueColor,
            {RgbValue(20, 7, 0), RgbValue(120, 7, 50), RgbValue(220, 7, 100)});
  TAutoContrastTransform T;
  // ApplyOnDest writes the stretched image to D, and Apply on the source must give the same
  // values.
  T.ApplyOnDest(G, D);
  // Red 120 maps to (120 - 20) * 255 / 200 = 127.5, which comes out as 127, not 128.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{RgbValue(0, 255, 0), RgbValue(127, 255, 127),
                                              RgbValue(255, 255, 255)}));
  T.Apply(G);
  EXPECT_EQ(Values(G), Values(D));
  // A channel of zeros only stays 0.
  MakeUniform(G, 2, 2, 0);
  T.Apply(G);
  EXPECT_EQ(Values(G), std::vector<uint32_t>(4, 0));
}

// --- Auto levels ---

TEST(AutoLevel, WorkedOutGreys) {
  // Greys 10, 20, 30, 40: every plane has low 10 and high 40, factor
  // (30 + 225) / 30 = 8.5; out = round(8.5 (v - 10)).
  TDibGraphic G;
  const std::vector<uint32_t> In = {Grey(10), Grey(20), Grey(30), Grey(40)};
  MakeImage(G, 2, 2, ifTrueColor, In);
  TAutoLevelTransform T;
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, Grey(85), Grey(170), Grey(255)}));
  // Low and Factor report the per-plane values from the last Apply; indices 0 and 3 both give 10
  // here.
  EXPECT_EQ(T.Low(0), 10);
  EXPECT_EQ(T.Low(3), 10);
  EXPECT_DOUBLE_EQ(T.Factor(1), 8.5);

  // Red level 100: A = 17, scale (17 + 8.5) / 2: 12.75 * 10 = 127.5 -> 128.
  // Default level -50 for the others: A = 4.25, scale 6.375: 63.75 -> 64, 127.5 -> 128, 191.25 ->
  // 191.
  MakeImage(G, 2, 2, ifTrueColor, In);
  // Red gets its own item. Green and blue have none, so they use the default level set on the next
  // line.
  T.Levels().SetLevel(alcRed, 100);
  T.SetDefaultLevel(-50);
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, RgbValue(128, 64, 64), RgbValue(255, 128, 128),
                                              RgbValue(255, 191, 191)}));
}

TEST(AutoLevel, ExtentAndPercentiles) {
  // Extent 0: factor (b + 0) / b = 1: only the low point moves.
  TDibGraphic G;
  MakeImage(G, 4, 1, ifTrueColor, {Grey(10), Grey(20), Grey(30), Grey(40)});
  TAutoLevelTransform T;
  T.SetExtent(0);
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, Grey(10), Grey(20), Grey(30)}));
  // Percentiles 30 % and 60 %: low 20 (2 of 4 reach 0.3), high 30; factor 255 / 10.
  MakeImage(G, 4, 1, ifTrueColor, {Grey(10), Grey(20), Grey(30), Grey(40)});
  T.SetExtent(1);
  T.SetLowPercent(30);
  T.SetHighPercent(60);
  T.Apply(G);
  // With factor 25.5, the pixels at or below the low point give 0 and 30 already reaches 255, so
  // 40 clips to 255.
  EXPECT_EQ(T.Low(0), 20);
  EXPECT_DOUBLE_EQ(T.Factor(0), 25.5);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, 0, Grey(255), Grey(255)}));
  // Percentile 100 stops at 254.
  MakeImage(G, 2, 1, ifTrueColor, {Grey(255), Grey(255)});
  T.SetLowPercent(100);
  T.SetHighPercent(100);
  T.Apply(G);
  // Low 254 and factor 1 subtract 254 from each 255, leaving 1.
  EXPECT_EQ(T.Low(1), 254);
  EXPECT_DOUBLE_EQ(T.Factor(1), 1.0);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{Grey(1), Grey(1)}));
}

// An 8-bit grey source gives the same result as the true-colour greys and comes out as true
// colour. Apply on an empty image leaves it empty without an error.
TEST(AutoLevel, IndexedImageAndApplyOnDest) {
  TDibGraphic G, D;
  MakeImage(G, 4, 1, ifGray256, {10, 20, 30, 40});
  TAutoLevelTransform T;
  T.Apply(G);
  EXPECT_EQ(G.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, Grey(85), Grey(170), Grey(255)}));
  EXPECT_THROW(T.ApplyOnDest(G, D), EZazuvazaError);
  TDibGraphic Empty;
  T.Apply(Empty);
  EXPECT_TRUE(Empty.IsEmpty());
}

// --- Sepia and colour balance ---

TEST(Sepia, DefaultTones) {
  // White: grey 255 -> (306 -> 255, 255, 178.5 -> 178); grey 100 -> (120, 100, 70).
  TDibGraphic G;
  MakeImage(G, 3, 1, ifTrueColor, {0xFFFFFF, Grey(100), RgbValue(255, 0, 0)});
  // The default tones multiply grey by 1.2, 1.0 and 0.7. Ties go to even: 178.5 becomes 178 here,
  // and 1.5 becomes 2 in the next test.
  TSephiaTransform T;
  T.Apply(G);
  // Red 255: grey 76 -> round(91.2) = 91, 76, round(53.2) = 53.
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{RgbValue(255, 255, 178), RgbValue(120, 100, 70),
                                              RgbValue(91, 76, 53)}));
}

TEST(Sepia, LevelsAndIndexedSource) {
  TDibGraphic G;
  // This is a grey source with no palette and 150 dpi; the dpi must survive the conversion to true
  // colour.
  MakeImage(G, 2, 1, ifGray256, {100, 3}, nullptr, 150);
  TSephiaTransform T;
  T.Levels().Clear();  // missing items count 1.0
  // Blue level 50 scales blue by one half. Red and green have no item, so they keep the grey.
  T.Levels().SetLevel(alcBlue, 50);
  T.Apply(G);
  EXPECT_EQ(G.ImageFormat(), ifTrueColor);
  EXPECT_EQ(G.HorizontalDpi(), 150);
  EXPECT_EQ(Values(G),
            (std::vector<uint32_t>{RgbValue(100, 100, 50), RgbValue(3, 3, 2)}));  // 1.5 -> 2
}

// With the levels cleared, Apply does nothing at all: the format stays 8-bit grey and no progress
// is reported.
TEST(ColorBalance, Levels) {
  TDibGraphic G;
  MakeImage(G, 2, 1, ifGray256, {57, 200});
  TColorBalanceTransform T;
  T.Levels().Clear();
  TProgressLog Log;
  T.OnProgress = Log.Event();
  T.Apply(G);  // all levels 0: nothing at all
  EXPECT_EQ(G.ImageFormat(), ifGray256);
  EXPECT_TRUE(Log.Percents.empty());
  // Each channel is adjusted by its own percentage, as LevelAdjust does, starting from the grey
  // byte.
  T.Levels().SetLevel(alcRed, 100);
  T.Levels().SetLevel(alcGreen, -50);
  T.Levels().SetLevel(alcBlue, 10);
  T.Apply(G);
  // Red doubled up to 255; green 57 - 28.5 -> 28; blue 57 + 5.7 -> 62, 200 + 20 = 220.
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{RgbValue(114, 28, 62), RgbValue(255, 100, 220)}));
  EXPECT_EQ(Log.Percents.back(), 100);
}

// The default levels double each channel, and 200 clamps to 255.
TEST(ColorBalance, DefaultsDoubleEveryChannel) {
  TDibGraphic G;
  MakeImage(G, 1, 1, ifTrueColor, {RgbValue(10, 100, 200)});
  TColorBalanceTransform T;
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{RgbValue(20, 200, 255)}));
}

// With no file or profile on either side, both ends are sRGB and no pixel changes.
TEST(ICS, DefaultsAndWhatLeavesTheImageAlone) {
  TDibGraphic G, D;
  MakeNoise(G, 5, 3, 9);
  const std::vector<uint32_t> Before = Values(G);
  TICSTransform T;
  EXPECT_EQ(T.Intent(), iiPerceptual);
  EXPECT_EQ(T.Precalculation(), pcNormal);
  EXPECT_FALSE(T.WBCompensation());
  EXPECT_FALSE(T.NoTransForm());
  EXPECT_FALSE(T.HasEmbeddedProfile());
  T.Apply(G);  // both names empty: sRGB to sRGB
  EXPECT_EQ(Values(G), Before);
  // The same name on both sides needs no file at all.
  T.SetSourceICSFile("/no/such/profile.icc");
  T.SetTargetICSFile("/no/such/profile.icc");
  T.SetIntent(iiAbsolute);
  T.Apply(G);
  EXPECT_EQ(Values(G), Before);
  // Different profiles holding the same colours change nothing either.
  T.SetSourceProfile(TColourProfile::SRGB());
  T.SetTargetProfile(TColourProfile::SRGB());
  EXPECT_TRUE(T.HasEmbeddedProfile());
  T.Apply(G);
  EXPECT_EQ(Values(G), Before);
  EXPECT_EQ(T.SourceICSFile(), "/no/such/profile.icc");
  EXPECT_EQ(T.Intent(), iiAbsolute);
  EXPECT_THROW(T.ApplyOnDest(G, D), EZazuvazaError);
}

// NoTransForm leaves the pixels alone even though the target profile differs from the sRGB source.
TEST(ICS, NoTransFormLeavesDifferentProfilesAlone) {
  TDibGraphic G;
  MakeNoise(G, 3, 2, 4);
  const std::vector<uint32_t> Before = Values(G);
  TICSTransform T;
  T.SetTargetProfile(TColourProfile::WideGamutRGB1998());
  T.SetNoTransForm(true);
  T.Apply(G);
  EXPECT_EQ(Values(G), Before);
}

// A target file that does not exist raises EColourProfileError naming the path, and the image
// stays unchanged.
TEST(ICS, AMissingProfileIsNamedAndNothingChanges) {
  TDibGraphic G;
  MakeNoise(G, 3, 2, 5);
  const std::vector<uint32_t> Before = Values(G);
  TICSTransform T;
  T.SetTargetICSFile("/no/such/wide.icc");
  try {
    T.Apply(G);
    FAIL() << "no error";
  } catch (const EColourProfileError& E) {
    EXPECT_STREQ(E.what(), "Colour profile not found: /no/such/wide.icc");
  }
  EXPECT_EQ(Values(G), Before);
}

TEST(ICS, ConvertsSRGBToWideGamutInEveryFormat) {
  // Expected colours from the published sRGB and 1998 wide-gamut matrices
  // (relative colorimetric, both white points D65), rounded: red (218.95,
  // 0.19, 0.07), green (144.06, 255, 59.78), blue (0.06, 0, 250.17), (200,
  // 120, 40) -> (180.30, 119.21, 50.23), grey 128 -> 126.99.
  const std::vector<uint32_t> In = {RgbValue(255, 0, 0), RgbValue(0, 255, 0), RgbValue(0, 0, 255),
                                    RgbValue(200, 120, 40), RgbValue(128, 128, 128)};
  const std::vector<uint32_t> Want = {RgbValue(219, 0, 0), RgbValue(144, 255, 60),
                                      RgbValue(0, 0, 250), RgbValue(180, 119, 50),
                                      RgbValue(127, 127, 127)};
  // The first five palette entries hold the test colours, each split from the packed value into
  // red, green, blue and a zero flag byte. The 256-colour image indexes them 0 to 4.
  TLogPalette Palette;
  Palette.palVersion = kPaletteVersion;
  Palette.palNumEntries = 256;
  for (size_t I = 0; I < In.size(); ++I)
    Palette.palPalEntry[I] = {uint8_t(In[I] >> 16), uint8_t(In[I] >> 8), uint8_t(In[I]), 0};
  // Both the true-colour and the palette image must come out as true colour, match the expected
  // colours within 1 per channel, and end their progress at 100.
  for (TImageFormat Format : {ifTrueColor, ifColor256}) {
    TDibGraphic G;
    if (Format == ifTrueColor)
      MakeImage(G, 5, 1, Format, In);
    else
      MakeImage(G, 5, 1, Format, {0, 1, 2, 3, 4}, &Palette);
    TICSTransform T;
    T.SetTargetProfile(TColourProfile::WideGamutRGB1998());
    T.SetIntent(iiRelative);
    TProgressLog Log;
    T.OnProgress = Log.Event();
    T.Apply(G);
    EXPECT_EQ(G.ImageFormat(), ifTrueColor);
    const std::vector<uint32_t> Got = Values(G);
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t I = 0; I < Want.size(); ++I)
      for (int Shift : {0, 8, 16})
        EXPECT_NEAR(int(Got[I] >> Shift & 0xFF), int(Want[I] >> Shift & 0xFF), 1)
            << "format " << Format << " pixel " << I;
    EXPECT_EQ(Log.Percents.back(), 100);
  }
}
