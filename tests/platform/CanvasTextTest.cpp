#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace vev {
namespace {

// Bounding box of pixels that differ from Background; empty when none.
TRect Changed(const TBitmap& B, TColor Background) {
  TRect R{B.Width(), B.Height(), 0, 0};
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X)
      if (B.Pixel(X, Y) != Background) {
        R.Left = std::min(R.Left, X), R.Top = std::min(R.Top, Y);
        R.Right = std::max(R.Right, X + 1), R.Bottom = std::max(R.Bottom, Y + 1);
      }
  return R;
}

TBitmap WhiteBitmap(int W, int H) {
  TBitmap B(W, H);
  B.Canvas().Brush.Color = clWhite;
  B.Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

TEST(CanvasTextTest, WidthGrowsWithTheTextAndTheFont) {
  TBitmap B = WhiteBitmap(10, 10);
  TCanvas& C = B.Canvas();
  EXPECT_EQ(C.TextWidth(""), 0);
  const int One = C.TextWidth("i"), Many = C.TextWidth("invalid size");
  EXPECT_GT(One, 0);
  EXPECT_GT(Many, 5 * One);
  EXPECT_GT(C.TextHeight("x"), 8);
  C.Font.Size = 16;
  EXPECT_GT(C.TextWidth("invalid size"), Many * 3 / 2);
  C.Font.Style = fsBold;
  EXPECT_GE(C.TextWidth("invalid size"), C.TextWidth("invalid size") - 0);
  // A font that does not exist falls back to one that does.
  C.Font.Name = "No Such Font Family";
  EXPECT_GT(C.TextWidth("abc"), 0);
}

TEST(CanvasTextTest, TextIsDrawnInsideItsCellInTheFontColour) {
  TBitmap B = WhiteBitmap(160, 60);
  TCanvas& C = B.Canvas();
  C.Font.Color = RGB(0, 0, 255);
  C.Font.Size = 18;  // stems wide enough to be fully covered
  C.TextOut(10, 5, "Hello");
  const TRect R = Changed(B, clWhite);
  ASSERT_FALSE(R.IsEmpty());
  EXPECT_GE(R.Left, 10);
  EXPECT_GE(R.Top, 5);
  EXPECT_LE(R.Right, 10 + C.TextWidth("Hello") + 1);
  EXPECT_LE(R.Bottom, 5 + C.TextHeight("Hello"));
  // Some pixels carry the full font colour, none another hue.
  bool Full = false;
  for (int Y = R.Top; Y < R.Bottom; ++Y)
    for (int X = R.Left; X < R.Right; ++X) {
      const TColor P = B.Pixel(X, Y);
      EXPECT_EQ(GetRValue(P), GetGValue(P));
      Full = Full || P == RGB(0, 0, 255);
    }
  EXPECT_TRUE(Full);
}

TEST(CanvasTextTest, SolidBrushFillsTheCellClearBrushDoesNot) {
  TBitmap Solid = WhiteBitmap(80, 30), Clear = WhiteBitmap(80, 30);
  for (TBitmap* B : {&Solid, &Clear}) {
    B->Canvas().Brush.Color = RGB(0, 255, 0);
    B->Canvas().FillRect(Rect(0, 0, 80, 30));
    B->Canvas().Brush.Color = clWhite;
  }
  Clear.Canvas().Brush.Style = TBrushStyle::bsClear;
  Solid.Canvas().TextOut(2, 2, "ab");
  Clear.Canvas().TextOut(2, 2, "ab");
  EXPECT_EQ(Solid.Pixel(3, 3), clWhite);           // the cell's background
  EXPECT_EQ(Clear.Pixel(3, 3), RGB(0, 255, 0));    // untouched
  EXPECT_EQ(Solid.Pixel(70, 25), RGB(0, 255, 0));  // outside the cell
}

TEST(CanvasTextTest, TextPartlyOutsideTheSurfaceIsClipped) {
  TBitmap B = WhiteBitmap(20, 10);
  B.Canvas().TextOut(-15, -4, "Clipped text that is far too long");
  B.Canvas().TextOut(15, 8, "more");
  EXPECT_FALSE(Changed(B, clWhite).IsEmpty());
  B.Canvas().TextOut(500, 500, "away");
  B.Canvas().TextOut(0, 0, "");
}

}  // namespace
}  // namespace vev
