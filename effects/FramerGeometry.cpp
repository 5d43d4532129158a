#include "effects/FramerGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vev {

namespace {

__extension__ typedef __int128 TWide;

int Round(double X) {
  return static_cast<int>(std::nearbyint(X));
}

// The centred square of R's shorter side (an odd difference leaves the
// extra pixel on the right or at the bottom).
TRect CentredSquare(TRect R) {
  if (R.Width() > R.Height()) {
    R.Left += (R.Width() - R.Height()) / 2;
    R.Right = R.Left + R.Height();
  } else {
    R.Top += (R.Height() - R.Width()) / 2;
    R.Bottom = R.Top + R.Width();
  }
  return R;
}

// Whether the pixel (X, Y) of R lies in the rounded rectangle: with Ax, Ay
// its centre's distance from R's centre in half pixels, Dx, Dy how far that
// reaches beyond the straight parts, (Dx / Ew)^2 + (Dy / Eh)^2 <= 1.
bool InRoundRect(const TRect& R, int64_t Ew, int64_t Eh, int X, int Y) {
  const int64_t W = R.Width(), H = R.Height();
  const int64_t Ax = std::llabs(2 * int64_t{X} + 1 - (int64_t{R.Left} + R.Right));
  const int64_t Ay = std::llabs(2 * int64_t{Y} + 1 - (int64_t{R.Top} + R.Bottom));
  if (Ax >= W || Ay >= H) return false;
  if (Ew == 0 || Eh == 0) return true;
  const TWide Dx = std::max<int64_t>(0, Ax - (W - Ew)), Dy = std::max<int64_t>(0, Ay - (H - Eh));
  return Dx * Dx * Eh * Eh + Dy * Dy * Ew * Ew <= TWide{Ew} * Ew * Eh * Eh;
}

}  // namespace

int64_t MulDivRound(int64_t A, int64_t B, int64_t C) {
  if (C == 0) return -1;
  const TWide P = TWide{A} * B;
  const bool Negative = (P < 0) != (C < 0);
  const TWide Pa = P < 0 ? -P : P, Ca = C < 0 ? -C : C;
  const auto Q = static_cast<int64_t>((Pa + Ca / 2) / Ca);
  return Negative ? -Q : Q;
}

TFrameGeometry FrameGeometry(const TFramer& Layer, int Width, int Height, bool Additive) {
  TFrameGeometry G;
  const int Short = std::min(Width, Height);
  double Z = Layer.FrameUnit() == fuPixels ? Layer.FrameSize() : Short * Layer.FrameSize() / 100;
  if (!std::isfinite(Z) || Z < 0 || Layer.FrameStyle() == fsCustomMask) Z = 0;
  G.Z = std::min({Z, static_cast<double>(Width / 4), static_cast<double>(Height / 4)});
  const int64_t D = Layer.ShadowUnit() == fuPixels ? Layer.ShadowSize()
                                                   : MulDivRound(Short, Layer.ShadowSize(), 100);
  G.Shadow = static_cast<int>(std::clamp<int64_t>(D, 0, std::min(Width / 2, Height / 2)));
  G.Border = Round(G.Z);
  // The canvas grows by the whole border on each side, so that the picture
  // fits the opening as it is (growing by round(2z) would leave it one
  // pixel short of the opening for some z, and resample the whole picture).
  G.CanvasWidth = Width;
  G.CanvasHeight = Height;
  if (!Layer.TransparantFrame() && Additive) {
    G.CanvasWidth += 2 * G.Border;
    G.CanvasHeight += 2 * G.Border;
  }
  G.Inner = Rect(G.Border, G.Border, G.CanvasWidth - G.Border, G.CanvasHeight - G.Border);
  const TFrameStyle S = Layer.FrameStyle();
  G.Opening =
      S == fsSquare || S == fsRoundedSquare || S == fsCircle ? CentredSquare(G.Inner) : G.Inner;
  return G;
}

void FramedSize(const TFramer& Layer, int64_t& Width, int64_t& Height, bool Additive) {
  // Beyond the image limits no layer is rendered; the sizes only need to stay large.
  const int W = static_cast<int>(std::min<int64_t>(Width, 1 << 30));
  const int H = static_cast<int>(std::min<int64_t>(Height, 1 << 30));
  const TFrameGeometry G = FrameGeometry(Layer, W, H, Additive);
  Width += G.CanvasWidth - W;
  Height += G.CanvasHeight - H;
  if (!Layer.DropShadow() || G.Shadow <= 0 || Layer.ShadowPosition() != spOuter || !Additive)
    return;
  const TWindDirection Dir = Layer.ShadowDirection();
  const int Grow = Dir == wdNE || Dir == wdSE || Dir == wdSW || Dir == wdNW ? 1 : 2;
  Width += int64_t{Grow} * G.Shadow;
  Height += int64_t{Grow} * G.Shadow;
}

TShapeRows TShapeRows::Whole(int Width, int Height) {
  TShapeRows S;
  S.FRows.assign(static_cast<size_t>(std::max(Height, 0)), {0, Width});
  return S;
}

TShapeRows TShapeRows::None(int Height) {
  TShapeRows S;
  S.FRows.assign(static_cast<size_t>(std::max(Height, 0)), {0, 0});
  return S;
}

TShapeRows TShapeRows::RoundRect(const TRect& R, int CornerWidth, int CornerHeight, int Height) {
  TShapeRows S = None(Height);
  if (R.IsEmpty()) return S;
  const int64_t Ew = std::clamp<int64_t>(CornerWidth, 0, R.Width());
  const int64_t Eh = std::clamp<int64_t>(CornerHeight, 0, R.Height());
  for (int Y = std::max(R.Top, 0); Y < std::min(R.Bottom, Height); ++Y) {
    // A first guess from the shape's outline, corrected by the exact test.
    int First = R.Left;
    if (Ew > 0 && Eh > 0) {
      const double Ay = std::fabs(2.0 * Y + 1 - (double{1.0} * R.Top + R.Bottom));
      const double Dy = std::max(0.0, Ay - static_cast<double>(R.Height() - Eh)) / Eh;
      const double Lim = (R.Width() - Ew) + Ew * std::sqrt(std::max(0.0, 1 - Dy * Dy));
      First = static_cast<int>(std::ceil((double{1.0} * R.Left + R.Right - Lim - 1) / 2));
      First = std::clamp(First, R.Left, R.Right);
    }
    while (First > R.Left && InRoundRect(R, Ew, Eh, First - 1, Y)) --First;
    while (First < R.Right && !InRoundRect(R, Ew, Eh, First, Y)) ++First;
    const int Last = R.Left + R.Right - First;
    if (First < Last) S.FRows[static_cast<size_t>(Y)] = {First, Last};
  }
  return S;
}

TShapeRows OpeningShape(TFrameStyle Style, const TFrameGeometry& G) {
  const TRect& R = G.Opening;
  switch (Style) {
    case fsRoundedRectangle:
    case fsRoundedSquare:
      return TShapeRows::RoundRect(R, G.Border, G.Border, G.CanvasHeight);
    case fsCircle:
    case fsEllipse:
      return TShapeRows::RoundRect(R, R.Width(), R.Height(), G.CanvasHeight);
    default:
      return TShapeRows::RoundRect(R, 0, 0, G.CanvasHeight);
  }
}

}  // namespace vev
