#include "raster/VarenneTransforms.h"

#include <gtest/gtest.h>

#include "raster/TransformTestUtil.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

namespace {
std::vector<uint32_t> Adjust(uint8_t Mode, int Strength, const std::vector<uint32_t>& In) {
  TDibGraphic G;
  MakeImage(G, static_cast<int>(In.size()), 1, ifTrueColor, In);
  TVarenneColorTransform T;
  T.SetMode(Mode);
  T.SetStrength(Strength);
  T.Apply(G);
  return Values(G);
}
}  // namespace

TEST(Varenne, ModesWorkedOut) {
  const std::vector<uint32_t> In = {RgbValue(200, 100, 50), RgbValue(0, 128, 255)};
  struct TCase {
    uint8_t Mode;
    int Strength;
    std::vector<uint32_t> Out;
  } Cases[] = {
      // K = (200 + 50) div 2 = 125: 200 + 1200 div 128 = 209, 100 + (-400 div 128) = 97, 50 - 9 =
      // 41;
      // second pixel K = 127: 0 - 15 -> 0, 128 + 0, 255 + 15 -> 255.
      {1, 1, {RgbValue(209, 97, 41), RgbValue(0, 128, 255)}},
      {1, -3, {RgbValue(228, 91, 22), RgbValue(0, 128, 255)}},  // s = |-3|: 3600 div 128 = 28
      {2, 1, {RgbValue(191, 103, 59), RgbValue(15, 128, 239)}},
      {3,
       1,
       {RgbValue(205, 98, 44),
        RgbValue(0, 128, 255)}},  // 200 + 1440 div 256, 100 + (-560 div 256), 0 - 10 -> 0
      {4, 1, {RgbValue(195, 102, 56), RgbValue(10, 128, 246)}},
      {5, 1, {RgbValue(212, 137, 100), RgbValue(62, 158, 253)}},
      {6, 1, {RgbValue(187, 93, 46), RgbValue(0, 120, 239)}},
      {7, 1, {RgbValue(200, 112, 50), RgbValue(0, 112, 255)}},    // G = (7G + R) div 8
      {8, 1, {RgbValue(200, 100, 68), RgbValue(0, 128, 223)}},    // B = (7B + R) div 8
      {9, 1, {RgbValue(187, 100, 50), RgbValue(16, 128, 255)}},   // R = (7R + G) div 8
      {10, 1, {RgbValue(200, 100, 56), RgbValue(0, 128, 239)}},   // B = (7B + G) div 8
      {11, 1, {RgbValue(181, 100, 50), RgbValue(31, 128, 255)}},  // R = (7R + B) div 8
      {12, 1, {RgbValue(200, 93, 50), RgbValue(0, 143, 255)}},    // G = (7G + B) div 8
      {0, 5, In},
      {13, 5, In},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Adjust(C.Mode, C.Strength, In), C.Out) << int(C.Mode);
}

TEST(Varenne, LighterAndDarkerEnds) {
  EXPECT_EQ(Adjust(5, 1, {0, 0xFFFFFF}), (std::vector<uint32_t>{Grey(62), Grey(253)}));
  EXPECT_EQ(Adjust(6, 1, {0xFFFFFF}), (std::vector<uint32_t>{Grey(239)}));
}

TEST(Varenne, StrengthClamps) {
  TVarenneColorTransform T;
  EXPECT_EQ(T.Strength(), 1);
  T.SetStrength(9);
  EXPECT_EQ(T.Strength(), 5);
  T.SetStrength(-9);
  EXPECT_EQ(T.Strength(), -5);
}

TEST(Varenne, ColorFilters) {
  // Filter 1: (0 0 0) (0 1 1) (0 1 1) / 4: the pixel, its right, lower and
  // lower-right neighbours; missing neighbours are the pixel itself.
  TDibGraphic G;
  MakeImage(G, 2, 2, ifTrueColor, {Grey(0), Grey(100), Grey(40), Grey(200)});
  TVarenneColorTransform T;
  T.SetColorFilter(1);
  T.Apply(G);
  // (0 + 100 + 40 + 200) / 4 = 85; (100 + 100 + 200 + 100) / 4 = 125;
  // (40 + 200 + 40 + 40) / 4 = 80; 200.
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{Grey(85), Grey(125), Grey(80), Grey(200)}));
  EXPECT_EQ(T.KernelDivisor(), 4);
  EXPECT_EQ(T.Kernel(2, 3), 1);

  // Identity (9), the 5 x 5 blur (3) and the sharpening filters keep uniform areas.
  for (uint8_t F : {9, 3, 2, 4, 7}) {
    MakeUniform(G, 6, 5, RgbValue(90, 10, 240));
    T.SetColorFilter(F);
    T.Apply(G);
    EXPECT_EQ(Values(G), std::vector<uint32_t>(30, RgbValue(90, 10, 240))) << int(F);
  }
  // Filter 10 (edges): a uniform area sums to 0.
  MakeUniform(G, 3, 3, Grey(77));
  T.SetColorFilter(10);
  T.Apply(G);
  EXPECT_EQ(Values(G), std::vector<uint32_t>(9, 0));
}

TEST(Varenne, FiveByFiveFilterReachesTwoPixels) {
  // 5 x 1 with one white pixel at the left: filter 3 sums row 2 of the grid
  // (4 6 8 6 4) over the row and, for rows above and below (missing), the
  // pixel itself: pixel 2 gets 4 * 255 from x - 2 plus its own 0s; / 84.
  TDibGraphic G;
  MakeImage(G, 5, 1, ifTrueColor, {Grey(255), 0, 0, 0, 0});
  TVarenneColorTransform T;
  T.SetColorFilter(3);
  T.Apply(G);
  // Pixel 0: every missing neighbour is itself (255): the full sum 84 * 255 minus
  // the in-image zeros (6 + 4 of row 2): (84 - 10) * 255 / 84 = 224.
  // Pixel 1: 6 * 255 from x - 1 in row 2 = 1530, / 84 = 18; pixel 2: 4 * 255 / 84 = 12.
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{Grey(224), Grey(18), Grey(12), 0, 0}));
}

TEST(Varenne, ModeThenFilterAndIndexedImages) {
  TDibGraphic G, D;
  MakeImage(G, 2, 1, ifGray256, {0, 255});
  TVarenneColorTransform T;
  T.SetMode(5);
  T.ApplyOnDest(G, D);
  EXPECT_EQ(D.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{Grey(62), Grey(253)}));
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, 255}));
  TDibGraphic Empty;
  T.Apply(Empty);
  EXPECT_TRUE(Empty.IsEmpty());
}

TEST(RvbVarenne, ApplyGoesThroughTheBase) {
  TRvbVarenneTransform T;
  TDibGraphic G;
  MakeUniform(G, 2, 2, 0);
  try {
    T.Apply(G);
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Method \"ApplyOnDest\" not implemented for TRvbVarenneTransform class");
  }
  EXPECT_EQ(T.KernelDivisor(), 0);
  EXPECT_EQ(T.Mode(), 0);
  EXPECT_EQ(T.ColorFilter(), 0);
  EXPECT_TRUE(T.LoadColorFilter(12));
  EXPECT_EQ(T.Kernel(1, 2), -1);
  EXPECT_EQ(T.Kernel(2, 2), 2);
  EXPECT_FALSE(T.LoadColorFilter(13));
}
