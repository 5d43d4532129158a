/*
 * Computes the rectangles that the vector shapes are drawn in, tests whether a drawn shape fills
 * an area, and finds and draws their corner handles. InflatedRect is the single source of
 * geometry: Draw passes its result to the canvas, and Covers normalises it with Sorted before
 * comparing. Coordinates are worked in 64 bits and clamped back, so growing a shape near the
 * limits cannot wrap. TBoundingRectangle builds the four handle positions from the two stored
 * corners and hands them to its own TLineHandler for drawing and hit tests.
 */
#include "services/VectorGraphicsNodeLibrary.h"

#include <algorithm>
#include <cstdint>

namespace vev {

namespace {

// Gives -1, 0 or 1, so InflatedRect grows each side outward whichever corner is the larger.
int Sign(int64_t V) {
  return (V > 0) - (V < 0);
}

// Takes the 64-bit sums of InflatedRect back into int within +-kMaxCoordinate, so they cannot
// wrap.
int ClampCoordinate(int64_t V) {
  return static_cast<int>(std::clamp<int64_t>(V, -kMaxCoordinate, kMaxCoordinate));
}

// InflatedRect keeps the corners' own order, so Left may exceed Right; the coverage tests need
// Left <= Right and Top <= Bottom.
TRect Sorted(const TRect& R) {
  return Rect(std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
              std::max(R.Top, R.Bottom));
}

// True when the point (X, Y) lies inside the rectangle S whose corners are
// quarter ellipses of radii Rx and Ry.
bool InsideRounded(const TRect& S, double Rx, double Ry, double X, double Y) {
  // Edges count as inside.
  if (X < S.Left || X > S.Right || Y < S.Top || Y > S.Bottom) return false;
  // A zero radius on either axis means square corners, and the bounds test above settles it.
  if (Rx <= 0 || Ry <= 0) return true;
  // The nearest point of the inner rectangle shrunk by the radii; std::clamp needs Rx <= Width /
  // 2, which the callers' radii keep. Example: S = (0, 0, 100, 100), Rx = Ry = 25 and point (10,
  // 10) give C = (25, 25), D = (-0.6, -0.6) and 0.72 <= 1, so inside; point (0, 0) gives D = (-1,
  // -1) and 2, so outside.
  const double Cx = std::clamp(X, S.Left + Rx, S.Right - Rx);
  const double Cy = std::clamp(Y, S.Top + Ry, S.Bottom - Ry);
  const double Dx = (X - Cx) / Rx, Dy = (Y - Cy) / Ry;
  return Dx * Dx + Dy * Dy <= 1;
}

}  // namespace

TVectorGraphicsNode::TVectorGraphicsNode(TColor APenColor, TPenStyle APenStyle, int APenWidth,
                                         TPoint AFirstCorner, TPoint ASecondCorner)
    : PenColor(APenColor),
      PenStyle(APenStyle),
      PenWidth(APenWidth),
      FirstCorner(AFirstCorner),
      SecondCorner(ASecondCorner) {}

TRect TVectorGraphicsNode::InflatedRect(int Inflate) const {
  // Example: FirstCorner (10, 20), SecondCorner (0, 20), Inflate 2 and PenWidth 3 give K = 6, Dx =
  // -1 and Dy = 0, so the rectangle (16, 20, -6, 20): it grows on X only.
  const int64_t K = int64_t{Inflate} * PenWidth;
  const int Dx = Sign(int64_t{SecondCorner.X} - FirstCorner.X);
  const int Dy = Sign(int64_t{SecondCorner.Y} - FirstCorner.Y);
  return Rect(ClampCoordinate(FirstCorner.X - K * Dx), ClampCoordinate(FirstCorner.Y - K * Dy),
              ClampCoordinate(SecondCorner.X + K * Dx), ClampCoordinate(SecondCorner.Y + K * Dy));
}

bool TVectorGraphicsNode::Covers(const TRect& Area, int Inflate) const {
  const TRect S = Sorted(InflatedRect(Inflate));
  // Inclusive comparisons; an empty Area is never covered.
  return !Area.IsEmpty() && S.Left <= Area.Left && S.Top <= Area.Top && S.Right >= Area.Right &&
         S.Bottom >= Area.Bottom;
}

// Each rectangle owns its own handle helper.
TBoundingRectangle::TBoundingRectangle(TColor APenColor, TPenStyle APenStyle, int APenWidth,
                                       TPoint AFirstCorner, TPoint ASecondCorner)
    : TVectorGraphicsNode(APenColor, APenStyle, APenWidth, AFirstCorner, ASecondCorner),
      FLineHandler(std::make_unique<TLineHandler>()) {}

void TBoundingRectangle::Offset(const TPoint& Delta) {
  // The sums saturate at the int limits instead of wrapping.
  FirstCorner = TLineHandler::AddPoints(FirstCorner, Delta);
  SecondCorner = TLineHandler::AddPoints(SecondCorner, Delta);
}

TPoint TBoundingRectangle::HandlePoint(int Index) const {
  switch (Index) {
    case 1:
      return FirstCorner;
    case 2:
      return SecondCorner;
    case 3:
      return {FirstCorner.X, SecondCorner.Y};
    // Any index other than 1 to 3 gives the fourth corner.
    default:
      return {SecondCorner.X, FirstCorner.Y};
  }
}

void TBoundingRectangle::DrawHandles(TCanvas& Canvas, TColor HandlePenColor, int HandleSize,
                                     TColor HandleFillColor) const {
  for (int Index = 1; Index <= 4; ++Index)
    FLineHandler->DrawHandle(Canvas, HandlePoint(Index), HandleSize, HandleFillColor,
                             HandlePenColor);
}

int TBoundingRectangle::HandleAt(int X, int Y, int HandleSize) const {
  for (int Index = 1; Index <= 4; ++Index)
    if (FLineHandler->HandleHit(HandlePoint(Index), HandleSize, {X, Y})) return Index;
  return 0;
}

void TRectangleNode::Draw(TCanvas& Canvas, int Inflate) const {
  // Draws with whatever pen and brush the canvas holds.
  Canvas.Rectangle(InflatedRect(Inflate));
}

void TRoundRectangleNode::Draw(TCanvas& Canvas, int Inflate) const {
  Canvas.RoundRect(InflatedRect(Inflate), CornerSize, CornerSize);
}

bool TRoundRectangleNode::Covers(const TRect& Area, int Inflate) const {
  if (Area.IsEmpty()) return false;
  // The canvas limits the corner ellipse to the rectangle's size; the shape is
  // convex, so it covers Area when it holds Area's four corners.
  const TRect S = Sorted(InflatedRect(Inflate));
  // Half the corner ellipse, clamped to the shape's size as the canvas does. Example: CornerSize
  // 50 on a 30-wide shape gives Rx = 15; a negative CornerSize gives 0, that is, square corners.
  const double Rx = std::clamp(CornerSize, 0, S.Width()) / 2.0;
  const double Ry = std::clamp(CornerSize, 0, S.Height()) / 2.0;
  // Testing Area's four corners is enough because the rounded shape is convex.
  for (double X : {Area.Left, Area.Right})
    for (double Y : {Area.Top, Area.Bottom})
      if (!InsideRounded(S, Rx, Ry, X, Y)) return false;
  return true;
}

}  // namespace vev
