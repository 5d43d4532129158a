/*
 * Paints shapes on small bitmaps and compares the results as text pictures, where '.' is
 * background, 'P' is the red pen and 'B' is the blue brush. The tests check where Rectangle,
 * Ellipse and RoundRect put their edges, how wide pens spread, how brush fill and clear pens
 * interact, and that dashed pens leave gaps. They also check that extreme values stay bounded and
 * how CopyRect and Draw clip. Each test starts from Blank, UsePen sets the canvas, and Picture and
 * Changed turn the pixels into values that can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace vev {
namespace {

// Pen and brush get different colours so Picture can tell them apart.
constexpr TColor Red = RGB(255, 0, 0), Blue = RGB(0, 0, 255);

TBitmap Blank(int W, int H, TColor Color = clWhite) {
  TBitmap B(W, H);
  B.Canvas().Brush.Color = Color;
  // The fill gives every test a known background colour to compare against.
  B.Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

// One text row per pixel row: '.' for Background, 'P' for Red (the pen), 'B'
// for Blue (the brush), '?' for anything else.
std::vector<std::string> Picture(const TBitmap& B, TColor Background = clWhite) {
  std::vector<std::string> Rows;
  for (int Y = 0; Y < B.Height(); ++Y) {
    std::string Row;
    for (int X = 0; X < B.Width(); ++X) {
      const TColor P = B.Pixel(X, Y);
      Row += P == Background ? '.' : P == Red ? 'P' : P == Blue ? 'B' : '?';
    }
    Rows.push_back(Row);
  }
  return Rows;
}

TRect Changed(const TBitmap& B, TColor Background = clWhite) {
  // Starts inverted (Left = Width, Right = 0) so the first changed pixel sets all four sides. A
  // bitmap with no change returns the inverted rectangle, for example 9, 7, 0, 0.
  TRect R{B.Width(), B.Height(), 0, 0};
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X)
      if (B.Pixel(X, Y) != Background) {
        R.Left = std::min(R.Left, X), R.Top = std::min(R.Top, Y);
        // Right and Bottom are exclusive, hence X + 1 and Y + 1.
        R.Right = std::max(R.Right, X + 1), R.Bottom = std::max(R.Bottom, Y + 1);
      }
  return R;
}

// The brush defaults to clear so only the pen paints unless a test asks for a fill.
void UsePen(TCanvas& C, int Width, bool Antialias, TBrushStyle Brush = TBrushStyle::bsClear) {
  C.Pen.Color = Red;
  C.Pen.Width = Width;
  C.Brush.Color = Blue;
  C.Brush.Style = Brush;
  C.Antialias = Antialias;
}

TEST(CanvasShapesTest, OnePixelRectanglePaintsTheBorderJustInsideItsRect) {
  const std::vector<std::string> Expected = {
      "...........",  //
      "...........",  //
      "...........",  //
      "..PPPPPPP..",  //
      "..P.....P..",  //
      "..P.....P..",  //
      "..P.....P..",  //
      "..PPPPPPP..",  //
      "...........",
  };
  for (bool Antialias : {true, false})
    for (TRect R : {Rect(2, 3, 9, 8), Rect(9, 8, 2, 3), Rect(2, 8, 9, 3)}) {
      TBitmap B = Blank(11, 9);
      UsePen(B.Canvas(), 1, Antialias);
      B.Canvas().Rectangle(R);
      EXPECT_EQ(Picture(B), Expected) << Antialias << " " << R.Left << "," << R.Top;
    }
}

TEST(CanvasShapesTest, SolidBrushFillsInsideThePenClearPenLeavesTheFillAlone) {
  TBitmap B = Blank(7, 6);
  UsePen(B.Canvas(), 1, true, TBrushStyle::bsSolid);
  B.Canvas().Rectangle(Rect(1, 1, 6, 5));
  EXPECT_EQ(Picture(B), (std::vector<std::string>{".......", ".PPPPP.", ".PBBBP.", ".PBBBP.",
                                                  ".PPPPP.", "......."}));
  TBitmap F = Blank(7, 6);
  UsePen(F.Canvas(), 1, true, TBrushStyle::bsSolid);
  // With a clear pen the brush fills the whole rectangle, border cells included: columns 1 to 5
  // and rows 1 to 4.
  F.Canvas().Pen.Style = TPenStyle::psClear;
  F.Canvas().Rectangle(Rect(1, 1, 6, 5));
  EXPECT_EQ(Picture(F), (std::vector<std::string>{".......", ".BBBBB.", ".BBBBB.", ".BBBBB.",
                                                  ".BBBBB.", "......."}));
}

// A pen of width w reaches (w - 1) div 2 pixels outside the rectangle; the
// rest of its width lies inside.
TEST(CanvasShapesTest, WidePensAreCentredOnTheBorderPath) {
  struct TCase {
    int Width;
    std::string Row;  // row 7 of Rect(3, 3, 10, 12) on a 13 x 15 picture
  };
  const TCase Cases[] = {
      {1, "...P.....P..."},  //
      {2, "...PP...PP..."},  //
      {3, "..PPP...PPP.."},  //
      {4, "..PPPP.PPPP.."},  //
      {5, ".PPPPP.PPPPP."},  //
      {7, "PPPPPPPPPPPPP"},  // the inside is covered
  };
  for (const TCase& Case : Cases) {
    TBitmap B = Blank(13, 15);
    UsePen(B.Canvas(), Case.Width, false);
    B.Canvas().Rectangle(Rect(3, 3, 10, 12));
    EXPECT_EQ(Picture(B)[7], Case.Row) << Case.Width;
    // Worked example: width 5 gives Out 2, so the changed area is Rect(1, 1, 12, 14). Width 7
    // gives Out 3, which covers the whole 13 by 15 picture.
    const int Out = (Case.Width - 1) / 2;
    EXPECT_EQ(Changed(B), Rect(3 - Out, 3 - Out, 10 + Out, 12 + Out)) << Case.Width;
  }
}

TEST(CanvasShapesTest, EllipseAndRoundRectStayInsideTheirRect) {
  for (bool Antialias : {true, false})
    for (int Shape = 0; Shape < 2; ++Shape) {
      TBitmap B = Blank(17, 13);
      UsePen(B.Canvas(), 1, Antialias);
      // The odd sizes put single middle lines at x 8 and y 7, and mirror a column X to 16 - X and
      // a row Y to 14 - Y.
      const TRect R = Rect(2, 3, 15, 12);  // 13 x 9
      if (Shape == 0)
        B.Canvas().Ellipse(R);
      else
        B.Canvas().RoundRect(R, 6, 4);
      // Blended edge pixels count as changed too, so antialiased shapes must also stay within R.
      EXPECT_EQ(Changed(B), R) << Antialias << Shape;
      // The middle of every side is painted, the inside is not (clear brush).
      for (TPoint P : {TPoint{8, 3}, TPoint{8, 11}, TPoint{2, 7}, TPoint{14, 7}})
        EXPECT_NE(B.Pixel(P.X, P.Y), clWhite) << P.X << "," << P.Y;
      EXPECT_EQ(B.Pixel(8, 7), clWhite);
      // Only hard-edged shapes are checked pixel by pixel.
      if (Antialias) continue;
      const std::vector<std::string> Rows = Picture(B);
      EXPECT_EQ(Rows[3][8], 'P');
      EXPECT_EQ(Rows[7][2], 'P');
      // The corner cell is left blank because the shape rounds it off.
      EXPECT_EQ(Rows[3][2], '.');
      EXPECT_EQ(Rows[11][14], '.');
      // Hard edges are symmetric about both middle lines of the rectangle.
      for (int Y = 3; Y < 12; ++Y)
        for (int X = 2; X < 15; ++X) {
          EXPECT_EQ(Rows[Y][X], Rows[Y][16 - X]) << X << "," << Y;
          EXPECT_EQ(Rows[Y][X], Rows[14 - Y][X]) << X << "," << Y;
        }
    }
}

TEST(CanvasShapesTest, HardEdgedShapesUseOnlyPenAndBrushColours) {
  TBitmap B = Blank(21, 15);
  UsePen(B.Canvas(), 1, false, TBrushStyle::bsSolid);
  B.Canvas().Ellipse(Rect(1, 1, 20, 14));
  B.Canvas().RoundRect(Rect(4, 4, 17, 11), 5, 5);
  // With antialiasing off, no pixel may hold a blended colour.
  for (const std::string& Row : Picture(B)) EXPECT_EQ(Row.find('?'), std::string::npos) << Row;
  EXPECT_EQ(B.Pixel(10, 7), Blue);
  EXPECT_EQ(B.Pixel(10, 1), Red);
  // Row 4 is the RoundRect's top border, painted with the pen over the ellipse's blue fill.
  EXPECT_EQ(B.Pixel(10, 4), Red);
}

TEST(CanvasShapesTest, RoundRectWithoutCornersIsTheRectangle) {
  TBitmap A = Blank(12, 10), R = Blank(12, 10);
  UsePen(A.Canvas(), 1, false, TBrushStyle::bsSolid);
  UsePen(R.Canvas(), 1, false, TBrushStyle::bsSolid);
  // With zero corner sizes the round rectangle must paint exactly the pixels of Rectangle.
  A.Canvas().RoundRect(Rect(1, 2, 10, 9), 0, 0);
  R.Canvas().Rectangle(Rect(1, 2, 10, 9));
  EXPECT_EQ(Picture(A), Picture(R));
}

TEST(CanvasShapesTest, DashedAndDottedPensLeaveGaps) {
  for (TPenStyle Style : {TPenStyle::psDash, TPenStyle::psDot}) {
    TBitmap B = Blank(40, 10);
    UsePen(B.Canvas(), 1, false);
    B.Canvas().Pen.Style = Style;
    B.Canvas().Rectangle(Rect(0, 0, 40, 10));
    const std::string Top = Picture(B)[0];
    // The 40-pixel top edge must hold both painted pixels and gaps.
    EXPECT_NE(Top.find('P'), std::string::npos);
    EXPECT_NE(Top.find('.'), std::string::npos);
  }
}

TEST(CanvasShapesTest, AbsurdCoordinatesAndPensStayBounded) {
  TBitmap B = Blank(9, 7);
  TCanvas& C = B.Canvas();
  // The first calls check only that these values return without a crash; their pixels are not
  // checked.
  UsePen(C, 2000000000, true, TBrushStyle::bsSolid);
  C.Rectangle(Rect(-2000000000, -2000000000, 2000000000, 2000000000));
  C.Ellipse(Rect(-2000000000, 5, 2000000000, 6));
  C.RoundRect(Rect(3, 3, 2000000000, 2000000000), 2000000000, -5);
  C.Rectangle(Rect(100, 100, 200, 200));
  C.Ellipse(Rect(4, 4, 4, 9));  // empty
  // A pen wider than the picture around it covers it all.
  TBitmap P = Blank(9, 7);
  UsePen(P.Canvas(), 100000, false);
  // A pen of width 100000 reaches 49999 pixels past the one-pixel rectangle, so it covers the
  // whole 9 by 7 bitmap.
  P.Canvas().Rectangle(Rect(4, 3, 5, 4));
  EXPECT_EQ(Changed(P), Rect(0, 0, 9, 7));
  for (const std::string& Row : Picture(P)) EXPECT_EQ(Row, "PPPPPPPPP");
  UsePen(P.Canvas(), 0, false);  // at least one pixel
  P.Canvas().Pen.Color = Blue;
  P.Canvas().Rectangle(Rect(1, 1, 3, 3));
  // Width 0 still paints, and (1, 1) is the corner of the new border.
  EXPECT_EQ(P.Pixel(1, 1), Blue);
}

TEST(CanvasShapesTest, CopyRectCopiesOrStretches) {
  TBitmap Src = Blank(4, 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X) Src.SetPixel(X, Y, RGB(static_cast<uint8_t>(X), 0, Y));
  TBitmap D = Blank(10, 8);
  // Source and destination are both 3 by 2, so pixels are copied as they are: D(5, 4) comes from
  // Src(1, 1) and D(7, 5) from Src(3, 2).
  D.Canvas().CopyRect(Rect(5, 4, 8, 6), Src.Canvas(), Rect(1, 1, 4, 3));
  EXPECT_EQ(D.Pixel(5, 4), RGB(1, 0, 1));
  EXPECT_EQ(D.Pixel(7, 5), RGB(3, 0, 2));
  EXPECT_EQ(D.Pixel(4, 4), clWhite);
  EXPECT_EQ(D.Pixel(8, 5), clWhite);
  // Twice the size: each source pixel becomes 2 x 2.
  TBitmap S = Blank(8, 6);
  // Source 4 by 3 onto 8 by 6 doubles the scale, so pixel (X, Y) comes from (X div 2, Y div 2).
  S.Canvas().CopyRect(Rect(0, 0, 8, 6), Src.Canvas(), Rect(0, 0, 4, 3));
  for (int Y = 0; Y < 6; ++Y)
    for (int X = 0; X < 8; ++X) EXPECT_EQ(S.Pixel(X, Y), RGB(X / 2, 0, Y / 2)) << X << "," << Y;
  // Parts outside the source are left out; parts outside the destination clipped.
  TBitmap O = Blank(4, 3);
  // Destination x -1 is clipped. Destination x 0 takes source x 3, while x 1 would take source x
  // 4, which lies past the 4-wide source and leaves white.
  O.Canvas().CopyRect(Rect(-1, 0, 3, 3), Src.Canvas(), Rect(2, 0, 6, 3));
  EXPECT_EQ(O.Pixel(0, 0), RGB(3, 0, 0));
  EXPECT_EQ(O.Pixel(1, 0), clWhite);
  EXPECT_EQ(O.Pixel(3, 2), clWhite);
}

TEST(CanvasShapesTest, CopyRectWithinOneCanvasReadsBeforeItWrites) {
  TBitmap B = Blank(6, 1);
  for (int X = 0; X < 6; ++X) B.SetPixel(X, 0, RGB(static_cast<uint8_t>(X), 0, 0));
  // The areas overlap by shifting one to the right. A copy that wrote before reading, left to
  // right, would spread pixel 0 over the whole row.
  B.Canvas().CopyRect(Rect(1, 0, 6, 1), B.Canvas(), Rect(0, 0, 5, 1));
  for (int X = 1; X < 6; ++X) EXPECT_EQ(B.Pixel(X, 0), RGB(static_cast<uint8_t>(X - 1), 0, 0));
}

TEST(CanvasShapesTest, DrawAtNegativePositionsShowsTheVisiblePart) {
  TBitmap Src = Blank(5, 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 5; ++X) Src.SetPixel(X, Y, RGB(static_cast<uint8_t>(X), 0, Y));
  TBitmap D = Blank(6, 6);
  // At (-3, -2), D(0, 0) shows Src(3, 2) and D(1, 1) shows Src(4, 3). D(2, 0) and D(0, 2) would
  // need source x 5 or y 4, which do not exist, so they stay white.
  D.Canvas().Draw(-3, -2, Src);
  EXPECT_EQ(D.Pixel(0, 0), RGB(3, 0, 2));
  EXPECT_EQ(D.Pixel(1, 1), RGB(4, 0, 3));
  EXPECT_EQ(D.Pixel(2, 0), clWhite);
  EXPECT_EQ(D.Pixel(0, 2), clWhite);
  // Offsets this far out put the whole source outside the target, so nothing is painted.
  D.Canvas().Draw(-100, 2, Src);
  D.Canvas().Draw(2, -100, Src);
  EXPECT_EQ(D.Pixel(3, 3), clWhite);
}

}  // namespace
}  // namespace vev
