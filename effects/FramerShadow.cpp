// The drop shadow of a frame layer and the colours it is drawn in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "effects/Feathering.h"
#include "effects/Framer.h"
#include "effects/FramerGeometry.h"
#include "services/VectorGraphicsListLibrary.h"

namespace vev {

namespace {

std::array<uint8_t, 3> BgrOf(TColor C) {
  return {GetBValue(C), GetGValue(C), GetRValue(C)};
}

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

// The weights with which TFeathering::MakeFeatherMask fades a shape drawn
// with a 1-pixel pen over D steps: 255 inside it, MulDiv(255, D - k, D) for
// a pixel first covered by the shape grown by k pixels, 0 from k = D on.
// Along straight edges k is the pixel's distance from the shape. A grown
// rounded rectangle keeps its corners' size, so near a corner the shape
// grown by k is the shape itself moved outward by k on both axes: drawn
// once, the corner answers for every k. The result is the whole mask's
// bytes for the price of one row pass.
class TShadowWeights {
 public:
  TShadowWeights(const TRect& Shape, int Corner, int D) : FShape(Shape), FD(D) {
    for (int K = 0; K <= D; ++K) FTable.push_back(static_cast<uint8_t>(MulDivRound(255, D - K, D)));
    if (Corner <= 0) return;
    FBox = Corner / 2 + 2;
    if (2 * FBox > Shape.Width() || 2 * FBox > Shape.Height())
      FWhole = DrawMask(Rect(Shape.Left - D, Shape.Top - D, Shape.Right + D, Shape.Bottom + D),
                        Corner, D);
    else
      for (const auto& [Sx, Sy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
        AddCorner(Sx, Sy, Corner);
  }

  // The weights of row Y for columns 0 .. Width - 1.
  void Row(int Y, int Width, uint8_t* Out) const {
    const int Dy = std::max({FShape.Top - Y, Y - (FShape.Bottom - 1), 0});
    for (int X = 0; X < Width; ++X) {
      const int Dx = std::max({FShape.Left - X, X - (FShape.Right - 1), 0});
      Out[X] = FTable[static_cast<size_t>(std::min({std::max(Dx, Dy), FD}))];
    }
    if (FWhole.Mask) {
      const TRect& A = FWhole.Area;
      if (Y < A.Top || Y >= A.Bottom) return;
      const uint8_t* M = FWhole.Mask->ScanLine(Y - A.Top);
      for (int X = std::max(A.Left, 0); X < std::min(A.Right, Width); ++X)
        Out[X] = M[3 * (X - A.Left) + 2];
      return;
    }
    for (const TCorner& C : FCorners) CornerRow(C, Y, Width, Out);
  }

 private:
  struct TTile {
    TRect Area;
    std::unique_ptr<TBitmap> Mask;
  };
  // One corner: the pixels of the shape (white) in the box at the corner,
  // and the signs of the outward direction.
  struct TCorner {
    TTile Tile;
    int Sx, Sy;
  };

  // The mask MakeFeatherMask gives over Area (in this shape's coordinates).
  TTile DrawMask(const TRect& Area, int Corner, int Steps) const {
    TRoundRectangleNode Node(clWhite, TPenStyle::psSolid, 1,
                             TPoint{FShape.Left - Area.Left, FShape.Top - Area.Top},
                             TPoint{FShape.Right - Area.Left, FShape.Bottom - Area.Top});
    Node.CornerSize = Corner;
    TVectorGraphicsList Shapes;
    Shapes.Add(&Node);
    TBitmap Size(Area.Width(), Area.Height());
    TTile Tile{Area, nullptr};
    TFeathering::MakeFeatherMask(Shapes, Size, Steps, Tile.Mask);
    return Tile;
  }

  void AddCorner(int Sx, int Sy, int Corner) {
    const int X = Sx < 0 ? FShape.Left : FShape.Right - FBox;
    const int Y = Sy < 0 ? FShape.Top : FShape.Bottom - FBox;
    FCorners.push_back({DrawMask(Rect(X, Y, X + FBox, Y + FBox), Corner, 1), Sx, Sy});
  }

  // Whether (X, Y) lies in the shape itself.
  bool InShape(const TCorner& C, int X, int Y) const {
    if (X < FShape.Left || X >= FShape.Right || Y < FShape.Top || Y >= FShape.Bottom) return false;
    const TRect& A = C.Tile.Area;
    if (X < A.Left || X >= A.Right || Y < A.Top || Y >= A.Bottom) return true;
    return C.Tile.Mask->ScanLine(Y - A.Top)[3 * (X - A.Left) + 2] != 0;
  }

  // Pixels beyond the corner's box: the first k whose grown shape covers
  // (X, Y) is the first k for which (X, Y) moved inward by k lies in the shape.
  void CornerRow(const TCorner& C, int Y, int Width, uint8_t* Out) const {
    const int Top = C.Sy < 0 ? FShape.Top - FD : FShape.Bottom - FBox;
    const int Bottom = C.Sy < 0 ? FShape.Top + FBox : FShape.Bottom + FD;
    if (Y < Top || Y >= Bottom) return;
    const int Left = std::max(C.Sx < 0 ? FShape.Left - FD : FShape.Right - FBox, 0);
    const int Right = std::min(C.Sx < 0 ? FShape.Left + FBox : FShape.Right + FD, Width);
    for (int X = Left; X < Right; ++X) {
      const int Dx = std::max({FShape.Left - X, X - (FShape.Right - 1), 0});
      const int Dy = std::max({FShape.Top - Y, Y - (FShape.Bottom - 1), 0});
      int K = std::max(Dx, Dy);
      while (K < FD && !InShape(C, X - C.Sx * K, Y - C.Sy * K)) ++K;
      Out[X] = FTable[static_cast<size_t>(K)];
    }
  }

  TRect FShape;
  int FD;
  int FBox = 0;
  std::vector<uint8_t> FTable;
  TTile FWhole;
  std::vector<TCorner> FCorners;
};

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
  // The picture is read while the result is built apart from it, so Output
  // may be Image; only another depth needs a copy.
  TBitmap Converted;
  if (Image.PixelFormat() != TPixelFormat::pf24bit) {
    Converted.Assign(&Image);
    Converted.SetPixelFormat(TPixelFormat::pf24bit);
  }
  const TBitmap& Picture = Converted.Empty() ? Image : Converted;
  const int W = Picture.Width(), H = Picture.Height();
  const TColor P = Inner ? ShadowBackColor : ShadowColor;
  const TColor Q = Inner ? ShadowColor : ShadowBackColor;
  const int Grow = !Inner && Additive ? (Diagonal(Direction) ? D : 2 * D) : 0;
  TBitmap Result(W + Grow, H + Grow, TPixelFormat::pf24bit);
  const int Width = Result.Width();
  const TRect S = ShadowRect(Inner, Direction, D, W, H, Width, Result.Height());
  const int Corner =
      Diagonal(Direction) ? std::min(D, static_cast<int>(std::nearbyint((W + H) / 2.0 * 0.05))) : 0;
  const TShadowWeights Weights(S, Corner, D);
  // Inner: the picture fades into Q outside the shape. Outer: the shadow
  // colour P fades into Q, and the picture lies over it at its offset.
  const TPoint At = Inner ? TPoint{0, 0} : PictureOffset(Direction, D);
  std::vector<uint8_t> Top(static_cast<size_t>(Width) * 3), Back(Top.size()),
      Weight(static_cast<size_t>(Width));
  for (int X = 0; X < Width; ++X) {
    std::memcpy(&Top[3 * static_cast<size_t>(X)], BgrOf(P).data(), 3);
    std::memcpy(&Back[3 * static_cast<size_t>(X)], BgrOf(Q).data(), 3);
  }
  for (int Y = 0; Y < Result.Height(); ++Y) {
    uint8_t* Row = Result.ScanLine(Y);
    Weights.Row(Y, Width, Weight.data());
    const bool PictureRow = Y >= At.Y && Y < At.Y + H;
    if (Inner) {
      TFeathering::FeatherRowGrey(Picture.ScanLine(Y), Back.data(), Weight.data(), Row, Width);
      continue;
    }
    TFeathering::FeatherRowGrey(Top.data(), Back.data(), Weight.data(), Row, Width);
    if (PictureRow) {
      const int First = std::max(0, At.X), Last = std::min(Width, At.X + W);
      if (First < Last)
        std::memcpy(Row + 3 * First, Picture.ScanLine(Y - At.Y) + 3 * (First - At.X),
                    static_cast<size_t>(Last - First) * 3);
    }
  }
  Output = std::move(Result);
}

}  // namespace vev
