/*
 * Checks the HSL conversion and the contrast and brightness transforms against pixel values worked
 * out by hand. Each row of the case table holds one input colour and its expected result for four
 * settings. The pixel tests collect one column of that table into a one-row true-colour image,
 * apply the transform through ApplyTo and compare the whole row. The indexed test applies
 * brightness to grey and black-and-white images instead. It checks that each result takes the
 * nearest palette entry and that ApplyOnDest leaves its source untouched.
 */
#include "raster/LightnessTransforms.h"

#include <gtest/gtest.h>

#include "raster/TransformTestUtil.h"

using namespace vev;
using namespace vev::test;

TEST(Hsl, PureRedAndGrey) {
  // Red: L = 255 / 510, S = 1, and as G and B are both the minimum H = (5 + b') / 6 = 1.
  const THsl Red = RgbToHsl(255, 0, 0);
  EXPECT_FLOAT_EQ(Red.L, 0.5f);
  EXPECT_FLOAT_EQ(Red.S, 1.0f);
  EXPECT_FLOAT_EQ(Red.H, 1.0f);
  uint8_t Rgb[3];
  HslToRgb(Red, Rgb);  // sextant 6 counts as 0
  EXPECT_EQ(Rgb[0], 255);
  EXPECT_EQ(Rgb[1], 0);
  EXPECT_EQ(Rgb[2], 0);
  // A grey has no hue, so the test expects H to be -1 and S to be 0 for it.
  const THsl G = RgbToHsl(64, 64, 64);
  EXPECT_EQ(G.H, -1.0f);
  EXPECT_EQ(G.S, 0.0f);
  HslToRgb(G, Rgb);  // trunc(L * 255 + 0.5)
  EXPECT_EQ(Rgb[0], 64);
  EXPECT_EQ(Rgb[2], 64);
}

namespace {

// One input colour with its expected results as packed RGB values; the same row feeds both the
// contrast tests and the brightness tests.
struct TLightCase {
  TColorValue In;
  TColorValue Contrast5;       // Amount 5, AddContrast
  TColorValue LessContrast50;  // Amount 50, AddContrast false
  TColorValue Brighter20;      // BrightnessPercent 20
  TColorValue Darker35;        // BrightnessPercent -35.5
};

// Worked out in single precision from the formulas (a grey of 64 with
// Amount 5: L = 128 / 510, L' = L + ((sin((L - 0.5) pi) + 1) / 2 - L) / 2 =
// 0.19928, trunc(L' * 255 + 0.5) = 51).
const TLightCase kCases[] = {
    {RgbValue(64, 64, 64), RgbValue(51, 51, 51), RgbValue(196, 196, 196), RgbValue(115, 115, 115),
     0},
    {RgbValue(255, 0, 0), RgbValue(255, 0, 0), RgbValue(255, 0, 0), RgbValue(255, 102, 102),
     RgbValue(74, 0, 0)},
    {RgbValue(200, 100, 50), RgbValue(199, 99, 50), RgbValue(206, 108, 58), RgbValue(223, 160, 129),
     RgbValue(55, 28, 14)},
    {RgbValue(10, 200, 30), RgbValue(9, 188, 28), RgbValue(87, 247, 104), RgbValue(66, 246, 85),
     RgbValue(1, 28, 4)},
    {RgbValue(1, 2, 3), RgbValue(1, 1, 2), RgbValue(6, 12, 18), RgbValue(26, 53, 80), 0},
    {RgbValue(250, 251, 128), RgbValue(251, 252, 153), RgbValue(113, 114, 4),
     RgbValue(254, 254, 227), RgbValue(190, 192, 6)},
    {RgbValue(90, 40, 160), RgbValue(83, 37, 148), RgbValue(166, 126, 223), RgbValue(141, 89, 213),
     RgbValue(9, 4, 15)},
    {RgbValue(128, 64, 192), RgbValue(128, 64, 192), RgbValue(127, 63, 190),
     RgbValue(179, 141, 217), RgbValue(37, 19, 56)},
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, RgbValue(164, 164, 164)},
};

// Wraps the pixels into a one-row true-colour image In.size() wide, applies the transform in place
// and reads the row back, so the result compares element by element with an expected column.
std::vector<uint32_t> ApplyTo(TImageTransform& T, const std::vector<uint32_t>& In) {
  TDibGraphic G;
  MakeImage(G, static_cast<int>(In.size()), 1, ifTrueColor, In);
  T.Apply(G);
  return Values(G);
}

}  // namespace

TEST(Contrast, WorkedOutPixels) {
  std::vector<uint32_t> In, More, Less;
  for (const TLightCase& C : kCases) {
    In.push_back(C.In);
    More.push_back(C.Contrast5);
    Less.push_back(C.LessContrast50);
  }
  // The More column was worked out for these defaults: Amount 5 with AddContrast set.
  TContrastTransform T;
  EXPECT_EQ(T.Amount(), 5);
  EXPECT_TRUE(T.AddContrast());
  EXPECT_EQ(ApplyTo(T, In), More);
  T.SetAmount(50);
  T.SetAddContrast(false);
  EXPECT_EQ(ApplyTo(T, In), Less);
  // Amount 0 keeps the lightness; these pixels survive the round trip.
  T.SetAmount(0);
  EXPECT_EQ(ApplyTo(T, In), In);
}

// Amount is held to 0..100, so 150 becomes 100 and -3 becomes 0.
TEST(Contrast, SetterClamps) {
  TContrastTransform T;
  T.SetAmount(150);
  EXPECT_EQ(T.Amount(), 100);
  T.SetAmount(-3);
  EXPECT_EQ(T.Amount(), 0);
}

TEST(Brightness, WorkedOutPixels) {
  std::vector<uint32_t> In, Up, Down;
  for (const TLightCase& C : kCases) {
    In.push_back(C.In);
    Up.push_back(C.Brighter20);
    Down.push_back(C.Darker35);
  }
  TBrightnessTransform T;
  // The default is 5; the table columns were worked out for 20 and -35.5.
  EXPECT_EQ(T.BrightnessPercent(), 5);
  T.SetBrightnessPercent(20);
  EXPECT_EQ(ApplyTo(T, In), Up);
  // At -35.5 both the grey 64 and the near-black (1, 2, 3) fall to 0, as the Darker35 column
  // shows.
  T.SetBrightnessPercent(-35.5);
  EXPECT_EQ(ApplyTo(T, In), Down);
}

// Settings past the range clamp to 100, and at +100 or -100 every pixel, coloured or grey, becomes
// white or black.
TEST(Brightness, FullRangeGivesWhiteOrBlack) {
  std::vector<uint32_t> In;
  for (const TLightCase& C : kCases) In.push_back(C.In);
  TBrightnessTransform T;
  T.SetBrightnessPercent(250);
  EXPECT_EQ(T.BrightnessPercent(), 100);
  EXPECT_EQ(ApplyTo(T, In), std::vector<uint32_t>(In.size(), 0xFFFFFF));
  T.SetBrightnessPercent(-100);
  EXPECT_EQ(ApplyTo(T, In), std::vector<uint32_t>(In.size(), 0));
}

TEST(Brightness, IndexedImageTakesNearestEntries) {
  // Grey 256 palette: grey 64 brightened by 20 % is 115, stored as index 115.
  TDibGraphic G, D;
  MakeImage(G, 3, 1, ifGray256, {64, 0, 255});
  TBrightnessTransform T;
  T.SetBrightnessPercent(20);
  // D takes the source's indexed format while G keeps its values; index 0 brightened lands on
  // entry 51, and 255 stays at 255.
  T.ApplyOnDest(G, D);
  EXPECT_EQ(D.ImageFormat(), ifGray256);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{115, 51, 255}));
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{64, 0, 255}));
  // Black and white: the nearer of the two.
  MakeImage(G, 2, 1, ifBlackWhite, {0, 1});
  // At 60 percent both black (index 0) and white (index 1) end nearer white, so both become index
  // 1.
  T.SetBrightnessPercent(60);
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{1, 1}));
}
