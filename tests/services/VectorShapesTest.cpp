/*
 * Checks the rectangle and rounded-rectangle shape nodes, the line-handler arithmetic and the
 * shape list by drawing into white bitmaps and measuring what changed. Inflating a shape moves
 * each corner outward by pen width times the inflate amount and keeps which corner is which;
 * drawing, handle hits and Covers all work on that grown area. The list holds pointers it does not
 * own, skips null entries when drawing, and leaves its shapes alive when cleared or destroyed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "services/VectorGraphicsListLibrary.h"
#include "services/VectorGraphicsNodeLibrary.h"
#include "services/VectorLineLibrary.h"

namespace vev {
namespace {

constexpr TColor Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255);

// Bitmaps start white so that Changed can find drawn pixels as anything not white.
TBitmap White(int W, int H) {
  TBitmap B(W, H);
  B.Canvas().Brush.Color = clWhite;
  B.Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

TRect Changed(const TBitmap& B) {
  // Starts inverted (left = width, right = 0) so each non-white pixel can only widen it; an
  // untouched bitmap returns this inverted rectangle. Right and Bottom are exclusive.
  TRect R{B.Width(), B.Height(), 0, 0};
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X)
      if (B.Pixel(X, Y) != clWhite) {
        R.Left = std::min(R.Left, X), R.Top = std::min(R.Top, Y);
        R.Right = std::max(R.Right, X + 1), R.Bottom = std::max(R.Bottom, Y + 1);
      }
  return R;
}

TEST(VectorShapesTest, InflatedCornersGrowOutwardWhicheverCornerIsWhich) {
  struct TCase {
    TPoint First, Second;
    int PenWidth, Inflate;
    TRect Expected;
  };
  // Growth is PenWidth × Inflate: pen 2 with inflate 3 moves 10 to 4 and 30 to 36; pen 3 with
  // inflate -1 moves 10 to 13 and 20 to 17. Corners sharing an x (or y) do not grow along that
  // axis, a pen of 0 never grows, and INT_MAX × INT_MAX clamps to ±kMaxCoordinate.
  const TCase Cases[] = {
      {{10, 10}, {20, 30}, 2, 3, {4, 4, 26, 36}},
      {{20, 30}, {10, 10}, 2, 3, {26, 36, 4, 4}},  // the same area, corners reversed
      {{20, 10}, {10, 30}, 2, 3, {26, 4, 4, 36}},
      {{10, 10}, {20, 30}, 2, 0, {10, 10, 20, 30}},
      {{10, 10}, {20, 30}, 3, -1, {13, 13, 17, 27}},  // shrinks
      {{15, 10}, {15, 30}, 2, 3, {15, 4, 15, 36}},    // same x: no horizontal growth
      {{10, 12}, {20, 12}, 4, 1, {6, 12, 24, 12}},    // same y: no vertical growth
      {{7, 7}, {7, 7}, 5, 9, {7, 7, 7, 7}},
      {{10, 10}, {20, 30}, 0, 1000, {10, 10, 20, 30}},
      {{0, 0},
       {1, 1},
       INT_MAX,
       INT_MAX,
       {-kMaxCoordinate, -kMaxCoordinate, kMaxCoordinate, kMaxCoordinate}},
  };
  for (const TCase& C : Cases) {
    TRectangleNode Node(clBlack, TPenStyle::psSolid, C.PenWidth, C.First, C.Second);
    EXPECT_EQ(Node.InflatedRect(C.Inflate), C.Expected)
        << C.First.X << "," << C.First.Y << " " << C.Inflate;
  }
}

// Drawing with inflate 3 covers the same 4..26 × 4..36 area from either corner order, using the
// canvas's blue pen and brush.
TEST(VectorShapesTest, DrawnInflatedRectangleCoversTheGrownArea) {
  for (TPoint First : {TPoint{10, 10}, TPoint{20, 30}}) {
    const TPoint Second = First.X == 10 ? TPoint{20, 30} : TPoint{10, 10};
    TRectangleNode Node(Red, TPenStyle::psSolid, 2, First, Second);
    TBitmap B = White(40, 45);
    B.Canvas().Brush.Color = Blue;
    B.Canvas().Pen.Color = Blue;
    Node.Draw(B.Canvas(), 3);
    EXPECT_EQ(Changed(B), Rect(4, 4, 26, 36));
  }
}

TEST(VectorShapesTest, RoundRectangleDrawsRoundedCornersOfCornerSize) {
  // New rounded rectangles get CornerSize 50. Turning antialiasing off makes the cut corner pixel
  // exactly white.
  TRoundRectangleNode Node(Red, TPenStyle::psSolid, 1, {2, 2}, {31, 21});
  EXPECT_EQ(Node.CornerSize, 50);
  Node.CornerSize = 10;
  TBitmap B = White(34, 24);
  B.Canvas().Antialias = false;
  Node.Draw(B.Canvas(), 0);
  EXPECT_EQ(Changed(B), Rect(2, 2, 31, 21));
  EXPECT_EQ(B.Pixel(2, 2), clWhite);    // the corner is cut
  EXPECT_EQ(B.Pixel(16, 2), clBlack);   // the canvas's pen, not the node's
  EXPECT_EQ(B.Pixel(16, 11), clWhite);  // the canvas's brush is white here
}

// Handles 1 to 4 sit at the first corner, the second corner, (First.X, Second.Y) and (Second.X,
// First.Y). Each covers x - Size <= X < x + Size and likewise in Y, 0 means no hit, and handles
// are tried in that order.
TEST(VectorShapesTest, HandleAtFindsTheFirstHandleHit) {
  TRectangleNode Node(clBlack, TPenStyle::psSolid, 1, {10, 10}, {40, 30});
  struct TCase {
    int X, Y, Size, Expected;
  };
  const TCase Cases[] = {
      {7, 10, 3, 1},    // left edge included
      {13, 10, 3, 0},   // right edge excluded
      {12, 12, 3, 1},   //
      {10, 7, 3, 1},    // top edge included
      {10, 13, 3, 0},   // bottom edge excluded
      {40, 30, 3, 2},   //
      {37, 27, 3, 2},   //
      {43, 30, 3, 0},   //
      {10, 30, 3, 3},   // (FirstCorner.X, SecondCorner.Y)
      {40, 10, 3, 4},   // (SecondCorner.X, FirstCorner.Y)
      {25, 20, 3, 0},   //
      {10, 10, 0, 0},   // a handle of size 0 has no pixels
      {25, 20, 20, 1},  // overlapping handles: the first wins
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Node.HandleAt(C.X, C.Y, C.Size), C.Expected) << C.X << "," << C.Y << " " << C.Size;
}

// AddPoints saturates at the int limits instead of wrapping, and HandleHit still gives the plain
// answer for points at the ends of the int range.
TEST(VectorShapesTest, LineHandlerArithmeticAndHits) {
  EXPECT_EQ(TLineHandler::AddPoints({3, -4}, {-10, 7}).X, -7);
  EXPECT_EQ(TLineHandler::AddPoints({3, -4}, {-10, 7}).Y, 3);
  EXPECT_EQ(TLineHandler::AddPoints({INT_MAX, INT_MIN}, {5, -5}).X, INT_MAX);
  EXPECT_EQ(TLineHandler::AddPoints({INT_MAX, INT_MIN}, {5, -5}).Y, INT_MIN);
  TLineHandler H;
  EXPECT_TRUE(H.HandleHit({INT_MAX, 0}, INT_MAX, {0, 0}));
  EXPECT_FALSE(H.HandleHit({INT_MIN, 0}, 3, {INT_MAX, 0}));
}

TEST(VectorShapesTest, OffsetMovesBothCorners) {
  TRoundRectangleNode Node(clBlack, TPenStyle::psSolid, 1, {10, 10}, {20, 30});
  Node.Offset({-3, 5});
  EXPECT_EQ(Node.FirstCorner.X, 7);
  EXPECT_EQ(Node.FirstCorner.Y, 15);
  EXPECT_EQ(Node.SecondCorner.X, 17);
  EXPECT_EQ(Node.SecondCorner.Y, 35);
}

// The canvas's clear brush and 4-pixel pen are set first to show that DrawHandles uses its own.
// Each handle is the 4 × 4 square from x - 2 to x + 1 with a red border and a green middle, and
// nothing is drawn between the corners.
TEST(VectorShapesTest, HandlesAreFilledSquaresAtTheFourCorners) {
  TRectangleNode Node(clBlack, TPenStyle::psSolid, 1, {5, 5}, {15, 12});
  TBitmap B = White(22, 18);
  B.Canvas().Brush.Style = TBrushStyle::bsClear;
  B.Canvas().Pen.Width = 4;
  Node.DrawHandles(B.Canvas(), Red, 2, Green);
  for (TPoint P : {TPoint{5, 5}, TPoint{15, 12}, TPoint{5, 12}, TPoint{15, 5}}) {
    // The square (x - 2, y - 2) .. (x + 2, y + 2): a 1-pixel red border, green inside.
    EXPECT_EQ(B.Pixel(P.X - 2, P.Y - 2), Red);
    EXPECT_EQ(B.Pixel(P.X + 1, P.Y + 1), Red);
    EXPECT_EQ(B.Pixel(P.X, P.Y), Green);
    EXPECT_EQ(B.Pixel(P.X - 1, P.Y), Green);
    EXPECT_EQ(B.Pixel(P.X + 2, P.Y), clWhite);
    EXPECT_EQ(B.Pixel(P.X - 3, P.Y), clWhite);
  }
  EXPECT_EQ(B.Pixel(10, 8), clWhite);
}

// The null entry is skipped. Each rectangle is outlined in its own colour and width, its inside
// stays white despite the green canvas brush, and the brush is left clear. The 3-pixel pen centred
// on x = 12 covers 11 to 13.
TEST(VectorShapesTest, DrawOutlinesUsesEachShapesPenAndNoFill) {
  TRectangleNode A(Red, TPenStyle::psSolid, 1, {1, 1}, {8, 6});
  TRectangleNode C(Blue, TPenStyle::psSolid, 3, {12, 2}, {20, 9});
  TVectorGraphicsList List;
  List.Add(&A);
  List.Add(nullptr);
  List.Add(&C);
  TBitmap B = White(24, 12);
  B.Canvas().Brush.Color = Green;
  List.DrawOutlines(B.Canvas());
  EXPECT_EQ(B.Pixel(1, 1), Red);
  EXPECT_EQ(B.Pixel(4, 3), clWhite);
  EXPECT_EQ(B.Pixel(11, 5), Blue);  // the 3-pixel pen reaches one pixel outside
  EXPECT_EQ(B.Pixel(13, 5), Blue);
  EXPECT_EQ(B.Pixel(14, 5), clWhite);
  EXPECT_EQ(B.Canvas().Brush.Style, TBrushStyle::bsClear);
}

// Pen 2 with inflate 1 grows (5, 5)-(8, 8) by 2, to 3..10. Outline and fill come from the canvas,
// so the inside is green.
TEST(VectorShapesTest, DrawInflatedUsesTheCanvasPenAndBrush) {
  TRectangleNode A(Red, TPenStyle::psSolid, 2, {5, 5}, {8, 8});
  TVectorGraphicsList List;
  List.Add(&A);
  TBitmap B = White(14, 14);
  B.Canvas().Pen.Color = Green;
  B.Canvas().Brush.Color = Green;
  List.DrawInflated(B.Canvas(), 1);
  EXPECT_EQ(Changed(B), Rect(3, 3, 10, 10));
  EXPECT_EQ(B.Pixel(6, 6), Green);
}

// Add returns the new index. Neither destroying nor clearing the list frees its shapes; they stay
// the caller's.
TEST(VectorShapesTest, DestroyingTheListLeavesItsShapesAlive) {
  auto A = std::make_unique<TRectangleNode>(Red, TPenStyle::psSolid, 1, TPoint{1, 1}, TPoint{4, 4});
  auto C =
      std::make_unique<TRoundRectangleNode>(Blue, TPenStyle::psDot, 2, TPoint{2, 2}, TPoint{9, 9});
  {
    TVectorGraphicsList List;
    EXPECT_EQ(List.Add(A.get()), 0u);
    EXPECT_EQ(List.Add(C.get()), 1u);
    EXPECT_EQ(List.Count(), 2u);
    EXPECT_EQ(List.Items(1), C.get());
  }
  // Still whole: usable after the list is gone (AddressSanitizer watches).
  A->Offset({1, 1});
  EXPECT_EQ(A->FirstCorner.X, 2);
  EXPECT_EQ(C->HandleAt(9, 9, 1), 2);
  TVectorGraphicsList Cleared;
  Cleared.Add(A.get());
  Cleared.Clear();
  EXPECT_EQ(Cleared.Count(), 0u);
  EXPECT_EQ(A->PenColor, Red);
}

// With pen 1, inflate k gives 10 - k .. 20 + k, so k = 10 is the first to reach 0 .. 30. The
// rounded shape needs more, because its corners must also reach the area's corners. A shape of
// zero width never grows sideways, and an empty area is never covered.
TEST(VectorShapesTest, CoversTellsWhenTheGrownShapeFillsAnArea) {
  const TRect Area = Rect(0, 0, 30, 30);
  TRectangleNode R(clBlack, TPenStyle::psSolid, 1, {10, 10}, {20, 20});
  EXPECT_FALSE(R.Covers(Area, 9));  // 1 .. 29
  EXPECT_TRUE(R.Covers(Area, 10));  // 0 .. 30
  // Corner circles of radius 5 centred at (15 - k, 15 - k): for k = 11 the
  // centre (4, 4) lies 5.66 from the area's corner (0, 0), for k = 12 the centre
  // (3, 3) lies 4.24 from it.
  TRoundRectangleNode Round(clBlack, TPenStyle::psSolid, 1, {10, 10}, {20, 20});
  Round.CornerSize = 10;
  EXPECT_FALSE(Round.Covers(Area, 10));
  EXPECT_FALSE(Round.Covers(Area, 11));
  EXPECT_TRUE(Round.Covers(Area, 12));
  TRectangleNode Flat(clBlack, TPenStyle::psSolid, 2, {10, 5}, {10, 15});
  EXPECT_FALSE(Flat.Covers(Area, 1000));
  EXPECT_FALSE(R.Covers(Rect(0, 0, 0, 0), 100));
}

}  // namespace
}  // namespace vev
