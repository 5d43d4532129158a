#include "effects/CaptionPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/Blender.h"
#include "effects/EffectProcessor.h"
#include "model/ImageItem.h"
#include "model/ResizeSettings.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"
#include "raster/DibGraphic.h"
#include "raster/GeometryTransforms.h"

namespace vev {

namespace {

bool IsBlank(const std::string& Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char C) { return static_cast<unsigned char>(C) <= ' '; });
}

// The caption's rotation; a rotation that is no number turns nothing.
double RotationOf(const TImageCaption& Caption) {
  return std::isfinite(Caption.Rotation()) ? Caption.Rotation() : 0;
}

bool FreeRotation(double Degrees) {
  return TRotateTransform::QuarterTurn(Degrees) < 0;
}

// The size the rotation gives a Width x Height image, at most two pixels
// larger a side for free angles.
TSize RotatedSize(int64_t Width, int64_t Height, double Degrees) {
  const int Quarter = TRotateTransform::QuarterTurn(Degrees);
  if (Quarter == 0 || Quarter == 180) return {static_cast<int>(Width), static_cast<int>(Height)};
  if (Quarter > 0) return {static_cast<int>(Height), static_cast<int>(Width)};
  const double A = Degrees * std::numbers::pi / 180;
  const double C = std::fabs(std::cos(A)), S = std::fabs(std::sin(A));
  const double W = std::ceil(Width * C + Height * S) + 2, H = std::ceil(Width * S + Height * C) + 2;
  return {static_cast<int>(std::min(W, 1e9)), static_cast<int>(std::min(H, 1e9))};
}

bool WorkFits(const TSize& S) {
  return S.cx >= 1 && S.cy >= 1 && S.cx <= kMaxImageSide && S.cy <= kMaxImageSide &&
         int64_t{S.cx} * S.cy <= kMaxCaptionWorkPixels;
}

// Work through a scratch image item and an inner effect engine: resized
// proportionally with the resize settings' defaults (no interpolation).
void ResizeWork(TBitmap& Work, int Width, int Height) {
  TImageItem Scratch;
  Scratch.Graphic()->Assign(&Work);
  TResizeSettings Settings;
  Settings.SetWidth(Width);
  Settings.SetHeight(Height);
  TEffectProcessor Inner;
  Inner.Resize(Scratch, Settings);
  Work.Assign(Scratch.Graphic());
}

// Work rotated clockwise by Degrees; uncovered corners take Fill (a colour value).
void RotateWork(TBitmap& Work, double Degrees, TColorValue Fill = 0xFF00FF) {
  TDibGraphic Source, Rotated;
  Source.Assign(&Work);
  TRotateTransform Rotate;
  Rotate.SetDegrees(Degrees);
  Rotate.SetFillColor(Fill);
  Rotate.ApplyOnDest(Source, Rotated);
  Work.Assign(&Rotated);
}

// The picture's pixels under Box (black where the box leaves the picture, and
// everywhere for Black), at Factor times the box's size.
void GrabBackground(TCanvas& Target, const TRect& Box, bool Black, int Factor, TBitmap& Work) {
  Work.SetSize(0, 0);
  Work.SetPixelFormat(TPixelFormat::pf24bit);
  Work.SetSize(Box.Width(), Box.Height());
  if (!Black) Work.Canvas().CopyRect(Rect(0, 0, Box.Width(), Box.Height()), Target, Box);
  if (Factor > 1) ResizeWork(Work, Box.Width() * Factor, Box.Height() * Factor);
}

// Turned back, the background of a freely turned box must cover the
// caption's corners, which rounding can leave a pixel outside: it is taken
// this much wider on every side.
constexpr int kFreeTurnBorder = 2;

TRect Inflated(const TRect& R, int By) {
  return Rect(R.Left - By, R.Top - By, R.Right + By, R.Bottom + By);
}

// The Width x Height rectangle in the middle of Work.
TRect CentredArea(const TBitmap& Work, int Width, int Height) {
  const int Left = (Work.Width() - Width) / 2, Top = (Work.Height() - Height) / 2;
  return Rect(Left, Top, Left + Width, Top + Height);
}

// Watermarks lie on black: their pixels outside the mask fade to black.
void MaskWork(TBitmap& Work, const TBitmap& Mask, bool Watermarked) {
  if (!Watermarked) return;
  for (int Y = 0; Y < Work.Height(); ++Y) {
    uint8_t* P = Work.ScanLine(Y);
    const uint8_t* A = Mask.ScanLine(Y);
    for (int I = 0; I < Work.Width() * 3; ++I)
      P[I] = static_cast<uint8_t>((P[I] * A[I] + 127) / 255);
  }
}

// Base's pixels mixed with Work's at (X, Y), each by its mask's grey.
void Mix(TBitmap& Base, const TBitmap& Work, const TBitmap& Mask, int X, int Y) {
  for (int Row = std::max(0, -Y); Row < Work.Height() && Row + Y < Base.Height(); ++Row) {
    uint8_t* P = Base.ScanLine(Row + Y);
    const uint8_t* S = Work.ScanLine(Row);
    const uint8_t* A = Mask.ScanLine(Row);
    for (int Col = std::max(0, -X); Col < Work.Width() && Col + X < Base.Width(); ++Col)
      for (int C = 0; C < 3; ++C) {
        uint8_t& D = P[(Col + X) * 3 + C];
        const int Alpha = A[Col * 3 + C];
        D = static_cast<uint8_t>((D * (255 - Alpha) + S[Col * 3 + C] * Alpha + 127) / 255);
      }
  }
}

}  // namespace

int TCaptionPainter::SupersamplingFor(int Width, int Height) const {
  const double Degrees = RotationOf(FCaption);
  const int Border = FreeRotation(Degrees) ? 2 * kFreeTurnBorder : 0;
  if (Width < 1 || Height < 1 || Width > kMaxImageSide || Height > kMaxImageSide) return 0;
  for (int F = 3; F >= 1; --F) {
    const TSize Work{(Width + Border) * F, (Height + Border) * F};  // at most 3 * 65539
    bool Fits = WorkFits(Work);
    if (Fits && Degrees != 0) {
      const TSize First = RotatedSize(Work.cx, Work.cy, Degrees);
      const TSize Back = RotatedSize(First.cx, First.cy, -Degrees);
      const TSize Again = RotatedSize(Back.cx, Back.cy, Degrees);
      Fits = WorkFits(First) && WorkFits(Back) && WorkFits(Again);
    }
    if (Fits) return F;
  }
  return 0;
}

void TCaptionPainter::Draw(TGraphic& Graphic) const {
  if (Graphic.Empty()) return;
  if (auto* Raster = dynamic_cast<TDibGraphic*>(&Graphic)) {
    Paint(Raster->Canvas());
  } else if (auto* Bitmap = dynamic_cast<TBitmap*>(&Graphic)) {
    Paint(Bitmap->Canvas());
  } else {
    TBitmap Copy;
    Copy.Assign(&Graphic);
    Copy.SetPixelFormat(TPixelFormat::pf24bit);
    Paint(Copy.Canvas());
    Graphic.Assign(&Copy);
  }
}

void TCaptionPainter::Paint(TCanvas& Target) const {
  std::vector<std::string> Lines = FCaption.CaptionText()->Lines();
  if (IsBlank(FCaption.CaptionText()->Text())) return;
  const TCaptionLayout Layout(FCaption, Target.Width(), Target.Height());
  Target.Font = FCaption.CaptionsFont()->Font();
  Target.Font.Size = Layout.FontSize(Target.Font.Size);
  const TTextMeasure Measure = [&Target](const std::string& Text) {
    return Target.TextWidth(Text);
  };
  if (FCaption.WordWrap()) Layout.WrapLines(Lines, Measure);
  const int LineHeight = Target.TextHeight("X");
  TRect Box = Layout.CaptionBox(static_cast<int>(Lines.size()), LineHeight,
                                Layout.TextBlockWidth(Lines, Measure));
  if (Box.IsEmpty()) return;

  const int Factor = SupersamplingFor(Box.Width(), Box.Height());
  if (Factor == 0) throw EOutOfResources("The caption is too large to draw");
  const double Degrees = RotationOf(FCaption);
  const TSize Unturned{Box.Width(), Box.Height()};
  const bool Free = Degrees != 0 && FreeRotation(Degrees);
  TBitmap Work;
  GrabBackground(Target, Box, FCaption.Watermarked(), Factor, Work);
  if (Degrees != 0) {
    TBitmap Turned;
    Turned.Assign(&Work);
    RotateWork(Turned, Degrees);
    Box = Layout.ResizedBox(Box, Turned.Width() / Factor, Turned.Height() / Factor);
    GrabBackground(Target, Inflated(Box, Free ? kFreeTurnBorder : 0), FCaption.Watermarked(),
                   Factor, Work);
    RotateWork(Work, -Degrees);
  }

  // A free rotation turns the caption inside a larger bitmap: it is drawn in
  // the middle at its own size, and a mask turned with it tells its pixels
  // from the rest.
  const TRect Area = Free ? CentredArea(Work, Unturned.cx * Factor, Unturned.cy * Factor)
                          : Rect(0, 0, Work.Width(), Work.Height());
  TCanvas& Canvas = Work.Canvas();
  Canvas.Brush.Color = FCaption.CaptionsColor();
  Canvas.Brush.Style =
      FCaption.CaptionsColor() == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
  Canvas.Font = Target.Font;
  Canvas.Font.Size = std::max(Factor * Target.Font.Size - (Factor - 1) / 2, kMinCaptionFontSize);
  Canvas.Pen.Color = FCaption.CaptionsBorderColor();
  Canvas.Pen.Width = Factor * Layout.ScaleAverage(FCaption.CaptionsBorderWidth());
  Canvas.Pen.Style = TPenStyle::psSolid;
  DrawBoxShape(Canvas, Area, Factor * Layout.CaptionMargin());
  DrawLines(Canvas, Lines, Area.Top + Factor * (Layout.CaptionMargin() / 2), Layout);

  TBitmap Mask;
  if (Free) {
    Mask.SetSize(Work.Width(), Work.Height());
    Mask.Canvas().Brush.Color = clWhite;
    Mask.Canvas().FillRect(Area);
    RotateWork(Mask, Degrees, 0);
  }
  if (Degrees != 0) RotateWork(Work, Degrees);
  if (Factor > 1) {
    const int W = Work.Width() / Factor, H = Work.Height() / Factor;
    ResizeWork(Work, W, H);
    if (Free) ResizeWork(Mask, W, H);
  }
  PutOnPicture(Target, Work, Free ? &Mask : nullptr, Box);
}

void TCaptionPainter::DrawBoxShape(TCanvas& Canvas, const TRect& Area, int Corner) const {
  switch (FCaption.CaptionsBorder()) {
    case bsRounded:
      Canvas.RoundRect(Area, Corner, Corner);
      break;
    case bsRectangle:
      Canvas.Rectangle(Area);
      break;
    case bsEllipse:
      Canvas.Ellipse(Area);
      break;
    default:
      break;
  }
}

void TCaptionPainter::DrawLines(TCanvas& Canvas, const std::vector<std::string>& Lines, int Top,
                                const TCaptionLayout& Layout) const {
  Canvas.Brush.Style = TBrushStyle::bsClear;
  int Y = Top;
  for (const std::string& Line : Lines) {
    const int X = (Canvas.Width() - Canvas.TextWidth(Line)) / 2;
    if (!FCaption.TransparentFont()) Canvas.TextOut(X, Y, Line);
    if (FCaption.Outlined()) {
      const TPen Saved = Canvas.Pen;
      Canvas.Pen.Color = FCaption.OutlineColor();
      Canvas.Pen.Width = Layout.ScaleAverage(FCaption.OutlineWidth());
      Canvas.TextOutline(X, Y, Line);
      Canvas.Pen = Saved;
    }
    Y += Canvas.TextHeight("X");
  }
}

// The caption goes centred over its box (where a free rotation made it
// larger than the box, it overhangs evenly on every side).
void TCaptionPainter::PutOnPicture(TCanvas& Target, TBitmap& Work, const TBitmap* Mask,
                                   const TRect& Box) const {
  const int X = Box.Left + (Box.Width() - Work.Width()) / 2;
  const int Y = Box.Top + (Box.Height() - Work.Height()) / 2;
  if (Mask) {
    MaskWork(Work, *Mask, FCaption.Watermarked());
  } else if (!FCaption.Watermarked()) {
    Target.Draw(X, Y, Work);
    return;
  }
  const TRect Region =
      Rect(std::max(X, 0), std::max(Y, 0), std::min(X + Work.Width(), Target.Width()),
           std::min(Y + Work.Height(), Target.Height()));
  if (Region.IsEmpty()) return;
  const TRect Local = Rect(0, 0, Region.Width(), Region.Height());
  TBitmap Base(Region.Width(), Region.Height());
  Base.Canvas().CopyRect(Local, Target, Region);
  TBitmap Blended;
  if (FCaption.Watermarked()) {
    // Screen-blending black changes nothing, so the layer need only cover the
    // part of the picture the caption lies on.
    TBitmap Layer(Region.Width(), Region.Height());
    Work.SetTransparent(!Mask);
    Layer.Canvas().Draw(X - Region.Left, Y - Region.Top, Work);
    TBlender Blender;
    Blender.BlendScreenKeyed(Base, Layer, kNoColor, Blended);
  } else {
    Blended.Assign(&Base);
    Mix(Blended, Work, *Mask, X - Region.Left, Y - Region.Top);
  }
  Target.CopyRect(Region, Blended.Canvas(), Local);
}

}  // namespace vev
