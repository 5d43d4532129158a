#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "effects/Feathering.h"
#include "raster/Histogram.h"
#include "services/VectorGraphicsListLibrary.h"

namespace vev {
namespace {

constexpr TColor Red = RGB(255, 0, 0), Blue = RGB(0, 0, 255);

TBitmap Uniform(int W, int H, TColor Color) {
  TBitmap B(W, H);
  B.Canvas().Brush.Color = Color;
  B.Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

// The mask as rows of step numbers: '0' black, '1' .. '9' the grey of that step
// (MulDiv(255, step, Steps)), '?' anything else.
std::vector<std::string> Levels(const TBitmap& Mask, int Steps) {
  std::vector<std::string> Rows;
  for (int Y = 0; Y < Mask.Height(); ++Y) {
    std::string Row;
    for (int X = 0; X < Mask.Width(); ++X) {
      const TColor P = Mask.Pixel(X, Y);
      char C = '?';
      for (int I = 0; I <= Steps && I <= 9; ++I) {
        const auto G = static_cast<uint8_t>(I == 0 ? 0 : MulDiv(255, I, Steps));
        if (P == RGB(G, G, G)) C = static_cast<char>('0' + I);
      }
      Row += C;
    }
    Rows.push_back(Row);
  }
  return Rows;
}

// Steps 1 to 3 paint the rectangle grown by 2, 1 and 0 pen widths in the greys
// 85, 170 and 255; each covers the one before where they overlap.
TEST(FeatherShapeTest, MaskStepsGrowOnePenWidthAStep) {
  const std::vector<std::string> Expected = {
      "00000000000",  //
      "00111111100",  //
      "00122222100",  //
      "00123332100",  //
      "00123332100",  //
      "00123332100",  //
      "00122222100",  //
      "00111111100",  //
      "00000000000",
  };
  for (TPoint First : {TPoint{4, 3}, TPoint{7, 6}}) {
    const TPoint Second = First.X == 4 ? TPoint{7, 6} : TPoint{4, 3};
    TRectangleNode Node(Red, TPenStyle::psSolid, 1, First, Second);
    TVectorGraphicsList Shapes;
    Shapes.Add(&Node);
    std::unique_ptr<TBitmap> Mask = std::make_unique<TBitmap>(2, 2);
    TFeathering::MakeFeatherMask(Shapes, TBitmap(11, 9), 3, Mask);
    ASSERT_EQ(Mask->Width(), 11);
    EXPECT_EQ(Levels(*Mask, 3), Expected);
    EXPECT_EQ(Mask->Pixel(5, 1), RGB(85, 85, 85));
    EXPECT_EQ(Mask->Pixel(5, 2), RGB(170, 170, 170));
  }
}

// Pen width 2 and 2 steps: step 1 grows the shape by 2 pixels in the grey
// MulDiv(255, 1, 2) = 128 (the half rounds up).
TEST(FeatherShapeTest, MaskGrowsByThePenWidthAndRoundsTheGreys) {
  TRectangleNode Node(Red, TPenStyle::psSolid, 2, {5, 4}, {8, 6});
  TVectorGraphicsList Shapes;
  Shapes.Add(&Node);
  std::unique_ptr<TBitmap> Mask;
  TFeathering::MakeFeatherMask(Shapes, TBitmap(13, 11), 2, Mask);
  const std::vector<std::string> Expected = {
      "0000000000000",  //
      "0000000000000",  //
      "0001111111000",  //
      "0001111111000",  //
      "0001122211000",  //
      "0001122211000",  //
      "0001111111000",  //
      "0001111111000",  //
      "0000000000000",  //
      "0000000000000",  //
      "0000000000000",
  };
  EXPECT_EQ(Levels(*Mask, 2), Expected);
  EXPECT_EQ(Mask->Pixel(3, 2), RGB(128, 128, 128));
}

TEST(FeatherShapeTest, NoStepsGiveABlackMaskOneStepTheShapeAlone) {
  TRectangleNode Node(Red, TPenStyle::psSolid, 1, {1, 1}, {4, 3});
  TVectorGraphicsList Shapes;
  Shapes.Add(&Node);
  std::unique_ptr<TBitmap> Mask;
  for (int Steps : {0, -7}) {
    TFeathering::MakeFeatherMask(Shapes, TBitmap(5, 4), Steps, Mask);
    EXPECT_EQ(Levels(*Mask, 1), (std::vector<std::string>{"00000", "00000", "00000", "00000"}));
  }
  TFeathering::MakeFeatherMask(Shapes, TBitmap(5, 4), 1, Mask);
  EXPECT_EQ(Levels(*Mask, 1), (std::vector<std::string>{"00000", "01110", "01110", "00000"}));
}

TEST(FeatherShapeTest, BackgroundIsTheColourWithTheShapesOutlines) {
  TRectangleNode A(Red, TPenStyle::psSolid, 1, {2, 2}, {7, 5});
  TRoundRectangleNode B(Red, TPenStyle::psSolid, 3, {10, 1}, {20, 10});
  B.CornerSize = 4;
  TVectorGraphicsList Shapes;
  Shapes.Add(&A);
  Shapes.Add(&B);
  std::unique_ptr<TBitmap> Dest;
  TFeathering::MakeBackground(Shapes, TBitmap(23, 13), Blue, Dest);
  ASSERT_EQ(Dest->Width(), 23);
  ASSERT_EQ(Dest->Height(), 13);
  for (int Y = 0; Y < 7; ++Y)
    for (int X = 0; X < 9; ++X) {
      const bool Border =
          (X >= 2 && X <= 6 && (Y == 2 || Y == 4)) || (Y >= 2 && Y <= 4 && (X == 2 || X == 6));
      EXPECT_EQ(Dest->Pixel(X, Y), Border ? Red : Blue) << X << "," << Y;
    }
  // The 3-pixel pen on the top edge (row 1) covers rows 0 to 2: one pixel
  // out, the edge and one pixel in; nothing is filled.
  EXPECT_EQ(Dest->Pixel(15, 0), Red);
  EXPECT_EQ(Dest->Pixel(15, 2), Red);
  EXPECT_EQ(Dest->Pixel(15, 3), Blue);
  EXPECT_EQ(Dest->Pixel(15, 12), Blue);
}

// Picture (200, 100, 50) inside, black outside; the shape's 3-pixel red outline
// lies one pixel outside it, where the mask is 128 after MulDiv(255, 1, 2):
// red (128 * 200 + 127 * 255) div 255 = 227, green 12800 div 255 = 50, blue
// 6400 div 255 = 25; over black (100, 50, 25).
TEST(FeatherShapeTest, FeatherShapeBlendsPictureOverBackgroundUnderTheMask) {
  TRectangleNode Node(Red, TPenStyle::psSolid, 3, {6, 5}, {9, 8});
  TVectorGraphicsList Shapes;
  Shapes.Add(&Node);
  const TBitmap Picture = Uniform(15, 13, RGB(200, 100, 50));
  TBitmap Dest;
  TFeathering::FeatherShape(Shapes, Picture, 2, clBlack, &Dest);
  ASSERT_EQ(Dest.Width(), 15);
  struct TCase {
    int X, Y;
    TColor Expected;
  };
  const TCase Cases[] = {
      {7, 6, RGB(200, 100, 50)}, {6, 5, RGB(200, 100, 50)}, {8, 7, RGB(200, 100, 50)},
      {5, 6, RGB(227, 50, 25)},  {9, 6, RGB(227, 50, 25)},  {7, 4, RGB(227, 50, 25)},
      {5, 4, RGB(227, 50, 25)},  {4, 6, RGB(100, 50, 25)},  {11, 10, RGB(100, 50, 25)},
      {3, 2, RGB(100, 50, 25)},  {2, 6, clBlack},           {12, 6, clBlack},
      {7, 1, clBlack},           {7, 11, clBlack},          {0, 0, clBlack},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Dest.Pixel(C.X, C.Y), C.Expected) << C.X << "," << C.Y;
}

TEST(FeatherShapeTest, FeatherShapeWithoutDestDoesNothingAndMayWorkInPlace) {
  TRectangleNode Node(Red, TPenStyle::psSolid, 1, {1, 1}, {4, 4});
  TVectorGraphicsList Shapes;
  Shapes.Add(&Node);
  TBitmap Picture = Uniform(5, 5, RGB(10, 20, 30));
  TFeathering::FeatherShape(Shapes, Picture, 3, clWhite, nullptr);
  TFeathering::FeatherShape(Shapes, Picture, 1, clWhite, &Picture);
  EXPECT_EQ(Picture.Pixel(2, 2), RGB(10, 20, 30));
  EXPECT_EQ(Picture.Pixel(0, 0), clWhite);
}

// The mask skips steps that later ones paint over; it must equal drawing every
// step, for shapes that grow, shrink through themselves, do not grow or draw
// nothing.
TEST(FeatherShapeTest, MaskEqualsDrawingEveryStep) {
  TRectangleNode Grows(Red, TPenStyle::psSolid, 1, {20, 12}, {24, 15});
  TRoundRectangleNode Round(Red, TPenStyle::psSolid, 2, {3, 3}, {9, 8});
  Round.CornerSize = 7;
  TRectangleNode Shrinks(Red, TPenStyle::psSolid, -3, {10, 16}, {16, 19});
  TRectangleNode Still(Red, TPenStyle::psSolid, 0, {27, 2}, {30, 6});
  TRectangleNode Flat(Red, TPenStyle::psSolid, 5, {12, 2}, {12, 9});
  TVectorGraphicsList Shapes;
  for (TVectorGraphicsNode* Node :
       std::initializer_list<TVectorGraphicsNode*>{&Grows, &Round, &Shrinks, &Still, &Flat})
    Shapes.Add(Node);
  for (int Steps : {1, 2, 5, 17, 40, 90}) {
    std::unique_ptr<TBitmap> Mask;
    TFeathering::MakeFeatherMask(Shapes, TBitmap(33, 23), Steps, Mask);
    TBitmap Every = Uniform(33, 23, clBlack);
    TCanvas& C = Every.Canvas();
    C.Antialias = false;
    for (int I = 1; I <= Steps; ++I) {
      const auto G = static_cast<uint8_t>(MulDiv(255, I, Steps));
      C.Pen.Color = C.Brush.Color = RGB(G, G, G);
      Shapes.DrawInflated(C, Steps - I);
    }
    for (int Y = 0; Y < 23; ++Y)
      for (int X = 0; X < 33; ++X)
        ASSERT_EQ(Mask->Pixel(X, Y), Every.Pixel(X, Y)) << Steps << ": " << X << "," << Y;
  }
}

TEST(FeatherShapeTest, HugeStepCountsDrawOnlyTheStepsThatShow) {
  TRoundRectangleNode Node(Red, TPenStyle::psSolid, 1, {14, 9}, {17, 12});
  TRectangleNode Far(Red, TPenStyle::psSolid, 1, {-2000000000, 5}, {2000000000, 6});
  TVectorGraphicsList Shapes;
  Shapes.Add(&Node);
  Shapes.Add(&Far);
  std::unique_ptr<TBitmap> Mask;
  TFeathering::MakeFeatherMask(Shapes, TBitmap(31, 21), INT_MAX, Mask);
  // Within the last few million steps every grey rounds to 255.
  for (int Y = 0; Y < 21; ++Y)
    for (int X = 0; X < 31; ++X) ASSERT_EQ(Mask->Pixel(X, Y), clWhite) << X << "," << Y;
}

TEST(FeatherShapeTest, IndexedSourcesGetATrueColourMask) {
  TRectangleNode Node(Red, TPenStyle::psSolid, 1, {1, 1}, {3, 3});
  TVectorGraphicsList Shapes;
  Shapes.Add(&Node);
  std::unique_ptr<TBitmap> Mask;
  TFeathering::MakeFeatherMask(Shapes, TBitmap(5, 5, TPixelFormat::pf8bit), 3, Mask);
  EXPECT_EQ(Mask->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Mask->Pixel(0, 0), RGB(170, 170, 170));
  TFeathering::MakeFeatherMask(Shapes, TBitmap(5, 5, TPixelFormat::pf32bit), 3, Mask);
  EXPECT_EQ(Mask->PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Mask->Pixel(0, 0), RGB(170, 170, 170));
}

// An indexed picture keeps its colours inside the shape, and the colour
// outside is the one asked for, not the nearest entry of an empty palette.
TEST(FeatherShapeTest, IndexedPicturesGetTheBackgroundColourOutside) {
  TRectangleNode Node(Red, TPenStyle::psSolid, 1, {1, 1}, {4, 4});
  TVectorGraphicsList Shapes;
  Shapes.Add(&Node);
  TBitmap Picture(5, 5, TPixelFormat::pf8bit);
  Picture.Palette() = {TRGBQuad{10, 20, 30, 0}, TRGBQuad{0, 0, 0, 0}};
  std::unique_ptr<TBitmap> Background;
  TFeathering::MakeBackground(Shapes, Picture, RGB(0, 200, 100), Background);
  EXPECT_EQ(Background->PixelFormat(), TPixelFormat::pf24bit);
  TBitmap Dest;
  TFeathering::FeatherShape(Shapes, Picture, 1, RGB(0, 200, 100), &Dest);
  EXPECT_EQ(Dest.Pixel(2, 2), RGB(30, 20, 10));
  EXPECT_EQ(Dest.Pixel(0, 0), RGB(0, 200, 100));
}

}  // namespace
}  // namespace vev
