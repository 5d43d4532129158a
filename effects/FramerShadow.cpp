// The drop shadow of a frame layer and the colours it is drawn in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "effects/Feathering.h"
#include "effects/Framer.h"
#include "effects/FramerGeometry.h"
#include "services/VectorGraphicsListLibrary.h"

namespace vev {

namespace {

bool Diagonal(TWindDirection D) {
  return D == wdNE || D == wdSE || D == wdSW || D == wdNW;
}

// The shadow's shape on a Width x Height output for a W x H picture.
TRect ShadowRect(bool Inner, TWindDirection Dir, int D, int W, int H, int Width, int Height) {
  if (!Inner) return Diagonal(Dir) ? Rect(D, D, W, H) : Rect(D, D, Width - D, Height - D);
  switch (Dir) {
    case wdNE:
      return Rect(D, 0, Width - D, Height - D);
    case wdSE:
      return Rect(D, D, Width, Height);
    case wdSW:
      return Rect(0, D, Width - D, Height);
    case wdNW:
      return Rect(0, 0, Width - D, Height - D);
    case wdN:
      return Rect(0, 0, Width, Height - D);
    case wdE:
      return Rect(D, 0, Width, Height);
    case wdS:
      return Rect(0, D, Width, Height);
    case wdW:
      return Rect(0, 0, Width - D, Height);
    default:
      return Rect(D, D, Width - D, Height - D);
  }
}

// Where an outer shadow's picture goes.
TPoint PictureOffset(TWindDirection Dir, int D) {
  switch (Dir) {
    case wdCenter:
      return {D, D};
    case wdN:
      return {D, 2 * D};
    case wdE:
      return {0, D};
    case wdS:
      return {D, 0};
    case wdW:
      return {2 * D, D};
    case wdNE:
      return {0, D};
    case wdSW:
      return {D, 0};
    case wdNW:
      return {D, D};
    default:
      return {0, 0};
  }
}

void DrawAt(TBitmap& Canvas, const TBitmap& Picture, int Left, int Top) {
  for (int Y = std::max(0, Top); Y < std::min(Canvas.Height(), Top + Picture.Height()); ++Y) {
    const int First = std::max(0, Left), Last = std::min(Canvas.Width(), Left + Picture.Width());
    if (First < Last)
      std::memcpy(Canvas.ScanLine(Y) + 3 * First, Picture.ScanLine(Y - Top) + 3 * (First - Left),
                  static_cast<size_t>(Last - First) * 3);
  }
}

}  // namespace

TColor AutomaticShadowBackColor(TColor C) {
  const int R = GetRValue(C), G = GetGValue(C), B = GetBValue(C);
  const int Max = std::max({R, G, B});
  const int Value = static_cast<int>(MulDivRound(Max, 100, 255));
  const int NewValue = Value > 70 ? Value - 30 : Value + 30;
  const int NewMax = static_cast<int>(MulDivRound(NewValue, 255, 100));
  if (Max == 0) return RGB(NewMax, NewMax, NewMax);
  // Hue and saturation stay: every channel keeps its share of the largest.
  auto Scale = [&](int V) { return static_cast<uint8_t>(MulDivRound(V, NewMax, Max)); };
  return RGB(Scale(R), Scale(G), Scale(B));
}

void FeatherFrame(const TBitmap& Image, TBitmap& Output, bool Additive, TShadowPosition Position,
                  TWindDirection Direction, TColor ShadowColor, TColor ShadowBackColor, int D) {
  if (D <= 0 || Image.Empty()) return;
  const bool Inner = Position == spInner;
  TBitmap Picture;
  Picture.Assign(&Image);
  Picture.SetPixelFormat(TPixelFormat::pf24bit);
  const int W = Picture.Width(), H = Picture.Height();
  const TColor P = Inner ? ShadowBackColor : ShadowColor;
  const TColor Q = Inner ? ShadowColor : ShadowBackColor;
  const int Grow = !Inner && Additive ? (Diagonal(Direction) ? D : 2 * D) : 0;
  TBitmap Result(W + Grow, H + Grow, TPixelFormat::pf24bit);
  Result.Canvas().Brush.Color = P;
  Result.Canvas().FillRect(Rect(0, 0, Result.Width(), Result.Height()));

  const TRect S = ShadowRect(Inner, Direction, D, W, H, Result.Width(), Result.Height());
  std::unique_ptr<TVectorGraphicsNode> Node;
  if (Diagonal(Direction)) {
    auto Round = std::make_unique<TRoundRectangleNode>(
        0xFFFFFF - P, TPenStyle::psSolid, 1, TPoint{S.Left, S.Top}, TPoint{S.Right, S.Bottom});
    Round->CornerSize = std::min(D, static_cast<int>(std::nearbyint((W + H) / 2.0 * 0.05)));
    Node = std::move(Round);
  } else {
    Node = std::make_unique<TRectangleNode>(0xFFFFFF - P, TPenStyle::psSolid, 1,
                                            TPoint{S.Left, S.Top}, TPoint{S.Right, S.Bottom});
  }
  TVectorGraphicsList Shapes;
  Shapes.Add(Node.get());
  if (Inner) {
    DrawAt(Result, Picture, 0, 0);
    TFeathering::FeatherShape(Shapes, Result, D, Q, &Result);
  } else {
    TFeathering::FeatherShape(Shapes, Result, D, Q, &Result);
    const TPoint At = PictureOffset(Direction, D);
    DrawAt(Result, Picture, At.X, At.Y);
  }
  Output = std::move(Result);
}

}  // namespace vev
