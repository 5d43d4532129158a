/*
 * Replays metafile drawing calls onto a 24-bit raster. Each call converts logical coordinates to
 * raster pixels, opens a canvas clipped to the current clip rectangle, applies the current pen,
 * brush or font, and draws. Conversion runs in two stages: ToDevice goes through the map mode's
 * window and viewport state, then ToRaster applies the scale and offset fixed at construction. All
 * drawing state lives in FDc, which SaveDc and RestoreDc stack. Pens, brushes and fonts wait in an
 * object table and take effect only once selected.
 */
#include "formats/MetaFilePlayer.h"

#include <algorithm>
#include <cmath>

#include "formats/MetaFileDib.h"

namespace vev {

namespace {

// The raster seen through the clipping rectangle: pixels outside it are
// neither painted nor handed out as rows.
class TClipSurface : public TCanvasSurface {
 public:
  TClipSurface(TDibGraphic& Target, const TRect& Clip) : FTarget(Target), FClip(Clip) {
    // Row pointers are handed out only when the clip is the whole raster, since writing through a
    // row would bypass WritePixel's clip test.
    FWhole = Clip == Rect(0, 0, Target.Width(), Target.Height());
  }
  int SurfaceWidth() const override { return FTarget.Width(); }
  int SurfaceHeight() const override { return FTarget.Height(); }
  uint8_t* SurfaceRow24(int Y) override { return FWhole ? FTarget.ScanLine(Y) : nullptr; }
  TColor ReadPixel(int X, int Y) const override {
    const uint8_t* P = FTarget.ScanLine(Y) + X * 3;
    // Raster bytes are blue, green, red; reads are not clipped.
    return RGB(P[2], P[1], P[0]);
  }
  void WritePixel(int X, int Y, TColor Color) override {
    if (X < FClip.Left || X >= FClip.Right || Y < FClip.Top || Y >= FClip.Bottom) return;
    uint8_t* P = FTarget.ScanLine(Y) + X * 3;
    P[0] = GetBValue(Color), P[1] = GetGValue(Color), P[2] = GetRValue(Color);
  }

 private:
  TDibGraphic& FTarget;
  TRect FClip;
  bool FWhole = false;
};

// A canvas on the target limited to the clipping rectangle; shapes drawn
// without smoothing, as the metafile's own device draws them.
struct TClippedCanvas {
  TClipSurface Surface;
  TCanvas Canvas;
  TClippedCanvas(TDibGraphic& Target, const TRect& Clip) : Surface(Target, Clip), Canvas(Surface) {
    Canvas.Antialias = false;
  }
};

int ToPixel(double V) {
  // NaN and infinities become 0, and other values are clamped before rounding so the int
  // conversion cannot overflow.
  if (!std::isfinite(V)) return 0;
  return static_cast<int>(std::lround(std::clamp<double>(V, -kMaxCoordinate, kMaxCoordinate)));
}

// Logical units per millimetre of the metric map modes.
double UnitsPerMm(int MapMode) {
  switch (MapMode) {
    case mmLoMetric:
      return 10;
    case mmHiMetric:
      return 100;
    case mmLoEnglish:
      return 100 / 25.4;
    case mmHiEnglish:
      return 1000 / 25.4;
    default:
      // Any other mode is treated as 1440 units per inch, about 56.7 per millimetre.
      return 1440 / 25.4;
  }
}

// The pixel before To on the line from From: lines leave their end point out.
TPoint StopShort(TPoint From, TPoint To) {
  // Steps along the longer axis: from (0,0) to (10,4), N is 10, so the point is (lround(9),
  // lround(3.6)) = (9, 4).
  const int Dx = To.X - From.X, Dy = To.Y - From.Y, N = std::max(std::abs(Dx), std::abs(Dy));
  if (N == 0) return To;
  return {From.X + ToPixel(Dx * (N - 1.0) / N), From.Y + ToPixel(Dy * (N - 1.0) / N)};
}

double Ratio(double Num, double Den) {
  // A zero extent gives a factor of 0 instead of dividing by zero.
  return Den == 0 ? 0 : Num / Den;
}

}  // namespace

TMetaFilePlayer::TMetaFilePlayer(TDibGraphic& Target, double ScaleX, double ScaleY, double OffsetX,
                                 double OffsetY)
    : FTarget(Target), FScaleX(ScaleX), FScaleY(ScaleY), FOffsetX(OffsetX), FOffsetY(OffsetY) {
  ResetClip();
}

void TMetaFilePlayer::SetDeviceResolution(double PxPerMmX, double PxPerMmY) {
  FPxPerMmX = PxPerMmX;
  FPxPerMmY = PxPerMmY;
}

void TMetaFilePlayer::SaveDc() {
  // Saves beyond 4096 are ignored.
  if (FSaved.size() < 4096) FSaved.push_back(FDc);
}

void TMetaFilePlayer::RestoreDc(int Which) {
  // Which < 0 goes back -Which states; Which > 0 returns to the Which-th saved one.
  const int64_t Count = static_cast<int64_t>(FSaved.size());
  // With three saved states, Which −1 restores index 2 and Which 1 restores index 0. The restored
  // state and every later one are dropped, and out-of-range values change nothing.
  const int64_t Keep = Which < 0 ? Count + Which : int64_t{Which} - 1;
  if (Keep < 0 || Keep >= Count) return;
  FDc = FSaved[static_cast<size_t>(Keep)];
  FSaved.resize(static_cast<size_t>(Keep));
}

// --- Objects ---

void TMetaFilePlayer::SetObjectTableSize(size_t Size) {
  // At most 65536 slots, all starting empty.
  FObjects.assign(std::min<size_t>(Size, 65536), std::monostate{});
}

void TMetaFilePlayer::CreateObject(uint32_t Slot, TMetaObject Object) {
  if (Slot < FObjects.size()) FObjects[Slot] = std::move(Object);
}

void TMetaFilePlayer::AddObject(TMetaObject Object) {
  // Fills the lowest empty slot; when none is empty the object is dropped.
  for (auto& O : FObjects)
    if (std::holds_alternative<std::monostate>(O)) {
      O = std::move(Object);
      return;
    }
}

void TMetaFilePlayer::SelectObject(uint32_t Slot) {
  if (Slot >= FObjects.size()) return;
  const TMetaObject& O = FObjects[Slot];
  // Selecting copies the object into FDc, so deleting its slot later leaves the current pen, brush
  // or font in place. Selecting an empty slot changes nothing.
  if (const auto* Pen = std::get_if<TMetaPen>(&O)) FDc.Pen = *Pen;
  if (const auto* Brush = std::get_if<TMetaBrush>(&O)) FDc.Brush = *Brush;
  if (const auto* Font = std::get_if<TMetaFont>(&O)) FDc.Font = *Font;
}

void TMetaFilePlayer::DeleteObject(uint32_t Slot) {
  if (Slot < FObjects.size()) FObjects[Slot] = std::monostate{};
}

void TMetaFilePlayer::SelectStockObject(uint32_t Index) {
  static const TColor kBrushGreys[5] = {clWhite, RGB(192, 192, 192), RGB(128, 128, 128),
                                        RGB(64, 64, 64), clBlack};
  // Indexes 0–4 are solid brushes from white to black, 5 is the hollow brush, 6 and 7 are white
  // and black pens, 8 is the null pen, and 10–17 reset the font. Every other index, including 9,
  // does nothing.
  if (Index <= 4) FDc.Brush = {TBrushStyle::bsSolid, kBrushGreys[Index]};
  if (Index == 5) FDc.Brush.Style = TBrushStyle::bsClear;
  if (Index == 6 || Index == 7) FDc.Pen = {TPenStyle::psSolid, 0, Index == 6 ? clWhite : clBlack};
  if (Index == 8) FDc.Pen.Style = TPenStyle::psClear;
  if (Index >= 10 && Index <= 17) FDc.Font = TMetaFont{};
}

// --- Coordinates ---

double TMetaFilePlayer::FactorX() const {
  switch (FDc.MapMode) {
    case mmText:
      return 1;
    case mmIsotropic:
      // Both axes use the smaller absolute ratio but keep their own signs, so units stay square.
      // Viewport 100 × −50 over window 200 × 200 gives X +0.25 and Y −0.25.
      return std::copysign(std::min(std::abs(Ratio(FDc.VpExtX, FDc.WinExtX)),
                                    std::abs(Ratio(FDc.VpExtY, FDc.WinExtY))),
                           Ratio(FDc.VpExtX, FDc.WinExtX));
    case mmAnisotropic:
      return Ratio(FDc.VpExtX, FDc.WinExtX);
    default:
      // Metric and English units are converted to millimetres, then to pixels with the resolution
      // from SetDeviceResolution.
      return FPxPerMmX / UnitsPerMm(FDc.MapMode);
  }
}

double TMetaFilePlayer::FactorY() const {
  switch (FDc.MapMode) {
    case mmText:
      return 1;
    case mmIsotropic:
      return std::copysign(std::min(std::abs(Ratio(FDc.VpExtX, FDc.WinExtX)),
                                    std::abs(Ratio(FDc.VpExtY, FDc.WinExtY))),
                           Ratio(FDc.VpExtY, FDc.WinExtY));
    case mmAnisotropic:
      return Ratio(FDc.VpExtY, FDc.WinExtY);
    default:
      // The negative factor makes logical Y grow upward in these modes.
      return -FPxPerMmY / UnitsPerMm(FDc.MapMode);
  }
}

TMetaPoint TMetaFilePlayer::ToDevice(TMetaPoint P) const {
  // Device = (logical − window origin) × factor + viewport origin; in text mode, with window
  // origin 10 and viewport origin 0, X 15 maps to 5.
  return {(P.X - FDc.WinOrgX) * FactorX() + FDc.VpOrgX,
          (P.Y - FDc.WinOrgY) * FactorY() + FDc.VpOrgY};
}

TPoint TMetaFilePlayer::ToRaster(TMetaPoint P) const {
  const TMetaPoint D = ToDevice(P);
  return {ToPixel(D.X * FScaleX + FOffsetX), ToPixel(D.Y * FScaleY + FOffsetY)};
}

double TMetaFilePlayer::ScaleLengthX(double L) const {
  // The absolute value keeps lengths positive on a flipped axis.
  return std::abs(L * FactorX() * FScaleX);
}

double TMetaFilePlayer::ScaleLengthY(double L) const {
  return std::abs(L * FactorY() * FScaleY);
}

TRect TMetaFilePlayer::RasterRect(TMetaPoint A, TMetaPoint B) const {
  const TPoint P = ToRaster(A), Q = ToRaster(B);
  // Corners are ordered, so the two points may come in either order.
  return Rect(std::min(P.X, Q.X), std::min(P.Y, Q.Y), std::max(P.X, Q.X), std::max(P.Y, Q.Y));
}

// --- Clipping ---

void TMetaFilePlayer::IntersectClip(TMetaPoint A, TMetaPoint B) {
  const TRect R = RasterRect(A, B);
  TRect& C = FDc.Clip;
  C = Rect(std::max(C.Left, R.Left), std::max(C.Top, R.Top), std::min(C.Right, R.Right),
           std::min(C.Bottom, R.Bottom));
  // An empty intersection is stored as TRect{}.
  if (C.IsEmpty()) C = TRect{};
}

void TMetaFilePlayer::SetDeviceClip(TMetaPoint A, TMetaPoint B, bool Intersect) {
  // The points are already device coordinates, so only the construction scale and offset are
  // applied, not the window/viewport mapping.
  const auto X = [this](double V) { return ToPixel(V * FScaleX + FOffsetX); };
  const auto Y = [this](double V) { return ToPixel(V * FScaleY + FOffsetY); };
  const TRect R = Rect(std::min(X(A.X), X(B.X)), std::min(Y(A.Y), Y(B.Y)), std::max(X(A.X), X(B.X)),
                       std::max(Y(A.Y), Y(B.Y)));
  // Without Intersect the clip restarts from the whole raster, so the result is the new rectangle
  // cut to the raster.
  if (!Intersect) ResetClip();
  TRect& C = FDc.Clip;
  C = Rect(std::max(C.Left, R.Left), std::max(C.Top, R.Top), std::min(C.Right, R.Right),
           std::min(C.Bottom, R.Bottom));
  if (C.IsEmpty()) C = TRect{};
}

void TMetaFilePlayer::ResetClip() {
  FDc.Clip = Rect(0, 0, FTarget.Width(), FTarget.Height());
}

// --- Shapes ---

void TMetaFilePlayer::ApplyPenAndBrush(TCanvas& Canvas) const {
  Canvas.Pen.Style = FDc.Pen.Style;
  Canvas.Pen.Color = FDc.Pen.Color;
  // Pen width scales with the X factor only and is at least one pixel, so a zero-width pen draws
  // one pixel wide.
  Canvas.Pen.Width = std::max(1, ToPixel(ScaleLengthX(FDc.Pen.Width)));
  Canvas.Brush.Style = FDc.Brush.Style;
  Canvas.Brush.Color = FDc.Brush.Color;
}

void TMetaFilePlayer::Rectangle(TMetaPoint A, TMetaPoint B) {
  // Each shape builds a fresh clipped canvas, so the clip and pen in force at the time of the call
  // apply.
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.Rectangle(RasterRect(A, B));
}

void TMetaFilePlayer::RoundRect(TMetaPoint A, TMetaPoint B, double CornerWidth,
                                double CornerHeight) {
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.RoundRect(RasterRect(A, B), ToPixel(ScaleLengthX(CornerWidth)),
                     ToPixel(ScaleLengthY(CornerHeight)));
}

void TMetaFilePlayer::Ellipse(TMetaPoint A, TMetaPoint B) {
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.Ellipse(RasterRect(A, B));
}

void TMetaFilePlayer::PolyPolygon(const std::vector<std::vector<TMetaPoint>>& Rings) {
  std::vector<std::vector<TPoint>> Out;
  for (const auto& Ring : Rings) {
    Out.emplace_back();
    for (const TMetaPoint& P : Ring) Out.back().push_back(ToRaster(P));
  }
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.PolyPolygon(Out, FDc.Winding);
}

void TMetaFilePlayer::Polyline(const std::vector<TMetaPoint>& Points) {
  std::vector<TPoint> Out;
  for (const TMetaPoint& P : Points) Out.push_back(ToRaster(P));
  // The last point itself is not drawn.
  if (Out.size() >= 2) Out.back() = StopShort(Out[Out.size() - 2], Out.back());
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.Polyline(Out);
}

void TMetaFilePlayer::MoveTo(TMetaPoint P) {
  FDc.CurX = P.X;
  FDc.CurY = P.Y;
}

void TMetaFilePlayer::LineTo(TMetaPoint P) {
  // The stored current position is logical, so both ends use the mapping in force now, even if it
  // changed since MoveTo.
  const TPoint From = ToRaster({FDc.CurX, FDc.CurY}), To = ToRaster(P);
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  // The end point itself is not drawn.
  if (From.X != To.X || From.Y != To.Y) C.Canvas.Polyline({From, StopShort(From, To)});
  // The current position moves to the full end point, even though that pixel was not drawn.
  MoveTo(P);
}

void TMetaFilePlayer::SetPixel(TMetaPoint P, TColor Color) {
  const TPoint Q = ToRaster(P);
  TClipSurface S(FTarget, FDc.Clip);
  // Points off the raster are dropped here; WritePixel then applies the clip.
  if (Q.X >= 0 && Q.Y >= 0 && Q.X < FTarget.Width() && Q.Y < FTarget.Height())
    S.WritePixel(Q.X, Q.Y, Color);
}

void TMetaFilePlayer::PatBlt(TMetaPoint A, TMetaPoint B, uint32_t Rop) {
  TClippedCanvas C(FTarget, FDc.Clip);
  // Rop 0x42 fills black and 0xFF0062 fills white; every other code uses the current brush colour.
  C.Canvas.Brush.Color = Rop == 0x42 ? clBlack : Rop == 0xFF0062 ? clWhite : FDc.Brush.Color;
  if (Rop == 0xF00021 && FDc.Brush.Style == TBrushStyle::bsClear) return;
  C.Canvas.FillRect(RasterRect(A, B));
}

// --- Text ---

void TMetaFilePlayer::ApplyFont(TCanvas& Canvas) const {
  // A zero font height falls back to 12 pixels; otherwise the height scales like a Y length.
  const double Pixels = FDc.Font.Height == 0 ? 12 : ScaleLengthY(FDc.Font.Height);
  Canvas.Font.Name = FDc.Font.Family.empty() ? Canvas.Font.Name : FDc.Font.Family;
  // Pixels become points at 96 per inch: 16 pixels give 12 points, clamped to 1..kMaxFontSize.
  Canvas.Font.Size = std::clamp(ToPixel(Pixels * 72 / 96), 1, kMaxFontSize);
  Canvas.Font.Color = FDc.TextColor;
  Canvas.Font.Style = static_cast<uint8_t>(
      (FDc.Font.Weight >= 600 ? fsBold : 0) | (FDc.Font.Italic ? fsItalic : 0) |
      (FDc.Font.Underline ? fsUnderline : 0) | (FDc.Font.StrikeOut ? fsStrikeOut : 0));
  Canvas.Brush.Style = FDc.OpaqueBackground ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
  Canvas.Brush.Color = FDc.BkColor;
}

void TMetaFilePlayer::TextOut(TMetaPoint P, const std::string& Text) {
  if (Text.empty()) return;
  const uint32_t Align = FDc.TextAlign;
  // With taUpdateCp the text starts at the current position and P is ignored.
  TPoint Q = ToRaster(Align & taUpdateCp ? TMetaPoint{FDc.CurX, FDc.CurY} : P);
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyFont(C.Canvas);
  const TSize Extent = C.Canvas.TextExtent(Text);
  // taCenter must match all its bits before taRight is tested. Centred text shifts left by half
  // its width and right-aligned text by the full width.
  if ((Align & taCenter) == taCenter)
    Q.X -= Extent.cx / 2;
  else if (Align & taRight)
    Q.X -= Extent.cx;
  // Baseline alignment moves up by the ascent and bottom alignment by the full text height;
  // otherwise Q is the top edge.
  if ((Align & taBaseline) == taBaseline)
    Q.Y -= C.Canvas.TextAscent();
  else if (Align & taBottom)
    Q.Y -= Extent.cy;
  C.Canvas.TextOut(Q.X, Q.Y, Text);
}

// --- Bitmaps ---

void TMetaFilePlayer::StretchDib(TMetaPoint A, TMetaPoint B, int SrcX, int SrcY, int SrcW, int SrcH,
                                 bool FromBottom, const uint8_t* Info, size_t InfoSize,
                                 const uint8_t* Bits, size_t BitsSize) {
  const std::optional<TMetaDib> Dib = ParseMetaDib(Info, InfoSize, Bits, BitsSize);
  // An unparsable bitmap or a zero source size counts as skipped and draws nothing.
  if (!Dib || SrcW == 0 || SrcH == 0) return Skip();
  const TPoint P = ToRaster(A), Q = ToRaster(B);
  // Mirroring comes from a reversed destination or a negative source size, and the two cancel when
  // both hold.
  const bool FlipX = (Q.X < P.X) != (SrcW < 0), FlipY = (Q.Y < P.Y) != (SrcH < 0);
  const int W = std::abs(SrcW), H = std::abs(SrcH);
  // A negative size means the source rectangle runs back from SrcX/SrcY; X0 and Y0 are its low
  // corner.
  const int X0 = SrcW < 0 ? SrcX + SrcW : SrcX;
  int Y0 = SrcH < 0 ? SrcY + SrcH : SrcY;
  // For bottom-up rows counted from the bottom, Y0 becomes a row counted from the top: height 100,
  // Y0 10 and H 20 give 70.
  if (FromBottom && !Dib->TopDown) Y0 = Dib->Height - (Y0 + H);
  TClippedCanvas C(FTarget, FDc.Clip);
  // The callback gets a row index within the H source rows and Count column indexes within the W
  // source columns, and fills three bytes per column.
  C.Canvas.StretchRows(RasterRect(A, B), W, H, [&](int Y, const int* Xs, int Count, uint8_t* Out) {
    const int Sy = Y0 + (FlipY ? H - 1 - Y : Y);
    for (int I = 0; I < Count; ++I, Out += 3) {
      const int Sx = X0 + (FlipX ? W - 1 - Xs[I] : Xs[I]);
      // Source pixels outside the bitmap are painted white.
      if (Sx < 0 || Sy < 0 || Sx >= Dib->Width || Sy >= Dib->Height)
        Out[0] = Out[1] = Out[2] = 255;
      else
        Dib->Pixel(Sx, Sy, Out);
    }
  });
}

}  // namespace vev
