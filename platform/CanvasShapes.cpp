// Rectangles, rounded rectangles and ellipses on the canvas. Solid and clear
// pens on rectangles are whole-pixel bands; every other outline and fill is a
// Cairo path blended through a coverage mask.
#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/CoverageMask.h"

namespace vev {

namespace {

int ClampCoordinate(int64_t V) {
  return static_cast<int>(std::clamp<int64_t>(V, -kMaxCoordinate, kMaxCoordinate));
}

// R with its corners in order and within +-kMaxCoordinate.
TRect SortedShapeRect(const TRect& R) {
  const int X0 = ClampCoordinate(R.Left), X1 = ClampCoordinate(R.Right);
  const int Y0 = ClampCoordinate(R.Top), Y1 = ClampCoordinate(R.Bottom);
  return Rect(std::min(X0, X1), std::min(Y0, Y1), std::max(X0, X1), std::max(Y0, Y1));
}

// Adds a rectangle from (X0, Y0) to (X1, Y1) whose corners are quarter
// ellipses with radii Rx and Ry (a plain rectangle when either is 0).
void AddRoundedPath(cairo_t* Cr, double X0, double Y0, double X1, double Y1, double Rx, double Ry) {
  if (Rx <= 0 || Ry <= 0) {
    cairo_rectangle(Cr, X0, Y0, X1 - X0, Y1 - Y0);
    return;
  }
  auto Corner = [Cr, Rx, Ry](double Cx, double Cy, double From, double To) {
    cairo_save(Cr);
    cairo_translate(Cr, Cx, Cy);
    cairo_scale(Cr, Rx, Ry);
    cairo_arc(Cr, 0, 0, 1, From, To);
    cairo_restore(Cr);
  };
  cairo_new_sub_path(Cr);
  Corner(X1 - Rx, Y0 + Ry, -M_PI / 2, 0);
  Corner(X1 - Rx, Y1 - Ry, 0, M_PI / 2);
  Corner(X0 + Rx, Y1 - Ry, M_PI / 2, M_PI);
  Corner(X0 + Rx, Y0 + Ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(Cr);
}

// How far inside R the centre of a pen of width W runs: the pen reaches
// (W - 1) div 2 pixels outside R and the rest inside.
double PenInset(int W) {
  return W / 2.0 - (W - 1) / 2;
}

}  // namespace

void TCanvas::FillRect(const TRect& R) {
  Fill(R, Brush.Color);
}

void TCanvas::PenFrame(const TRect& S) {
  const int W = PenWidthOf(Pen), Out = (W - 1) / 2;
  const TRect O = Rect(S.Left - Out, S.Top - Out, S.Right + Out, S.Bottom + Out);
  const TRect I = Rect(O.Left + W, O.Top + W, O.Right - W, O.Bottom - W);
  if (I.IsEmpty()) {
    Fill(O, Pen.Color);
    return;
  }
  Fill(Rect(O.Left, O.Top, O.Right, I.Top), Pen.Color);
  Fill(Rect(O.Left, I.Bottom, O.Right, O.Bottom), Pen.Color);
  Fill(Rect(O.Left, I.Top, I.Left, I.Bottom), Pen.Color);
  Fill(Rect(I.Right, I.Top, O.Right, I.Bottom), Pen.Color);
}

void TCanvas::Rectangle(const TRect& R) {
  const TRect S = SortedShapeRect(R);
  if (S.IsEmpty()) return;
  if (Brush.Style != TBrushStyle::bsClear) Fill(S, Brush.Color);
  if (Pen.Style == TPenStyle::psSolid) PenFrame(S);
  if (Pen.Style == TPenStyle::psSolid || Pen.Style == TPenStyle::psClear) return;
  RoundedShape(S, 0, 0, false);
}

void TCanvas::RoundRect(const TRect& R, int EllipseWidth, int EllipseHeight) {
  const TRect S = SortedShapeRect(R);
  if (S.IsEmpty()) return;
  RoundedShape(S, std::clamp(EllipseWidth, 0, S.Width()) / 2.0,
               std::clamp(EllipseHeight, 0, S.Height()) / 2.0, Brush.Style != TBrushStyle::bsClear);
}

void TCanvas::Ellipse(const TRect& R) {
  const TRect S = SortedShapeRect(R);
  if (S.IsEmpty()) return;
  RoundedShape(S, S.Width() / 2.0, S.Height() / 2.0, Brush.Style != TBrushStyle::bsClear);
}

void TCanvas::RoundedShape(const TRect& S, double Rx, double Ry, bool Filled) {
  const int W = PenWidthOf(Pen);
  TCoverageMask Mask(*this, Rect(S.Left - W - 2, S.Top - W - 2, S.Right + W + 2, S.Bottom + W + 2),
                     Antialias);
  if (Mask.Empty()) return;
  cairo_t* Cr = Mask.Cr();
  if (Filled) {
    AddRoundedPath(Cr, S.Left, S.Top, S.Right, S.Bottom, Rx, Ry);
    cairo_fill(Cr);
    Mask.Paint(*this, Brush.Color);
  }
  if (Pen.Style == TPenStyle::psClear) return;
  if (Filled) Mask.Clear();
  const double O = PenInset(W);
  AddRoundedPath(Cr, S.Left + O, S.Top + O, S.Right - O, S.Bottom - O, std::max(Rx - O, 0.0),
                 std::max(Ry - O, 0.0));
  ApplyPen(Cr, Pen);
  cairo_stroke(Cr);
  Mask.Paint(*this, Pen.Color);
}

}  // namespace vev
