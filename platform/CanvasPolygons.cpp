// Polygons and polylines on the canvas: Cairo paths blended through a
// coverage mask that covers only their bounding box (widened by the pen).
#include <algorithm>
#include <limits>

#include "platform/Canvas.h"
#include "platform/CoverageMask.h"

namespace vev {

namespace {

double ClampCoordinate(int V) {
  return std::clamp(V, -kMaxCoordinate, kMaxCoordinate);
}

// The bounding box of the rings, widened by Margin pixels on every side.
TRect BoundsOf(const std::vector<std::vector<TPoint>>& Rings, int Margin) {
  int X0 = std::numeric_limits<int>::max(), Y0 = X0, X1 = -X0, Y1 = -X0;
  for (const auto& Ring : Rings)
    for (const TPoint& P : Ring) {
      X0 = std::min(X0, P.X), Y0 = std::min(Y0, P.Y);
      X1 = std::max(X1, P.X), Y1 = std::max(Y1, P.Y);
    }
  const auto C = [](int V) { return static_cast<int>(ClampCoordinate(V)); };
  return Rect(C(X0) - Margin, C(Y0) - Margin, C(X1) + Margin + 1, C(Y1) + Margin + 1);
}

// Adds each ring of at least two points, shifted by Offset, closed or open.
void AddRings(cairo_t* Cr, const std::vector<std::vector<TPoint>>& Rings, double Offset,
              bool Closed) {
  for (const auto& Ring : Rings) {
    if (Ring.size() < 2) continue;
    cairo_new_sub_path(Cr);
    for (const TPoint& P : Ring)
      cairo_line_to(Cr, ClampCoordinate(P.X) + Offset, ClampCoordinate(P.Y) + Offset);
    if (Closed) cairo_close_path(Cr);
  }
}

}  // namespace

void TCanvas::PolyPolygon(const std::vector<std::vector<TPoint>>& Rings, bool Winding) {
  const int W = PenWidthOf(Pen);
  TCoverageMask Mask(*this, BoundsOf(Rings, W + 2), Antialias);
  if (Mask.Empty()) return;
  cairo_t* Cr = Mask.Cr();
  if (Brush.Style != TBrushStyle::bsClear) {
    cairo_set_fill_rule(Cr, Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    AddRings(Cr, Rings, 0, true);
    cairo_fill(Cr);
    Mask.Paint(*this, Brush.Color);
    Mask.Clear();
  }
  if (Pen.Style == TPenStyle::psClear) return;
  AddRings(Cr, Rings, 0.5, true);
  ApplyPen(Cr, Pen);
  cairo_stroke(Cr);
  Mask.Paint(*this, Pen.Color);
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Pen.Style == TPenStyle::psClear || Points.size() < 2) return;
  const std::vector<std::vector<TPoint>> Rings{Points};
  TCoverageMask Mask(*this, BoundsOf(Rings, PenWidthOf(Pen) + 2), Antialias);
  if (Mask.Empty()) return;
  cairo_t* Cr = Mask.Cr();
  AddRings(Cr, Rings, 0.5, false);
  ApplyPen(Cr, Pen);
  // A line's last pixel is drawn too (its end cap reaches half a pixel on).
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_SQUARE);
  cairo_stroke(Cr);
  Mask.Paint(*this, Pen.Color);
}

}  // namespace vev
