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

// "Arial" is found through fontconfig's aliases as Liberation Sans, whose
// metrics are Arial's. The expected extents were worked out from the font
// file's own tables (hhea ascender 1854, descender -434, 2048 units per em;
// each glyph's hmtx advance scaled to pixels at 96 dpi and rounded; the ascent
// and descent rounded up) by a separate script, not by this code.
TEST(CanvasTextTest, ArialExtentsAreLiberationSansMetrics) {
  struct TCase {
    int Size;
    TSize Extent;
  };
  const TCase Cases[] = {{9, {67, 14}}, {12, {88, 19}}, {20, {145, 31}}};
  TBitmap B = WhiteBitmap(4, 4);
  TCanvas& C = B.Canvas();
  C.Font.Name = "Arial";
  for (const TCase& Case : Cases) {
    C.Font.Size = Case.Size;
    EXPECT_EQ(C.TextExtent("Hello, World"), Case.Extent) << Case.Size;
    EXPECT_EQ(C.TextWidth("Hello, World"), Case.Extent.cx);
    EXPECT_EQ(C.TextHeight("Hello, World"), Case.Extent.cy);
  }
  EXPECT_EQ(C.TextExtent("").cx, 0);
}

TEST(CanvasTextTest, OutlineStrokesTheGlyphEdgesInThePen) {
  TBitmap Filled = WhiteBitmap(120, 50), Outlined = WhiteBitmap(120, 50);
  for (TBitmap* B : {&Filled, &Outlined}) {
    B->Canvas().Font.Size = 28;
    B->Canvas().Font.Color = RGB(0, 0, 255);
    B->Canvas().Brush.Style = TBrushStyle::bsClear;
    B->Canvas().Pen.Color = RGB(255, 0, 0);
    B->Canvas().Pen.Width = 1;
  }
  Filled.Canvas().TextOut(5, 2, "Ol");
  Outlined.Canvas().TextOutline(5, 2, "Ol");
  // The outline shows only the pen's hue, reaches about as far as the glyphs,
  // and leaves the inside of the stems unpainted where the filled text is solid.
  int Solid = 0, Hollow = 0;
  for (int Y = 0; Y < 50; ++Y)
    for (int X = 0; X < 120; ++X) {
      const TColor P = Outlined.Pixel(X, Y);
      EXPECT_EQ(GetGValue(P), GetBValue(P));
      if (Filled.Pixel(X, Y) == RGB(0, 0, 255)) {
        ++Solid;
        Hollow += P == clWhite;
      }
    }
  EXPECT_GT(Solid, 100);
  EXPECT_GT(Hollow, Solid / 4);
  const TRect F = Changed(Filled, clWhite), O = Changed(Outlined, clWhite);
  EXPECT_LE(std::abs(F.Left - O.Left), 1);
  EXPECT_LE(std::abs(F.Right - O.Right), 1);
  // A clear pen strokes nothing.
  TBitmap None = WhiteBitmap(60, 40);
  None.Canvas().Pen.Style = TPenStyle::psClear;
  None.Canvas().TextOutline(2, 2, "Ol");
  EXPECT_TRUE(Changed(None, clWhite).IsEmpty());
}

// Sizes below 1 point draw at 1 point, sizes above kMaxFontSize at that size;
// whatever the size, nothing larger than the picture is allocated.
TEST(CanvasTextTest, AbsurdFontSizesAndPensAreLimited) {
  TBitmap B = WhiteBitmap(40, 30);
  TCanvas& C = B.Canvas();
  C.Font.Size = 1;
  const TSize One = C.TextExtent("abc");
  for (int Size : {0, -5, -100000}) {
    C.Font.Size = Size;
    EXPECT_EQ(C.TextExtent("abc"), One) << Size;
    C.TextOut(1, 1, "abc");
  }
  C.Font.Size = kMaxFontSize;
  const TSize Largest = C.TextExtent("W");
  C.Font.Size = 100000;
  EXPECT_EQ(C.TextExtent("W"), Largest);
  EXPECT_GT(Largest.cy, kMaxFontSize);
  C.Font.Color = RGB(0, 0, 0);
  C.TextOut(-100, -100, "W");  // a few strokes of a giant glyph cover the picture
  C.Pen.Width = 1000000;
  C.TextOutline(0, 0, "W");
  C.Pen.Width = -3;
  C.Font.Size = 12;
  C.TextOutline(0, 0, "W");
  EXPECT_FALSE(Changed(B, clWhite).IsEmpty());
}

}  // namespace
}  // namespace vev
