// Point arithmetic and the square corner handles of editable vector shapes.
#pragma once

#include "platform/Canvas.h"

namespace vev {

class TLineHandler {
 public:
  // (A.X + B.X, A.Y + B.Y), each sum held within the range of int.
  static TPoint AddPoints(const TPoint& A, const TPoint& B);
  // A handle: the square from (Point.X - Size, Point.Y - Size) to (Point.X +
  // Size, Point.Y + Size), outlined by a solid 1-pixel pen of PenColor and
  // filled with FillColor.
  void DrawHandle(TCanvas& Canvas, const TPoint& Point, int Size, TColor FillColor,
                  TColor PenColor) const;
  // True when P lies in that square, its left and top edges included and its
  // right and bottom edges excluded.
  bool HandleHit(const TPoint& Point, int Size, const TPoint& P) const;
};

}  // namespace vev
