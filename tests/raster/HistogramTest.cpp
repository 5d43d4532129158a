/*
 * Tests the integer and histogram helpers: MulDiv rounding, the value of each of 16 planes for an
 * RGB triple, HSV hue in each sector, counting one plane of a 24-bit bitmap, refusal of other
 * pixel depths, and statistics computed from the bins. The expected numbers are worked out by hand
 * in the comments beside the cases, mostly through MulDiv, so a change to its rounding shifts many
 * expectations at once.
 */
#include "raster/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Bitmap.h"
#include "raster/TransformTestUtil.h"

using namespace vev;
using namespace vev::test;

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct TCase {
    int A, B, C, Result;
  } Cases[] = {{1, 1, 2, 1},         {-1, 1, 2, -1},       {3, 1, 2, 2}, {5, 1, 2, 3},
               {-5, 1, 2, -3},       {5, 1, -2, -3},       {1, 1, 3, 0}, {2, 1, 3, 1},
               {150, 255, 200, 191}, {260, 255, 359, 185}, {7, 0, 3, 0}, {1, 1, 0, -1},
               {359, 255, 359, 255}};
  // MulDiv computes A * B / C and rounds halves away from zero, taking the sign from both A and C:
  // 5 * 1 / -2 = -2.5 gives -3. A zero C is expected to give -1.
  for (const TCase& C : Cases)
    EXPECT_EQ(MulDiv(C.A, C.B, C.C), C.Result) << C.A << " " << C.B << " " << C.C;
}

TEST(HistogramPlanes, PureRedGreyAndAMixedColour) {
  // Pure red: values given for every plane; grey 128: undefined HSL hue
  // counts in bin 0 (-1), saturation 0; (100, 50, 200) worked out below.
  struct TCase {
    uint8_t R, G, B;
    int Planes[16];
  } Cases[] = {
      {255, 0, 0, {85, 255, 0, 0, 0, 255, 255, 0, 127, 255, 0, 255, 255, 0, 85, 76}},
      {128, 128, 128, {128, 128, 128, 128, 0, 0, 128, -1, 128, 0, 0, 0, 0, 127, 128, 128}},
      // HSV: V 200, S MulDiv(150, 255, 200) = 191, H 240 + MulDiv(50, 60, 150) = 260,
      // scaled MulDiv(260, 255, 359) = 185; HSL hue 260 -> MulDiv(260, 255, 360) = 184,
      // saturation 150 / 250 * 255 = 153; CMYK (155, 205, 55) - 55.
      {100, 50, 200, {116, 100, 50, 200, 185, 191, 200, 184, 125, 153, 100, 150, 0, 55, 116, 82}},
      {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 255, 0, 0}},
  };
  // Each row lists planes 0 to 15 in index order; plane 16 is out of range and gives -1.
  for (const TCase& C : Cases)
    for (int P = 0; P < 16; ++P)
      EXPECT_EQ(PlaneValue(static_cast<uint8_t>(P), C.R, C.G, C.B), C.Planes[P])
          << int(C.R) << "," << int(C.G) << "," << int(C.B) << " plane " << P;
  EXPECT_EQ(PlaneValue(16, 1, 2, 3), -1);
}

TEST(HistogramPlanes, HsvHueOfEachSector) {
  int H, S, V;
  RgbToHsvInt(0, 255, 0, H, S, V);
  EXPECT_EQ(H, 120);
  RgbToHsvInt(255, 0, 255, H, S, V);  // R = V: MulDiv(-255, 60, 255) = -60 -> 300
  EXPECT_EQ(H, 300);
  RgbToHsvInt(10, 10, 10, H, S, V);
  EXPECT_EQ(H, 0);
  EXPECT_EQ(S, 0);
  EXPECT_EQ(V, 10);
}

TEST(Histogram, CountsAPlaneOfABitmap) {
  // The bitmap is built with its default pixel format, which GetHistogram accepts, unlike the
  // 32-bit one below.
  TBitmap B(5, 3);  // odd width: padded rows
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 5; ++X) B.SetPixel(X, Y, RGB(10, static_cast<uint8_t>(X * 50), 200));
  THistogram H;
  GetHistogram(B, hpRed, H);
  // Red is 10 in every pixel, so all 5 * 3 = 15 pixels land in bin 10.
  EXPECT_EQ(H[10], 15);
  EXPECT_EQ(H.Total(), 15);
  GetHistogram(B, hpGreen, H);
  // Green is X * 50, giving 0, 50, 100, 150 and 200, each once per row, so each of those bins
  // holds 3.
  EXPECT_EQ(H[0], 3);
  EXPECT_EQ(H[200], 3);
  EXPECT_EQ(H[10], 0);  // cleared first
  // An unknown plane number puts every pixel in bin 0.
  GetHistogram(B, 99, H);
  EXPECT_EQ(H[0], 15);
  GetHistogram(B, hpHslHue, H);
  // Pixels with an undefined hue are still counted, so the total stays 15.
  EXPECT_EQ(H.Total(), 15);
}

TEST(Histogram, RefusesOtherDepthsAndKeepsItsCounts) {
  TBitmap B(2, 2, TPixelFormat::pf32bit);
  THistogram H;
  // A preset count shows that a refused bitmap throws before the bins are cleared.
  H[7] = 3;
  try {
    GetHistogram(B, hpRed, H);
    FAIL();
  } catch (const EHistogramError& E) {
    EXPECT_STREQ(E.what(), "GetHistogram:  Bitmap must be 24-bit.");
  }
  EXPECT_EQ(H[7], 3);
  EXPECT_EQ(H.Total(), 3);
  H.Clear();
  EXPECT_EQ(H.Total(), 0);
}

namespace {
// The fields follow the order of GetStatistics' output parameters.
struct TStats {
  int32_t Count;
  uint8_t Min, Median, Mode, Max;
  double Mean, StdDev, Skewness, Kurtosis;
};
TStats StatsOf(const THistogram& H) {
  TStats S{};
  H.GetStatistics(S.Count, S.Min, S.Median, S.Mode, S.Max, S.Mean, S.StdDev, S.Skewness,
                  S.Kurtosis);
  return S;
}
}  // namespace

TEST(HistogramStatistics, SingleValue) {
  THistogram H;
  H[10] = 37;
  const TStats S = StatsOf(H);
  EXPECT_EQ(S.Count, 37);
  EXPECT_EQ(S.Min, 10);
  EXPECT_EQ(S.Max, 10);
  EXPECT_EQ(S.Mode, 10);
  EXPECT_EQ(S.Median, 10);
  EXPECT_EQ(S.Mean, 10.0);
  EXPECT_EQ(S.StdDev, 0.0);
  // With a standard deviation of 0, skewness and kurtosis are expected to be 0 rather than a
  // division by zero.
  EXPECT_EQ(S.Skewness, 0.0);
  EXPECT_EQ(S.Kurtosis, 0.0);
}

TEST(HistogramStatistics, Empty) {
  THistogram H;
  const TStats S = StatsOf(H);
  // An empty histogram reports Min 255 and Max 0, the starting values of a scan that found no bin.
  EXPECT_EQ(S.Min, 255);
  EXPECT_EQ(S.Max, 0);
  EXPECT_EQ(S.Count, 0);
  EXPECT_EQ(S.Mean, 0.0);
  EXPECT_EQ(S.StdDev, 0.0);
}

TEST(HistogramStatistics, WorkedOutDistributions) {
  // h[0] = h[2] = 1: mean 1, sd sqrt(2), t = 1, skewness 0, kurtosis 1,
  // mode the lower bin, median the first bin reaching n div 2 = 1.
  THistogram H;
  H[0] = 1;
  H[2] = 1;
  TStats S = StatsOf(H);
  EXPECT_EQ(S.Mode, 0);
  EXPECT_EQ(S.Median, 0);
  EXPECT_DOUBLE_EQ(S.Mean, 1.0);
  EXPECT_DOUBLE_EQ(S.StdDev, std::sqrt(2.0));
  EXPECT_NEAR(S.Skewness, 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(S.Kurtosis, 1.0);

  // h[1] = 3, h[5] = 1: mean 2, variance (28 - 16) / 3 = 4, t = 3,
  // skewness (24 / 4) / 3^1.5, kurtosis (84 / 4) / 9.
  H.Clear();
  H[1] = 3;
  H[5] = 1;
  S = StatsOf(H);
  EXPECT_EQ(S.Count, 4);
  EXPECT_EQ(S.Min, 1);
  EXPECT_EQ(S.Max, 5);
  EXPECT_EQ(S.Mode, 1);
  EXPECT_EQ(S.Median, 1);
  EXPECT_DOUBLE_EQ(S.Mean, 2.0);
  EXPECT_DOUBLE_EQ(S.StdDev, 2.0);
  EXPECT_DOUBLE_EQ(S.Skewness, 6.0 / std::pow(3.0, 1.5));
  EXPECT_DOUBLE_EQ(S.Kurtosis, 21.0 / 9.0);

  // Equal counts: the lowest bin is the mode; median of 1, 2, 3, 4 is 2.
  H.Clear();
  // Here n = 20. The median is the first bin whose running count reaches n div 2 = 10: bin 1 holds
  // 5 and bin 2 brings the total to 10, so the median is 2.
  for (int K = 1; K <= 4; ++K) H[K] = 5;
  S = StatsOf(H);
  EXPECT_EQ(S.Mode, 1);
  EXPECT_EQ(S.Median, 2);
  EXPECT_EQ(S.Count, 20);
}
