/*
 * Checks TResizeTransform in its two modes. With Interpolated set, it resamples through a filter
 * whose weight curve and reach come from FilterValue and FilterSupport. Those tests compare
 * hand-worked results and single-precision noise results, and also check edge mirroring, error
 * messages, and indexed or forced formats. Without Interpolated, the transform stretches: small
 * images and indexed ones are point sampled and keep their indices and palette. Large true-colour
 * images are averaged over the source area that each result pixel covers. The images come from
 * MakeImage, MakeNoise and MakeUniform, and Values reads the pixels back row by row.
 */
#include "raster/ResizeTransform.h"

#include <gtest/gtest.h>

#include "raster/TransformTestUtil.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

TEST(ResizeFilters, ValuesAndSupports) {
  // Each case gives a filter, a distance from the centre and the weight expected there; the
  // distance -0.25 shows the curve is read by its absolute value.
  struct TCase {
    TInterpolationFilter F;
    float X, Value;
  } Cases[] = {{ifTriangle, 0, 1},          {ifTriangle, 0.5f, 0.5f},   {ifTriangle, -0.25f, 0.75f},
               {ifTriangle, 1, 0},          {ifHermite, 0.5f, 0.5f},    {ifHermite, 0, 1},
               {ifHermite, 1, 0},           {ifBell, 0, 0.75f},         {ifBell, 1, 0.125f},
               {ifBell, 1.5f, 0},           {ifBSpline, 0, 2.0f / 3},   {ifBSpline, 1, 1.0f / 6},
               {ifBSpline, 2, 0},           {ifLanczos3, 0, 1},         {ifLanczos3, 3, 0},
               {ifMitchell, 0, 16.0f / 18}, {ifMitchell, 1, 1.0f / 18}, {ifMitchell, 2, 0}};
  for (const TCase& C : Cases)
    EXPECT_NEAR(FilterValue(C.F, C.X), C.Value, 1e-6) << int(C.F) << " " << C.X;
  // Lanczos3 is also zero at distance 1, not only at its support of 3.
  EXPECT_NEAR(FilterValue(ifLanczos3, 1), 0, 1e-6);
  EXPECT_NEAR(FilterValue(ifLanczos3, 0.5f), 0.6079271f,
              1e-6);  // (2 / pi) * sin(pi / 6) / (pi / 6)
  EXPECT_EQ(FilterSupport(ifTriangle), 1.0f);
  EXPECT_EQ(FilterSupport(ifBell), 1.5f);
  EXPECT_EQ(FilterSupport(ifBSpline), 2.0f);
  EXPECT_EQ(FilterSupport(ifLanczos3), 3.0f);
  EXPECT_EQ(FilterSupport(ifMitchell), 2.0f);
}

TEST(ResizeInterpolated, TriangleUpscaleRoundsTiesToEven) {
  // 2 x 2 to 3 x 2: the middle column is half of each neighbour:
  // red (10 + 21) / 2 = 15.5 -> 16, green (10 + 23) / 2 = 16.5 -> 16, blue 127.5 -> 128.
  TDibGraphic S, D;
  MakeImage(S, 2, 2, ifTrueColor,
            {RgbValue(10, 10, 0), RgbValue(21, 23, 255), RgbValue(0, 0, 0), RgbValue(2, 4, 6)});
  TResizeTransform T;
  // The filter is left at its default; the triangle weights in the comment above were worked out
  // for it.
  T.SetInterpolated(true);
  T.SetWidth(3);
  T.SetHeight(2);
  T.ApplyOnDest(S, D);
  // Row 1 is black and (2, 4, 6), so its middle pixel is half of each: 1, 2, 3.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{RgbValue(10, 10, 0), RgbValue(16, 16, 128),
                                              RgbValue(21, 23, 255), RgbValue(0, 0, 0),
                                              RgbValue(1, 2, 3), RgbValue(2, 4, 6)}));
}

TEST(ResizeInterpolated, TriangleDownscaleMirrorsAtTheEdges) {
  // 4 to 2 columns: scale 1/3, width 3; column 0 sums a0/3 + 2 (2/9) a1 +
  // 2 (1/9) a2 (mirrored), column 1 a1/9 + a2/3 + 5 a3/9. For 0, 90, 180, 255
  // that is 80 and 211.67 -> 212.
  TDibGraphic S, D;
  // Both rows are equal, and the height stays at 2, so only the horizontal weights show in the
  // result.
  MakeImage(S, 4, 2, ifTrueColor,
            {Grey(0), Grey(90), Grey(180), Grey(255), Grey(0), Grey(90), Grey(180), Grey(255)});
  TResizeTransform T;
  T.SetInterpolated(true);
  T.SetWidth(2);
  T.SetHeight(2);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{Grey(80), Grey(212), Grey(80), Grey(212)}));
}

namespace {
// One resampling case: source size, target size, noise seed, filter, and the packed colours
// expected row by row.
struct TResampleCase {
  int W, H, DW, DH;
  uint32_t Seed;
  TInterpolationFilter Filter;
  std::vector<uint32_t> Expected;
};

// Noise images resampled in single precision step by step as written
// (contributors, mirrored edges, sums in contributor order, ties to even).
const TResampleCase kResampleCases[] = {
    {5, 3, 3, 2, 7, ifTriangle, {0x5B8B96, 0x786D4F, 0x607ABC, 0x8C4DB3, 0x7C2986, 0x3843D9}},
    {5, 3, 3, 2, 7, ifHermite, {0x5B8B96, 0x786D4F, 0x607ABC, 0x8C4DB3, 0x7C2986, 0x3843D9}},
    {5, 3, 3, 2, 7, ifBell, {0x6E748A, 0x6C6666, 0x5472AD, 0x874CA2, 0x733989, 0x4149C5}},
    {5, 3, 3, 2, 7, ifBSpline, {0x716C85, 0x6A6270, 0x526CA6, 0x844D9B, 0x70408C, 0x464CBC}},
    {5, 3, 3, 2, 7, ifMitchell, {0x698192, 0x716C55, 0x587DBA, 0x8E4AAC, 0x772D87, 0x3846D3}},
    {3, 2, 7, 4, 9, ifTriangle, {0x566B89, 0x6C8283, 0x81997D, 0x97B077, 0x709572, 0x4A7B6D,
                                 0x236068, 0x79706B, 0x8B8A64, 0x9DA35E, 0xAFBD57, 0x89936A,
                                 0x646B7C, 0x3E418E, 0x9D754D, 0xAB9146, 0xB9AE3F, 0xC7CA38,
                                 0xA29261, 0x7E5A8A, 0x5922B4, 0xC07A2F, 0xCA9927, 0xD5B820,
                                 0xDFD718, 0xBB9059, 0x984A99, 0x7403DA}},
    {3, 2, 7, 4, 9, ifHermite, {0x566B89, 0x677D84, 0x869E7C, 0x97B077, 0x799B73, 0x41756C,
                                0x236068, 0x716F72, 0x80826C, 0x9BA764, 0xAABA5E, 0x8C9C68,
                                0x55667C, 0x384886, 0xA57646, 0xAF8D41, 0xC2B636, 0xCCCD31,
                                0xB09F55, 0x7C4998, 0x5F1BBC, 0xC07A2F, 0xC89229, 0xD7BF1E,
                                0xDFD718, 0xC3A04A, 0x903AA8, 0x7403DA}},
    {3, 2, 7, 4, 9, ifBell, {0x7E816D, 0x848A6B, 0x949E66, 0x94A266, 0x81916C, 0x5E7078, 0x465780,
                             0x898463, 0x8F8D61, 0x9DA15D, 0x9CA45E, 0x89906A, 0x676B7C, 0x4F4F8A,
                             0xA68A49, 0xAA9447, 0xB6AA42, 0xB3AA4B, 0x9F8E64, 0x7E5D88, 0x6638A3,
                             0xBC8E34, 0xBF9932, 0xC8B02E, 0xC4AE3C, 0xB08D5F, 0x8F5392, 0x7728B7}},
    {3, 2, 7, 4, 9, ifBSpline, {0x8B8A64, 0x909063, 0x959A61, 0x939B64, 0x828A6D, 0x686F7A,
                                0x515585, 0x948C5C, 0x98925A, 0x9D9C5A, 0x9B9D5E, 0x89896B,
                                0x6F6B7D, 0x584F8D, 0xA79049, 0xAB9748, 0xAFA149, 0xAB9F52,
                                0x988768, 0x7F6284, 0x68409D, 0xBA9536, 0xBE9C35, 0xC0A638,
                                0xBBA246, 0xA88565, 0x8F598B, 0x7932AD}},
    {3, 2, 7, 4, 9, ifMitchell, {0x68757D, 0x768479, 0x8D9F73, 0x95AB6E, 0x7C986F, 0x537671,
                                 0x325B74, 0x7B786D, 0x878868, 0x9CA561, 0xA2B15F, 0x89976A,
                                 0x606D7A, 0x414B87, 0xA07E4B, 0xAA9145, 0xBBB23D, 0xBDBC41,
                                 0xA49760, 0x7C5B8B, 0x5E2CAC, 0xBD8331, 0xC69929, 0xD3BC20,
                                 0xD3C429, 0xB99658, 0x934D98, 0x7614C9}},
    {6, 5, 2, 2, 3, ifTriangle, {0x61706C, 0x686A9C, 0x6F7A64, 0x717085}},
    {6, 5, 2, 2, 3, ifHermite, {0x5A7469, 0x666CA4, 0x6C7D66, 0x737084}},
    {6, 5, 2, 2, 3, ifBell, {0x606F70, 0x676B90, 0x6C766B, 0x716F81}},
    {6, 5, 2, 2, 3, ifBSpline, {0x606B6F, 0x656986, 0x69716C, 0x6E6E7E}},
    {6, 5, 2, 2, 3, ifMitchell, {0x637571, 0x6B6D9F, 0x727D6B, 0x767286}},
};
}  // namespace

TEST(ResizeInterpolated, NoiseImagesAsComputedInSinglePrecision) {
  for (const TResampleCase& C : kResampleCases) {
    TDibGraphic S, D;
    // The same seed always gives the same source, so the exact packed results can be compared.
    MakeNoise(S, C.W, C.H, C.Seed);
    TResizeTransform T;
    T.SetInterpolated(true);
    T.SetFilter(C.Filter);
    T.SetWidth(C.DW);
    T.SetHeight(C.DH);
    T.ApplyOnDest(S, D);
    // The ASSERT stops the test on a wrong width before the long value list is compared.
    ASSERT_EQ(D.Width(), C.DW);
    EXPECT_EQ(Values(D), C.Expected)
        << C.W << "x" << C.H << " -> " << C.DW << "x" << C.DH << " filter " << int(C.Filter);
  }
}

TEST(ResizeInterpolated, Lanczos3KeepsUniformImagesNearlyUniform) {
  TDibGraphic S, D;
  // A flat colour scaled down in width and up in height must stay within 2 levels in red and 1
  // level in green and blue.
  MakeUniform(S, 17, 13, RgbValue(200, 100, 50));
  TResizeTransform T;
  T.SetInterpolated(true);
  T.SetFilter(ifLanczos3);
  T.SetWidth(7);
  T.SetHeight(29);
  T.ApplyOnDest(S, D);
  for (uint32_t V : Values(D)) {
    EXPECT_NEAR(int(V >> 16), 200, 2);
    EXPECT_NEAR(int((V >> 8) & 255), 100, 1);
    EXPECT_NEAR(int(V & 255), 50, 1);
  }
}

TEST(ResizeInterpolated, Errors) {
  TDibGraphic S, D, Empty;
  MakeUniform(S, 4, 4, 0);
  TResizeTransform T;
  T.SetInterpolated(true);
  // A 4 x 4 source cannot go to 1 x 1, and 5 x 1 is refused as well; an empty source gets its own
  // message.
  T.SetWidth(1);
  T.SetHeight(1);
  try {
    T.ApplyOnDest(S, D);
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Destination graphic too small");
  }
  T.SetWidth(5);
  T.SetHeight(1);
  EXPECT_THROW(T.ApplyOnDest(S, D), EZazuvazaError);
  T.SetHeight(5);
  try {
    T.ApplyOnDest(Empty, D);
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Source graphic too small");
  }
}

TEST(ResizeInterpolated, OnePixelWideSourceUsesScaleWd) {
  // Ws = 1: scale Wd = 4, every destination column gets the one source column.
  TDibGraphic S, D;
  MakeImage(S, 1, 2, ifTrueColor, {RgbValue(9, 99, 199), RgbValue(9, 99, 199)});
  TResizeTransform T;
  T.SetInterpolated(true);
  T.SetWidth(4);
  T.SetHeight(2);
  T.ApplyOnDest(S, D);
  // Centre c = i / 4 with filter weights 1 - c at the pixel and c at its mirror (the same pixel).
  EXPECT_EQ(Values(D), std::vector<uint32_t>(8, RgbValue(9, 99, 199)));
}

TEST(ResizeInterpolated, IndexedSourceAndForcedFormat) {
  // Grey 256 source read through its palette; forced to 16 greys, written
  // through the nearest entry.
  TDibGraphic S, D;
  // Indices 0 and 34 in the 256-grey palette are greys 0 and 34, so the middle column averages to
  // 17.
  MakeImage(S, 2, 2, ifGray256, {0, 34, 0, 34});
  TResizeTransform T;
  T.SetInterpolated(true);
  T.SetWidth(3);
  T.SetHeight(2);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifGray256);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{0, 17, 34, 0, 17, 34}));
  T.SetForceFormat(true);
  // The 16 greys step by 17, so greys 0, 17 and 34 become indices 0, 1 and 2.
  T.SetFormat(ifGray16);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifGray16);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
}

TEST(ResizeStretch, SmallImagesArePointSampled) {
  // Destination x takes source Ws * x div Wd: 3 -> 5 columns 0 0 1 1 2.
  TDibGraphic S, D;
  MakeImage(S, 3, 1, ifTrueColor, {1, 2, 3});
  TResizeTransform T;
  TProgressLog Log;
  // The log is 0, 50 and 100 for these two destination rows, and both rows repeat the single
  // source row.
  T.OnProgress = Log.Event();
  T.SetWidth(5);
  T.SetHeight(2);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{1, 1, 2, 2, 3, 1, 1, 2, 2, 3}));
  EXPECT_EQ(Log.Percents, (std::vector<int>{0, 50, 100}));
  // Two columns from three take sources 3 * 0 div 2 = 0 and 3 * 1 div 2 = 1, giving 1 and 2.
  T.SetWidth(2);
  T.SetHeight(1);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{1, 2}));
}

TEST(ResizeStretch, IndexedImagesKeepIndicesAndPalette) {
  for (TImageFormat F : {ifBlackWhite, ifGray16, ifColor256}) {
    std::vector<uint32_t> V;
    // Indices alternate 0 and 1, and halving the width picks only even columns, so every result is
    // index 0.
    for (int I = 0; I < 40 * 30; ++I) V.push_back(static_cast<uint32_t>(I % 2));
    TDibGraphic S, D;
    MakeImage(S, 40, 30, F, V);  // large, but indexed: no averaging
    TResizeTransform T;
    T.SetWidth(20);
    T.SetHeight(7);
    T.ApplyOnDest(S, D);
    EXPECT_EQ(D.ImageFormat(), F);
    EXPECT_EQ(Values(D), std::vector<uint32_t>(140, 0)) << int(F);  // even source columns only
  }
}

TEST(ResizeStretch, LargeTrueColorIsAreaAveraged) {
  // 64 x 32 (2048 pixels) to 32 x 16: each result pixel is the mean of a
  // 2 x 2 block, rounded half up: 1 2 3 4 -> 2.5 -> 3, 1 1 1 2 -> 1.25 -> 1.
  TDibGraphic S, D;
  MakeUniform(S, 64, 32, 0);
  S.SetPixel(0, 0, Grey(1));
  S.SetPixel(1, 0, Grey(2));
  S.SetPixel(0, 1, Grey(3));
  S.SetPixel(1, 1, Grey(4));
  S.SetPixel(2, 0, Grey(1));
  S.SetPixel(3, 0, Grey(1));
  S.SetPixel(2, 1, Grey(1));
  S.SetPixel(3, 1, RgbValue(2, 200, 0));
  TResizeTransform T;
  T.SetWidth(32);
  T.SetHeight(16);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.GetPixel(0, 0), Grey(3));
  EXPECT_EQ(D.GetPixel(1, 0),
            RgbValue(1, 51, 1));  // green (1 + 1 + 1 + 200) / 4 = 50.75, blue 3 / 4
  // The third result covers source columns 4 and 5, which are all zero.
  EXPECT_EQ(D.GetPixel(2, 0), 0u);
}

TEST(ResizeStretch, AreaWeightsOfANonIntegerRatio) {
  // 3 to 2 columns (400 rows, 1200 pixels): column 0 = (2 a0 + a1) / 3,
  // column 1 = (a1 + 2 a2) / 3; with 10, 11, 200 that is 10.33 -> 10 and 137.
  TDibGraphic S, D;
  // The 96 dpi set here is checked below to carry over to the destination.
  S.NewImage(3, 400, ifTrueColor, nullptr, 96, 96);
  for (int Y = 0; Y < 400; ++Y) {
    S.SetPixel(0, Y, Grey(10));
    S.SetPixel(1, Y, Grey(11));
    S.SetPixel(2, Y, Grey(200));
  }
  TResizeTransform T;
  T.SetWidth(2);
  T.SetHeight(400);
  // The height stays at 400, so only the 3-to-2 column weights act on the values.
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.GetPixel(0, 17), Grey(10));
  EXPECT_EQ(D.GetPixel(1, 399), Grey(137));
  EXPECT_EQ(D.HorizontalDpi(), 96);
}

TEST(ResizeStretch, AveragingIntoAnotherFormatAndEnlarging) {
  TDibGraphic S, D;
  // Averaging a flat grey into 256 greys gives index 200 everywhere.
  MakeUniform(S, 40, 30, Grey(200));
  TResizeTransform T;
  T.SetForceFormat(true);
  T.SetFormat(ifGray256);
  T.SetWidth(7);
  T.SetHeight(3);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifGray256);
  EXPECT_EQ(Values(D), std::vector<uint32_t>(21, 200));
  // Enlarging averages over the one or two source pixels a result pixel covers.
  T.SetForceFormat(false);
  T.SetWidth(101);
  T.SetHeight(77);
  T.ApplyOnDest(S, D);
  // Enlarging 40 x 30 to 101 x 77 leaves a flat colour unchanged.
  EXPECT_EQ(Values(D), std::vector<uint32_t>(101 * 77, Grey(200)));
}
