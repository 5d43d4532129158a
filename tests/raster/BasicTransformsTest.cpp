/*
 * Checks the image transforms on TDibGraphic rasters built with the test helpers: the base-class
 * error path, progress reporting, and the pixel arithmetic of anti-alias, 3 x 3 convolution and
 * emboss, negative, gamma and grey conversion. Each test builds a source with MakeUniform or
 * MakeImage and runs Apply, which works in place, or ApplyOnDest, which writes into a second
 * raster. It then compares the result with Values, Colors or single pixels. The expected numbers
 * are worked out by hand in the comments beside them.
 */
#include "raster/BasicTransforms.h"

#include <gtest/gtest.h>

#include "raster/TransformTestUtil.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

// --- The base class ---

namespace {
// Only ClassName is overridden, so any call that reaches the base ApplyOnDest raises the error
// whose message carries this class name.
class TNothing : public TImageTransform {
 public:
  std::string ClassName() const override { return "TNothing"; }
};
}  // namespace

TEST(ImageTransform, BaseApplyOnDestNamesTheClass) {
  TNothing T;
  TDibGraphic S, D;
  MakeUniform(S, 2, 2, 0x102030);
  try {
    T.ApplyOnDest(S, D);
    // FAIL after the call makes the test fail if no exception comes; the catch then checks the
    // exact message text.
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Method \"ApplyOnDest\" not implemented for TNothing class");
  }
  // Apply goes through ApplyOnDest; the failure leaves the image as it was.
  EXPECT_THROW(T.Apply(S), EZazuvazaError);
  // The width and all four values still at 0x102030 show that the failing Apply neither released
  // nor overwrote the source.
  EXPECT_EQ(S.Width(), 2);
  EXPECT_EQ(Values(S), std::vector<uint32_t>(4, 0x102030));
}

TEST(ImageTransform, ProgressReportsOnlyChanges) {
  // 3 rows: 0 first, then rows 0, 1, 2 of 2 = 0 %, 50 %, 100 %, then 100.
  TGammaTransform T;
  TProgressLog Log;
  T.OnProgress = Log.Event();
  TDibGraphic S, D;
  MakeUniform(S, 2, 3, 0);
  T.ApplyOnDest(S, D);
  // Each percent is logged once. The leading 0 and row 0's 0 collapse into one entry, and the 100
  // after row 2 is not repeated.
  EXPECT_EQ(Log.Percents, (std::vector<int>{0, 50, 100}));
}

TEST(ImageTransform, EmptySourceGivesEmptyResult) {
  TDibGraphic Empty, D;
  // D holds pixels first, so the check shows that an empty source empties an existing destination
  // rather than leaving it untouched.
  MakeUniform(D, 3, 3, 0);
  TGammaTransform Gamma;
  Gamma.ApplyOnDest(Empty, D);
  EXPECT_TRUE(D.IsEmpty());
  TConvertToGrayTransform Grey;
  // Apply on an empty image must neither throw nor create pixels, for grey conversion and negative
  // alike.
  Grey.Apply(Empty);
  EXPECT_TRUE(Empty.IsEmpty());
  TNegativeTransform Negative;
  Negative.Apply(Empty);
  EXPECT_TRUE(Empty.IsEmpty());
}

// --- Anti-alias ---

struct TAntiAliasCase {
  // Used by the instantiation's lambda as the suffix of each test name.
  const char* Name;
  int Ones;  // white pixels among the 16 of one output pixel
  // Expected grey index of the single output pixel.
  int Grey;
};

class AntiAliasShares : public ::testing::TestWithParam<TAntiAliasCase> {};

// One output pixel of 8 x 2 source pixels (U = 16): all white 255, all black
// 0, fewer than U div 8 = 2 of one kind snaps, otherwise (U - Z) * 255 div U.
TEST_P(AntiAliasShares, GreyOfTheWhiteShare) {
  const TAntiAliasCase& C = GetParam();
  std::vector<uint32_t> Bits(16, 0);
  // 5 and 16 share no factor, so I * 5 % 16 gives Ones distinct positions spread over both rows.
  // For example, Ones = 2 whitens positions 0 and 5.
  for (int I = 0; I < C.Ones; ++I) Bits[static_cast<size_t>(I * 5 % 16)] = 1;
  TDibGraphic S, D;
  MakeImage(S, 8, 2, ifBlackWhite, Bits);
  TAntiAliasTransform T;
  // A 1 x 1 target makes the single output pixel cover all 16 source pixels.
  T.SetWidth(1);
  T.SetHeight(1);
  T.ApplyOnDest(S, D);
  ASSERT_EQ(D.ImageFormat(), ifGray256);
  ASSERT_EQ(D.Width(), 1);
  EXPECT_EQ(D.GetPixelIndex(0, 0), C.Grey);
}

// Worked cases: TwoBlack is (16 - 2) * 255 div 16 = 3570 div 16 = 223, Half is 8 * 255 div 16 =
// 127, and TwoWhite is 2 * 255 div 16 = 31. OneBlack and OneWhite fall under the snap to 255 and
// 0.
INSTANTIATE_TEST_SUITE_P(
    Table, AntiAliasShares,
    ::testing::Values(TAntiAliasCase{"AllWhite", 16, 255}, TAntiAliasCase{"OneBlack", 15, 255},
                      TAntiAliasCase{"TwoBlack", 14, 223}, TAntiAliasCase{"Half", 8, 127},
                      TAntiAliasCase{"TwoWhite", 2, 31}, TAntiAliasCase{"OneWhite", 1, 0},
                      TAntiAliasCase{"AllBlack", 0, 0}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(AntiAlias, SameSizeKeepsEveryColumn) {
  // 13 x 2 (odd width across byte boundaries): every output pixel covers
  // its column and, as the last row's end is included, both rows.
  std::vector<uint32_t> Bits(26, 0);
  for (int X = 0; X < 13; ++X)
    Bits[static_cast<size_t>(X)] = Bits[static_cast<size_t>(13 + X)] = X % 2;
  TDibGraphic S, D;
  MakeImage(S, 13, 2, ifBlackWhite, Bits);
  TAntiAliasTransform T;
  // No SetWidth or SetHeight here; the assertions below show the output keeps the 13 x 2 source
  // size.
  T.ApplyOnDest(S, D);
  ASSERT_EQ(D.Width(), 13);
  ASSERT_EQ(D.Height(), 2);
  for (int X = 0; X < 13; ++X) {
    EXPECT_EQ(D.GetPixelIndex(X, 0), X % 2 ? 255 : 0) << X;  // the last column too
    EXPECT_EQ(D.GetPixelIndex(X, 1), X % 2 ? 255 : 0) << X;
  }
}

TEST(AntiAlias, OtherFormatsAreLeftAlone) {
  TDibGraphic S, D;
  MakeUniform(S, 3, 3, 0x123456);
  TAntiAliasTransform T;
  // A true-colour source is outside anti-aliasing's input format: Apply leaves it unchanged and
  // ApplyOnDest copies it.
  T.Apply(S);
  EXPECT_EQ(S.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Values(S), std::vector<uint32_t>(9, 0x123456));
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Values(D), Values(S));
}

// --- 3 x 3 convolution and emboss ---

TEST(Convolution, EmbossHandChecked) {
  // Red 10..90, green twice that, blue reversed; the emboss kernel
  // (-1 -1 0) (-1 1 1) (0 1 1) gives red 210, green 420 -> 255, blue -110 -> 0.
  std::vector<uint32_t> P;
  for (int I = 0; I < 9; ++I) {
    const int R = 10 * (I + 1);
    P.push_back(RgbValue(static_cast<uint8_t>(R), static_cast<uint8_t>(2 * R),
                         static_cast<uint8_t>(100 - R)));
  }
  TDibGraphic S, D;
  MakeImage(S, 3, 3, ifTrueColor, P);
  TEmbossTransform T;
  T.ApplyOnDest(S, D);
  std::vector<uint32_t> Expected = P;
  // Only index 4 is an inner pixel; the other eight lie on the border and are copied. Its red sum
  // is -10 - 20 - 40 + 50 + 60 + 80 + 90 = 210.
  Expected[4] = RgbValue(210, 255, 0);
  EXPECT_EQ(Values(D), Expected);
}

TEST(Convolution, EmbossKeepsUniformGrey) {
  TDibGraphic S, D;
  // The emboss coefficients add up to -3 + 4 = 1, so a uniform grey of 77 maps to 77 in every
  // channel.
  MakeUniform(S, 7, 5, Grey(77));
  TEmbossTransform T;
  T.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), Values(S));
}

TEST(Convolution, TooSmallIsCopied) {
  TDibGraphic S, D;
  // Two columns leave no pixel with a neighbour on both sides, so the image, including its 16-grey
  // format, is copied as it is.
  MakeImage(S, 2, 10, ifGray16, std::vector<uint32_t>(20, 3));
  TEmbossTransform T;
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifGray16);
  EXPECT_EQ(Values(D), Values(S));
}

TEST(Convolution, DivisorAndClamping) {
  // Sum 4 x 50 = 200 of the inner pixel; divisor 0 acts as 1, divisor 3
  // truncates, divisor -2 makes it black (never wraps), a sum over 255 is 255.
  struct TCase {
    int8_t Divisor;
    int8_t Centre;
    uint8_t Expected;
  } Cases[] = {{0, 4, 200}, {1, 4, 200}, {3, 4, 66}, {-2, 4, 0}, {1, 6, 255}, {1, -1, 0}};
  for (const TCase& C : Cases) {
    TDibGraphic S, D;
    MakeUniform(S, 3, 3, Grey(50));
    TConvolutionTransform T;
    T.SetKernel(1, 1, C.Centre);
    T.SetKernelDivisor(C.Divisor);
    T.ApplyOnDest(S, D);
    EXPECT_EQ(D.GetPixel(1, 1), Grey(C.Expected)) << int(C.Divisor) << " " << int(C.Centre);
    // The corner is a border pixel and keeps the source grey.
    EXPECT_EQ(D.GetPixel(0, 0), Grey(50));
  }
}

TEST(Convolution, IndexedSourceGivesTrueColorWithBorderColors) {
  // 4 x 3 of 16 colours; identity kernel: every pixel keeps its colour.
  std::vector<uint32_t> Idx = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TDibGraphic S, D;
  MakeImage(S, 4, 3, ifColor16, Idx);
  TConvolutionTransform T;
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifTrueColor);
  // Colors gives the palette colour of every source pixel, so each output pixel, the border
  // included, carries its indexed colour as true colour.
  EXPECT_EQ(Values(D), Colors(S));
  EXPECT_EQ(D.HorizontalDpi(), 72);
}

// --- Negative ---

TEST(Negative, GreyFormatsComplementStoredBytes) {
  TDibGraphic G;
  MakeImage(G, 5, 2, ifGray256, {0, 1, 2, 128, 255, 10, 20, 30, 40, 50});
  TNegativeTransform T;
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{255, 254, 253, 127, 0, 245, 235, 225, 215, 205}));

  MakeImage(G, 5, 1, ifGray16, {0, 1, 7, 14, 15});
  T.Apply(G);
  // Sixteen-level grey complements against 15, so 7 becomes 8. The 9-pixel black-and-white row
  // spans two bytes, and every bit flips.
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{15, 14, 8, 1, 0}));

  MakeImage(G, 9, 1, ifBlackWhite, {1, 0, 0, 1, 1, 0, 1, 0, 1});
  T.Apply(G);
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, 1, 1, 0, 0, 1, 0, 1, 0}));
}

TEST(Negative, ColorIndexedChangesOnlyThePalette) {
  TDibGraphic G;
  // The trailing arguments give no own palette and 300 dpi, which must survive the transform.
  MakeImage(G, 3, 1, ifColor256, {0, 9, 200}, nullptr, 300);
  const TLogPalette Before = G.LogPalette();
  TNegativeTransform T;
  T.Apply(G);
  // Indices stay as they were; only the colours they point to are complemented.
  EXPECT_EQ(Values(G), (std::vector<uint32_t>{0, 9, 200}));
  ASSERT_EQ(G.LogPalette().palNumEntries, Before.palNumEntries);
  for (int I = 0; I < Before.palNumEntries; ++I) {
    EXPECT_EQ(G.LogPalette().palPalEntry[I].peRed, 255 - Before.palPalEntry[I].peRed);
    EXPECT_EQ(G.LogPalette().palPalEntry[I].peBlue, 255 - Before.palPalEntry[I].peBlue);
  }
  EXPECT_EQ(G.GetPixel(1, 0),
            RgbValue(255 - 85, 255 - 85, 0));  // standard colour 9 is (85, 85, 255)
  EXPECT_EQ(G.HorizontalDpi(), 300);
}

TEST(Negative, TrueColorAndApplyOnDest) {
  TDibGraphic S, D;
  MakeImage(S, 3, 1, ifTrueColor, {0x000000, 0x10FF80, 0xFFFFFF});
  TNegativeTransform T;
  T.ApplyOnDest(S, D);
  // Each channel becomes 255 minus itself: 0x10 -> 0xEF, 0xFF -> 0x00, 0x80 -> 0x7F. The source is
  // left intact.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{0xFFFFFF, 0xEF007F, 0x000000}));
  EXPECT_EQ(Values(S), (std::vector<uint32_t>{0x000000, 0x10FF80, 0xFFFFFF}));
}

// --- Gamma ---

TEST(Gamma, Table) {
  const auto One = TGammaTransform::GammaTable(1.0);
  for (int I = 0; I < 256; ++I) EXPECT_EQ(One[static_cast<size_t>(I)], I);
  const auto Two = TGammaTransform::GammaTable(2.0);
  // 127.75 yields 128, so the table entries are rounded rather than truncated.
  EXPECT_EQ(Two[64], 128);  // sqrt(64 / 255) * 255 = 127.75
  EXPECT_EQ(Two[0], 0);
  EXPECT_EQ(Two[255], 255);
  const auto Half = TGammaTransform::GammaTable(0.5);
  EXPECT_EQ(Half[128], 64);  // 128^2 / 255 = 64.25
  // 1 squared over 255 is about 0.004, which rounds to 0.
  EXPECT_EQ(Half[1], 0);
}

TEST(Gamma, SetterClampsAndResultIsTrueColor) {
  TGammaTransform T;
  // The default is 1.0, and the setter keeps the value within 0.1 .. 7.0.
  EXPECT_EQ(T.GammaValue(), 1.0);
  T.SetGammaValue(0.01);
  EXPECT_EQ(T.GammaValue(), 0.1);
  T.SetGammaValue(10);
  EXPECT_EQ(T.GammaValue(), 7.0);
  T.SetGammaValue(2.0);
  TDibGraphic S, D;
  MakeImage(S, 2, 1, ifGray256, {64, 255});
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifTrueColor);
  // Gamma 2 turns grey 64 into 128, and even a grey source comes out as true colour.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{Grey(128), Grey(255)}));
}

// --- Convert to grey ---

TEST(ConvertToGray, WeightsInThousandths) {
  TDibGraphic S, D;
  // (10, 200, 30): (2990 + 117400 + 3420) div 1000 = 123; red 255: 76.
  MakeImage(S, 3, 1, ifTrueColor, {RgbValue(10, 200, 30), RgbValue(255, 0, 0), 0xFFFFFF});
  // The default weights are 299, 587 and 114 thousandths of red, green and blue, as the products
  // in the comment above show.
  TConvertToGrayTransform T;
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifGray256);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{123, 76, 255}));

  T.SetRedWeight(1.0);
  T.SetGreenWeight(0.5);
  // Negative weights are accepted; the clamping to 0 .. 255 keeps the result valid.
  T.SetBlueWeight(-0.5);
  T.SetTargetFormat(ifTrueColor);
  T.ApplyOnDest(S, D);
  // 10 + 100 - 15 = 95; 255; 255 + 127 - 127 = 255 (limits 0 .. 255).
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{Grey(95), Grey(255), Grey(255)}));
  MakeImage(S, 1, 1, ifTrueColor, {RgbValue(0, 0, 200)});
  T.ApplyOnDest(S, D);
  // Blue 200 times -0.5 gives -100, which clamps to black.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{Grey(0)}));
}

TEST(ConvertToGray, TargetFormatsTakeTheNearestEntry) {
  TDibGraphic S, D;
  MakeImage(S, 5, 1, ifTrueColor, {Grey(0), Grey(100), Grey(127), Grey(128), Grey(255)});
  TConvertToGrayTransform T;
  T.SetTargetFormat(ifBlackWhite);
  T.ApplyOnDest(S, D);
  // Grey 127 is nearer black and 128 nearer white, so the split falls between them.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{0, 0, 0, 1, 1}));
  T.SetTargetFormat(ifGray16);
  T.ApplyOnDest(S, D);
  // The 16 levels are multiples of 17: 100 / 17 = 5.9 gives 6, 127 / 17 = 7.47 gives 7, and 128 /
  // 17 = 7.53 gives 8.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{0, 6, 7, 8, 15}));  // nearest of 17 i
}

TEST(ConvertToGray, IndexedSource) {
  TDibGraphic S, D;
  MakeImage(S, 3, 1, ifColor16, {4, 2, 15});  // (170, 0, 0), (0, 170, 0), white
  TConvertToGrayTransform T;
  T.ApplyOnDest(S, D);
  // 299 * 170 div 1000 = 50; 587 * 170 div 1000 = 99.
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{50, 99, 255}));
}
