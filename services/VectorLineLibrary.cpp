/*
 * Adds points with each coordinate held within int, and draws and hit-tests the square handles
 * that editable shapes show at their corners; the 64-bit intermediate sums keep handles near the
 * coordinate limits from wrapping.
 */
#include "services/VectorLineLibrary.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vev {

namespace {

int Saturated(int64_t V) {
  return static_cast<int>(
      std::clamp<int64_t>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

TPoint TLineHandler::AddPoints(const TPoint& A, const TPoint& B) {
  return {Saturated(int64_t{A.X} + B.X), Saturated(int64_t{A.Y} + B.Y)};
}

void TLineHandler::DrawHandle(TCanvas& Canvas, const TPoint& Point, int Size, TColor FillColor,
                              TColor PenColor) const {
  // The pen and brush stay set after the call, so anything drawn next on the canvas uses them
  // unless it sets its own.
  Canvas.Pen.Color = PenColor;
  Canvas.Pen.Style = TPenStyle::psSolid;
  Canvas.Pen.Width = 1;
  Canvas.Brush.Color = FillColor;
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  Canvas.Rectangle(Rect(Saturated(int64_t{Point.X} - Size), Saturated(int64_t{Point.Y} - Size),
                        Saturated(int64_t{Point.X} + Size), Saturated(int64_t{Point.Y} + Size)));
}

bool TLineHandler::HandleHit(const TPoint& Point, int Size, const TPoint& P) const {
  // Example: Point.X = 10 and Size 3 hit X from 7 to 12.
  return int64_t{Point.X} - Size <= P.X && P.X < int64_t{Point.X} + Size &&
         int64_t{Point.Y} - Size <= P.Y && P.Y < int64_t{Point.Y} + Size;
}

}  // namespace vev
