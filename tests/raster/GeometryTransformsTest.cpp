/*
 * Tests flips, rotations and crops in every image format, checking each destination pixel against
 * the source pixel the transform should have moved there. MakeNamed gives every pixel a value
 * derived from its coordinates, so a moved pixel can be recognised. At reads a colour or a palette
 * index depending on the format, so one comparison serves all six formats. The rotation tests
 * cover the quarter-turn decision, exact quarter turns, and free rotation with a fill colour. The
 * crop tests cover margin mode, rectangle mode, and parameter sets that must be rejected.
 */
#include "raster/GeometryTransforms.h"

#include <gtest/gtest.h>

#include "raster/TransformTestUtil.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

namespace {

// A W x H image whose pixel (x, y) holds a value that names it: colour
// x * 16 + y for true colour, an index cycling through the format's colours.
void MakeNamed(TDibGraphic& G, int W, int H, TImageFormat F) {
  std::vector<uint32_t> V;
  // Values are taken modulo the format's colour count so indices stay in range: with 16 colours,
  // pixel (2, 1) gets (14 + 3 + 1) % 16 = 2.
  const uint32_t Colors =
      F == ifTrueColor ? 0x1000000u : static_cast<uint32_t>(FormatColorCount(F));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) V.push_back(static_cast<uint32_t>(X * 7 + Y * 3 + 1) % Colors);
  MakeImage(G, W, H, F, V);
}

// True-colour images are compared by RGB value and palette formats by index, so a palette that
// differs but holds the same indices still matches.
uint32_t At(const TDibGraphic& G, int X, int Y) {
  return G.ImageFormat() == ifTrueColor ? G.GetPixel(X, Y)
                                        : static_cast<uint32_t>(G.GetPixelIndex(X, Y));
}

const TImageFormat kFormats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                 ifColor16,    ifColor256, ifTrueColor};

}  // namespace

TEST(Flip, HorizontalAndVerticalInEveryFormat) {
  for (TImageFormat F : kFormats) {
    TDibGraphic S, H, V;
    MakeNamed(S, 11, 5, F);  // odd width: rows padded, bits across bytes
    TFlipHorizontalTransform FH;
    TFlipVerticalTransform FV;
    FH.ApplyOnDest(S, H);
    FV.ApplyOnDest(S, V);
    ASSERT_EQ(H.ImageFormat(), F);
    ASSERT_EQ(V.Width(), 11);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 11; ++X) {
        // A horizontal flip sends column X to W - 1 - X, here 10 - X; a vertical flip sends row Y
        // to 4 - Y.
        EXPECT_EQ(At(H, 10 - X, Y), At(S, X, Y)) << int(F);
        EXPECT_EQ(At(V, X, 4 - Y), At(S, X, Y)) << int(F);
      }
  }
}

// With a width or height of 1 the flip direction has nothing to swap, so the result must equal the
// source.
TEST(Flip, SinglePixelWideOrHighIsCopied) {
  TDibGraphic S, D;
  MakeNamed(S, 1, 4, ifTrueColor);
  TFlipHorizontalTransform FH;
  FH.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), Values(S));
  MakeNamed(S, 4, 1, ifGray16);
  TFlipVerticalTransform FV;
  FV.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), Values(S));
  // Apply in place.
  MakeImage(S, 3, 1, ifGray256, {1, 2, 3});
  // Apply works on the image itself, without a separate destination.
  FH.Apply(S);
  EXPECT_EQ(Values(S), (std::vector<uint32_t>{3, 2, 1}));
}

TEST(Rotate, QuarterTurnDecision) {
  struct TCase {
    double Degrees;
    int Turn;
  } Cases[] = {{0, 0},      {90, 90},   {450, 90},   {-90, 270},   {90.0004, 90},
               {90.01, -1}, {180, 180}, {-180, 180}, {270, 270},   {360, 0},
               {-450, 270}, {45, -1},   {-720, 0},   {89.9996, 90}};
  // Angles are reduced modulo 360, so 450 gives 90 and -450 gives 270. A small tolerance makes
  // 90.0004 and 89.9996 count as 90, while 90.01 gives -1, meaning no quarter turn.
  for (const TCase& C : Cases)
    EXPECT_EQ(TRotateTransform::QuarterTurn(C.Degrees), C.Turn) << C.Degrees;
}

TEST(Rotate, QuarterTurnsMovePixelsExactly) {
  for (TImageFormat F : kFormats) {
    TDibGraphic S;
    MakeNamed(S, 5, 3, F);
    for (int A : {90, 180, 270}) {
      TDibGraphic D;
      TRotateTransform T;
      T.SetDegrees(A);
      T.ApplyOnDest(S, D);
      ASSERT_EQ(D.ImageFormat(), F);
      ASSERT_EQ(D.Width(), A == 180 ? 5 : 3);
      ASSERT_EQ(D.Height(), A == 180 ? 3 : 5);
      for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X) {
          const uint32_t Want = At(S, X, Y);
          // A turn of 90 sends (X, Y) to (H - 1 - Y, X), here (2 - Y, X); 180 sends it to (4 - X,
          // 2 - Y); 270 sends it to (Y, 4 - X).
          const uint32_t Got = A == 90    ? At(D, 2 - Y, X)
                               : A == 180 ? At(D, 4 - X, 2 - Y)
                                          : At(D, Y, 4 - X);
          EXPECT_EQ(Got, Want) << A;
        }
    }
  }
}

TEST(Rotate, ThreeByTwoClockwise) {
  // a b c      d a
  // d e f  ->  e b
  //            f c
  TDibGraphic S, D;
  MakeImage(S, 3, 2, ifTrueColor, {1, 2, 3, 4, 5, 6});
  // The default angle turns the image clockwise, as the diagram shows.
  TRotateTransform T;  // 90 degrees by default
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.Width(), 2);
  EXPECT_EQ(D.Height(), 3);
  EXPECT_EQ(Values(D), (std::vector<uint32_t>{4, 1, 5, 2, 6, 3}));
}

TEST(Rotate, ZeroDegreesCopies) {
  TDibGraphic S, D;
  MakeNamed(S, 4, 4, ifColor16);
  TRotateTransform T;
  // 360.0001 reduces to a zero turn, so the image is copied unchanged and keeps its 16-colour
  // format.
  T.SetDegrees(360.0001);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), Values(S));
  EXPECT_EQ(D.ImageFormat(), ifColor16);
}

TEST(Rotate, FreeRotationBy45) {
  TDibGraphic S, D;
  MakeUniform(S, 100, 100, 0x336699);
  TRotateTransform T;
  T.SetDegrees(45);
  T.SetFillColor(0x00FF00);
  T.ApplyOnDest(S, D);
  // Turning a 100 x 100 square by 45 degrees spans 100 * sqrt(2) = 141.4, giving 141 pixels each
  // way. The corners lie outside the turned square and get the fill colour.
  ASSERT_EQ(D.Width(), 141);
  ASSERT_EQ(D.Height(), 141);
  EXPECT_EQ(D.GetPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(D.GetPixel(140, 0), 0x00FF00u);
  EXPECT_EQ(D.GetPixel(0, 140), 0x00FF00u);
  EXPECT_EQ(D.GetPixel(140, 140), 0x00FF00u);
  EXPECT_EQ(D.GetPixel(70, 70), 0x336699u);
  EXPECT_EQ(D.GetPixel(70, 1), 0x336699u);  // the top corner of the turned square
}

TEST(Rotate, FreeRotationSmallWorkedOut) {
  // 4 x 3 by 33 degrees: cx = 2, cy = 1; the corners turn to x' in -1 .. 2
  // and y' in -1 .. 2, so the result is 4 x 4 with qx = qy = 2. Destination
  // (i, j) reads source (round(dx cos + dy sin + 2), round(-dx sin + dy cos + 1)),
  // e.g. (0, 0): dx = dy = -2 gives x round(-1.354) = -1, outside: fill;
  // (2, 1): dx = 0, dy = -1 gives (round(1.455), round(0.161)) = (1, 0): value 2.
  std::vector<uint32_t> V;
  for (uint32_t I = 1; I <= 12; ++I) V.push_back(I);
  TDibGraphic S, D;
  MakeImage(S, 4, 3, ifGray256, V);
  TRotateTransform T;
  T.SetDegrees(33);
  T.SetFillColor(0xFFFFFF);
  T.ApplyOnDest(S, D);
  ASSERT_EQ(D.Width(), 4);
  ASSERT_EQ(D.Height(), 4);
  // The entries equal to 255 are destination pixels whose source falls outside the image; there
  // the white fill shows up as grey 255.
  EXPECT_EQ(Values(D),
            (std::vector<uint32_t>{255, 1, 255, 255, 5, 6, 2, 3, 9, 10, 7, 4, 10, 11, 12, 8}));
}

TEST(Crop, MarginsAndRectangle) {
  TDibGraphic S, D;
  MakeNamed(S, 9, 7, ifBlackWhite);
  TCropTransform T;
  // A new TCropTransform starts with every margin at 0, which gives a plain copy in the same
  // format.
  T.ApplyOnDest(S, D);  // all margins 0
  EXPECT_EQ(Values(D), Values(S));
  EXPECT_EQ(D.ImageFormat(), ifBlackWhite);

  T.SetCropLeft(3);
  T.SetCropTop(1);
  T.SetCropRight(2);
  T.SetCropBottom(4);
  // Margins subtract from the size: the width is 9 - 3 - 2 = 4 and the height is 7 - 1 - 4 = 2.
  T.ApplyOnDest(S, D);
  ASSERT_EQ(D.Width(), 4);
  ASSERT_EQ(D.Height(), 2);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 4; ++X) EXPECT_EQ(At(D, X, Y), At(S, X + 3, Y + 1));

  // Rectangle (2, 2) - (20, 5): right is limited to the width.
  T.SetRectangleMode(true);
  T.SetCropLeft(2);
  T.SetCropTop(2);
  T.SetCropRight(20);
  T.SetCropBottom(5);
  MakeNamed(S, 9, 7, ifTrueColor);
  T.ApplyOnDest(S, D);
  ASSERT_EQ(D.Width(), 7);
  ASSERT_EQ(D.Height(), 3);
  EXPECT_EQ(At(D, 6, 2), At(S, 8, 4));
}

TEST(Crop, InvalidParameters) {
  TDibGraphic S, D;
  MakeNamed(S, 6, 4, ifTrueColor);
  struct TCase {
    bool Rect;
    int L, T, R, B;
  } Cases[] = {{false, 6, 0, 0, 0}, {false, 3, 0, 3, 0}, {false, 0, 2, 0, 2},
               {true, 2, 2, 2, 3},  {true, 0, 3, 4, 1},  {false, -1, 0, 0, 0},
               {true, 0, -2, 3, 3}, {true, 0, 4, 3, 9},  {false, 0, 0, 7, 0}};
  for (const TCase& C : Cases) {
    TCropTransform T;
    T.SetRectangleMode(C.Rect);
    T.SetCropLeft(C.L);
    T.SetCropTop(C.T);
    T.SetCropRight(C.R);
    T.SetCropBottom(C.B);
    try {
      T.ApplyOnDest(S, D);
      ADD_FAILURE() << C.L << " " << C.T << " " << C.R << " " << C.B;
    } catch (const EZazuvazaError& E) {
      EXPECT_STREQ(E.what(), "Invalid crop parameters");
    }
  }
}
