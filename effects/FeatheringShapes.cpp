// The shape operations of TFeathering: a background with the shapes' outlines,
// a stepped grey mask of the shapes, and the soft-edged shape made of both.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "effects/Feathering.h"
#include "raster/Histogram.h"
#include "services/VectorGraphicsListLibrary.h"

namespace vev {

namespace {

// Source's pixel format, or 24 bits for an indexed one: a new indexed bitmap
// has no palette that could hold the colour or the greys drawn on it.
TPixelFormat DrawingFormat(TPixelFormat Format) {
  const bool Indexed = Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit ||
                       Format == TPixelFormat::pf8bit;
  return Indexed ? TPixelFormat::pf24bit : Format;
}

// The inflation from which on Node's drawing over Area no longer changes:
// from there it covers Area whole, or its corners have reached the canvas's
// coordinate limits, or it does not grow at all (pen width 0, or both corners
// on one line, which draws nothing).
int64_t SettlingInflation(const TVectorGraphicsNode& Node, const TRect& Area) {
  const int64_t Pen = std::abs(int64_t{Node.PenWidth});
  if (Pen == 0 || Node.FirstCorner.X == Node.SecondCorner.X ||
      Node.FirstCorner.Y == Node.SecondCorner.Y)
    return 0;
  const int64_t Reach =
      std::max({std::abs(int64_t{Node.FirstCorner.X}), std::abs(int64_t{Node.FirstCorner.Y}),
                std::abs(int64_t{Node.SecondCorner.X}), std::abs(int64_t{Node.SecondCorner.Y})});
  const int64_t Int = std::numeric_limits<int>::max();
  const int64_t Limit = std::min(Int, (kMaxCoordinate + Reach + Pen - 1) / Pen);
  // A negative pen width first shrinks the shape through itself; it grows
  // (turned over) once the inflation exceeds the shape's size.
  int64_t Low = 0;
  if (Node.PenWidth < 0) {
    const int64_t Size = std::abs(int64_t{Node.SecondCorner.X} - Node.FirstCorner.X) +
                         std::abs(int64_t{Node.SecondCorner.Y} - Node.FirstCorner.Y);
    Low = std::min(Limit, Size / Pen + 1);
  }
  if (!Node.Covers(Area, static_cast<int>(Limit))) return Limit;
  // The grown shape holds the smaller ones: the first inflation that covers.
  int64_t High = Limit;
  while (Low < High) {
    const int64_t Mid = Low + (High - Low) / 2;
    if (Node.Covers(Area, static_cast<int>(Mid)))
      High = Mid;
    else
      Low = Mid + 1;
  }
  return High;
}

// The first step of MakeFeatherMask whose painting a later step does not wholly
// paint over: every earlier step draws each shape either where the next step
// draws it again or over all of Area, which the next step paints again too.
int FirstVisibleStep(const TVectorGraphicsList& Shapes, const TRect& Area, int Steps) {
  int64_t Settle = 0;
  for (size_t I = 0; I < Shapes.Count(); ++I)
    if (const TVectorGraphicsNode* Node = Shapes.Items(I))
      Settle = std::max(Settle, SettlingInflation(*Node, Area));
  return static_cast<int>(std::max<int64_t>(1, Steps - Settle));
}

}  // namespace

void TFeathering::MakeBackground(const TVectorGraphicsList& Shapes, const TBitmap& Source,
                                 TColor Color, std::unique_ptr<TBitmap>& Dest) {
  Dest.reset();
  Dest = std::make_unique<TBitmap>(Source.Width(), Source.Height(),
                                   DrawingFormat(Source.PixelFormat()));
  TCanvas& Canvas = Dest->Canvas();
  Canvas.Antialias = false;
  Canvas.Brush.Color = Color;
  Canvas.FillRect(Rect(0, 0, Source.Width(), Source.Height()));
  Shapes.DrawOutlines(Canvas);
}

void TFeathering::MakeFeatherMask(const TVectorGraphicsList& Shapes, const TBitmap& Source,
                                  int Steps, std::unique_ptr<TBitmap>& Dest) {
  Dest.reset();
  Dest = std::make_unique<TBitmap>(Source.Width(), Source.Height(),
                                   DrawingFormat(Source.PixelFormat()));
  TCanvas& Canvas = Dest->Canvas();
  const TRect Area = Rect(0, 0, Source.Width(), Source.Height());
  Canvas.Antialias = false;
  Canvas.Brush.Color = clBlack;
  Canvas.FillRect(Area);
  Canvas.Pen = TPen{};
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  // Counted in 64 bits: the step after Steps = INT_MAX must end the loop.
  for (int64_t I = FirstVisibleStep(Shapes, Area, Steps); I <= Steps; ++I) {
    const auto G = static_cast<uint8_t>(MulDiv(255, static_cast<int>(I), Steps));
    Canvas.Pen.Color = Canvas.Brush.Color = RGB(G, G, G);
    Shapes.DrawInflated(Canvas, static_cast<int>(Steps - I));
  }
}

void TFeathering::FeatherShape(const TVectorGraphicsList& Shapes, const TBitmap& Picture, int Steps,
                               TColor Color, TBitmap* Dest) {
  if (!Dest) return;
  TBitmap Top;
  Top.Assign(&Picture);
  std::unique_ptr<TBitmap> Background, Mask;
  MakeBackground(Shapes, Top, Color, Background);
  MakeFeatherMask(Shapes, Top, Steps, Mask);
  FeatherBlend(Top, *Background, *Dest, *Mask);
}

}  // namespace vev
