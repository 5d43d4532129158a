#include "formats/MetaFilePlayer.h"

#include <algorithm>
#include <cmath>

#include "formats/FormatStreams.h"
#include "formats/MetaFileDib.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"

namespace vev {

namespace {

// The raster seen through the clipping rectangle: pixels outside it are
// neither painted nor handed out as rows.
class TClipSurface : public TCanvasSurface {
 public:
  TClipSurface(TDibGraphic& Target, const TRect& Clip) : FTarget(Target), FClip(Clip) {
    FWhole = Clip == Rect(0, 0, Target.Width(), Target.Height());
  }
  int SurfaceWidth() const override { return FTarget.Width(); }
  int SurfaceHeight() const override { return FTarget.Height(); }
  uint8_t* SurfaceRow24(int Y) override { return FWhole ? FTarget.ScanLine(Y) : nullptr; }
  TColor ReadPixel(int X, int Y) const override {
    const uint8_t* P = FTarget.ScanLine(Y) + X * 3;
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
      return 1440 / 25.4;
  }
}

// The pixel before To on the line from From: lines leave their end point out.
TPoint StopShort(TPoint From, TPoint To) {
  const int Dx = To.X - From.X, Dy = To.Y - From.Y, N = std::max(std::abs(Dx), std::abs(Dy));
  if (N == 0) return To;
  return {From.X + ToPixel(Dx * (N - 1.0) / N), From.Y + ToPixel(Dy * (N - 1.0) / N)};
}

double Ratio(double Num, double Den) {
  return Den == 0 ? 0 : Num / Den;
}

}  // namespace

std::string PlayLimitText(bool TooManyRecords) {
  if (TooManyRecords)
    return Format("The metafile has more than %lld records; the rest are left out",
                  static_cast<long long>(kMaxMetaFileRecords));
  return Format("The metafile paints its picture over more than %lld times; the rest is left out",
                static_cast<long long>(kMaxMetaFilePaints));
}

void CheckMetaFileSize(double Width, double Height) {
  const auto W = static_cast<int64_t>(std::clamp(Width, 0.0, 1e12));
  const auto H = static_cast<int64_t>(std::clamp(Height, 0.0, 1e12));
  Enforce<EInvalidGraphic>(
      ImageSizeAllowed(W, H),
      "The metafile's picture is too large or empty: " + ImageSizeLimitText(W, H));
  Enforce<EInvalidGraphic>(
      W * H <= kMaxMetaFilePixels,
      Format("The metafile's picture of %lld x %lld pixels is larger than the %lld pixels a "
             "metafile may have",
             static_cast<long long>(W), static_cast<long long>(H),
             static_cast<long long>(kMaxMetaFilePixels)));
}

TMetaFilePlayer::TMetaFilePlayer(TDibGraphic& Target, double ScaleX, double ScaleY, double OffsetX,
                                 double OffsetY)
    : FTarget(Target), FScaleX(ScaleX), FScaleY(ScaleY), FOffsetX(OffsetX), FOffsetY(OffsetY) {
  ResetClip();
  FBudget = std::clamp<int64_t>(kMaxMetaFilePaints * Target.Width() * Target.Height(),
                                kMinMetaFileWork, kMaxMetaFileWork);
}

bool TMetaFilePlayer::Afford(const TRect& Box, int Margin) {
  const TRect& C = FDc.Clip;
  const int64_t W = std::min(C.Right, Box.Right + Margin) - std::max(C.Left, Box.Left - Margin);
  const int64_t H = std::min(C.Bottom, Box.Bottom + Margin) - std::max(C.Top, Box.Top - Margin);
  FWork += 1 + (W > 0 && H > 0 ? W * H : 0);
  return !Exhausted();
}

bool TMetaFilePlayer::AffordPoints(const std::vector<TPoint>& Points) {
  if (Points.empty()) return Afford({});
  TRect Box = {Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (const TPoint& P : Points) {
    Box.Left = std::min(Box.Left, P.X), Box.Top = std::min(Box.Top, P.Y);
    Box.Right = std::max(Box.Right, P.X), Box.Bottom = std::max(Box.Bottom, P.Y);
  }
  return Afford(Box, 2 + ToPixel(ScaleLengthX(FDc.Pen.Width)));
}

void TMetaFilePlayer::SetDeviceResolution(double PxPerMmX, double PxPerMmY) {
  FPxPerMmX = PxPerMmX;
  FPxPerMmY = PxPerMmY;
}

void TMetaFilePlayer::SaveDc() {
  if (FSaved.size() < 4096) FSaved.push_back(FDc);
}

void TMetaFilePlayer::RestoreDc(int Which) {
  // Which < 0 goes back -Which states; Which > 0 returns to the Which-th saved one.
  const int64_t Count = static_cast<int64_t>(FSaved.size());
  const int64_t Keep = Which < 0 ? Count + Which : int64_t{Which} - 1;
  if (Keep < 0 || Keep >= Count) return;
  FDc = FSaved[static_cast<size_t>(Keep)];
  FSaved.resize(static_cast<size_t>(Keep));
}

// --- Objects ---

void TMetaFilePlayer::SetObjectTableSize(size_t Size) {
  FObjects.assign(std::min<size_t>(Size, 65536), std::monostate{});
}

void TMetaFilePlayer::CreateObject(uint32_t Slot, TMetaObject Object) {
  if (Slot < FObjects.size()) FObjects[Slot] = std::move(Object);
}

void TMetaFilePlayer::AddObject(TMetaObject Object) {
  for (auto& O : FObjects)
    if (std::holds_alternative<std::monostate>(O)) {
      O = std::move(Object);
      return;
    }
}

void TMetaFilePlayer::SelectObject(uint32_t Slot) {
  if (Slot >= FObjects.size()) return;
  const TMetaObject& O = FObjects[Slot];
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
      return std::copysign(std::min(std::abs(Ratio(FDc.VpExtX, FDc.WinExtX)),
                                    std::abs(Ratio(FDc.VpExtY, FDc.WinExtY))),
                           Ratio(FDc.VpExtX, FDc.WinExtX));
    case mmAnisotropic:
      return Ratio(FDc.VpExtX, FDc.WinExtX);
    default:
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
      return -FPxPerMmY / UnitsPerMm(FDc.MapMode);
  }
}

TMetaPoint TMetaFilePlayer::ToDevice(TMetaPoint W) const {
  const TMetaPoint P = {W.X * FDc.M11 + W.Y * FDc.M21 + FDc.Dx,
                        W.X * FDc.M12 + W.Y * FDc.M22 + FDc.Dy};
  return {(P.X - FDc.WinOrgX) * FactorX() + FDc.VpOrgX,
          (P.Y - FDc.WinOrgY) * FactorY() + FDc.VpOrgY};
}

TPoint TMetaFilePlayer::ToRaster(TMetaPoint P) const {
  const TMetaPoint D = ToDevice(P);
  return {ToPixel(D.X * FScaleX + FOffsetX), ToPixel(D.Y * FScaleY + FOffsetY)};
}

double TMetaFilePlayer::ScaleLengthX(double L) const {
  return std::abs(L * WorldScale() * FactorX() * FScaleX);
}

double TMetaFilePlayer::ScaleLengthY(double L) const {
  return std::abs(L * WorldScale() * FactorY() * FScaleY);
}

double TMetaFilePlayer::WorldScale() const {
  const double Det = std::abs(FDc.M11 * FDc.M22 - FDc.M12 * FDc.M21);
  return std::isfinite(Det) ? std::sqrt(Det) : 1;
}

void TMetaFilePlayer::SetWorldTransform(int Mode, const double (&M)[6]) {
  for (double V : M)
    if (!std::isfinite(V) || std::abs(V) > 1e9) return Skip();
  TDcState& D = FDc;
  const double Old[6] = {D.M11, D.M12, D.M21, D.M22, D.Dx, D.Dy};
  // The product A then B (points go through A first).
  auto Product = [&D](const double* A, const double* B) {
    D.M11 = A[0] * B[0] + A[1] * B[2], D.M12 = A[0] * B[1] + A[1] * B[3];
    D.M21 = A[2] * B[0] + A[3] * B[2], D.M22 = A[2] * B[1] + A[3] * B[3];
    D.Dx = A[4] * B[0] + A[5] * B[2] + B[4], D.Dy = A[4] * B[1] + A[5] * B[3] + B[5];
  };
  static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  if (Mode == 1) Product(kIdentity, kIdentity);
  if (Mode == 2) Product(M, Old);
  if (Mode == 3) Product(Old, M);
  if (Mode == 4) Product(M, kIdentity);
}

TRect TMetaFilePlayer::RasterRect(TMetaPoint A, TMetaPoint B) const {
  const TPoint P = ToRaster(A), Q = ToRaster(B);
  return Rect(std::min(P.X, Q.X), std::min(P.Y, Q.Y), std::max(P.X, Q.X), std::max(P.Y, Q.Y));
}

// --- Clipping ---

void TMetaFilePlayer::IntersectClip(TMetaPoint A, TMetaPoint B) {
  const TRect R = RasterRect(A, B);
  TRect& C = FDc.Clip;
  C = Rect(std::max(C.Left, R.Left), std::max(C.Top, R.Top), std::min(C.Right, R.Right),
           std::min(C.Bottom, R.Bottom));
  if (C.IsEmpty()) C = TRect{};
}

void TMetaFilePlayer::SetDeviceClip(TMetaPoint A, TMetaPoint B, bool Intersect) {
  const auto X = [this](double V) { return ToPixel(V * FScaleX + FOffsetX); };
  const auto Y = [this](double V) { return ToPixel(V * FScaleY + FOffsetY); };
  const TRect R = Rect(std::min(X(A.X), X(B.X)), std::min(Y(A.Y), Y(B.Y)), std::max(X(A.X), X(B.X)),
                       std::max(Y(A.Y), Y(B.Y)));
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
  Canvas.Pen.Width = std::max(1, ToPixel(ScaleLengthX(FDc.Pen.Width)));
  Canvas.Brush.Style = FDc.Brush.Style;
  Canvas.Brush.Color = FDc.Brush.Color;
}

void TMetaFilePlayer::Rectangle(TMetaPoint A, TMetaPoint B) {
  if (!Afford(RasterRect(A, B), 2 + ToPixel(ScaleLengthX(FDc.Pen.Width)))) return;
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.Rectangle(RasterRect(A, B));
}

void TMetaFilePlayer::RoundRect(TMetaPoint A, TMetaPoint B, double CornerWidth,
                                double CornerHeight) {
  if (!Afford(RasterRect(A, B), 2 + ToPixel(ScaleLengthX(FDc.Pen.Width)))) return;
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.RoundRect(RasterRect(A, B), ToPixel(ScaleLengthX(CornerWidth)),
                     ToPixel(ScaleLengthY(CornerHeight)));
}

void TMetaFilePlayer::Ellipse(TMetaPoint A, TMetaPoint B) {
  if (!Afford(RasterRect(A, B), 2 + ToPixel(ScaleLengthX(FDc.Pen.Width)))) return;
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.Ellipse(RasterRect(A, B));
}

void TMetaFilePlayer::PolyPolygon(const std::vector<std::vector<TMetaPoint>>& Rings) {
  if (FInPath) {
    for (const auto& Ring : Rings) FPath.push_back({Ring, true});
    return;
  }
  std::vector<std::vector<TPoint>> Out;
  for (const auto& Ring : Rings) {
    Out.emplace_back();
    for (const TMetaPoint& P : Ring) Out.back().push_back(ToRaster(P));
  }
  std::vector<TPoint> All;
  for (const auto& Ring : Out) All.insert(All.end(), Ring.begin(), Ring.end());
  if (!AffordPoints(All)) return;
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.PolyPolygon(Out, FDc.Winding);
}

void TMetaFilePlayer::Polyline(const std::vector<TMetaPoint>& Points) {
  if (FInPath) {
    FPath.push_back({Points, false});
    return;
  }
  std::vector<TPoint> Out;
  for (const TMetaPoint& P : Points) Out.push_back(ToRaster(P));
  // The last point itself is not drawn.
  if (Out.size() >= 2) Out.back() = StopShort(Out[Out.size() - 2], Out.back());
  if (!AffordPoints(Out)) return;
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  C.Canvas.Polyline(Out);
}

void TMetaFilePlayer::MoveTo(TMetaPoint P) {
  FDc.CurX = P.X;
  FDc.CurY = P.Y;
  if (FInPath) FPath.push_back({{P}, false});
}

void TMetaFilePlayer::LineTo(TMetaPoint P) {
  if (FInPath) {
    Figure().push_back(P);
    FDc.CurX = P.X, FDc.CurY = P.Y;
    return;
  }
  const TPoint From = ToRaster({FDc.CurX, FDc.CurY}), To = ToRaster(P);
  if (!AffordPoints({From, To})) return;
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyPenAndBrush(C.Canvas);
  // The end point itself is not drawn.
  if (From.X != To.X || From.Y != To.Y) C.Canvas.Polyline({From, StopShort(From, To)});
  MoveTo(P);
}

// --- Curves and paths ---

namespace {

constexpr int kBezierSteps = 16;

// Appends the curve from P0 through the control points P1, P2 to P3 (P0 left out).
void AddBezier(std::vector<TMetaPoint>& Out, TMetaPoint P0, TMetaPoint P1, TMetaPoint P2,
               TMetaPoint P3) {
  for (int I = 1; I <= kBezierSteps; ++I) {
    const double T = static_cast<double>(I) / kBezierSteps, U = 1 - T;
    const double A = U * U * U, B = 3 * U * U * T, C = 3 * U * T * T, D = T * T * T;
    Out.push_back(
        {A * P0.X + B * P1.X + C * P2.X + D * P3.X, A * P0.Y + B * P1.Y + C * P2.Y + D * P3.Y});
  }
}

}  // namespace

void TMetaFilePlayer::PolyBezier(const std::vector<TMetaPoint>& Points) {
  if (Points.empty()) return;
  std::vector<TMetaPoint> Line = {Points[0]};
  for (size_t I = 1; I + 2 < Points.size(); I += 3)
    AddBezier(Line, Line.back(), Points[I], Points[I + 1], Points[I + 2]);
  Polyline(Line);
}

void TMetaFilePlayer::PolyBezierTo(const std::vector<TMetaPoint>& Points) {
  std::vector<TMetaPoint> Line = {{FDc.CurX, FDc.CurY}};
  for (size_t I = 0; I + 2 < Points.size(); I += 3)
    AddBezier(Line, Line.back(), Points[I], Points[I + 1], Points[I + 2]);
  if (FInPath) {
    std::vector<TMetaPoint>& F = Figure();
    F.insert(F.end(), Line.begin() + 1, Line.end());
  } else {
    Polyline(Line);
  }
  FDc.CurX = Line.back().X, FDc.CurY = Line.back().Y;
}

std::vector<TMetaPoint>& TMetaFilePlayer::Figure() {
  if (FPath.empty() || FPath.back().Closed) FPath.push_back({{{FDc.CurX, FDc.CurY}}, false});
  return FPath.back().Points;
}

void TMetaFilePlayer::BeginPath() {
  FPath.clear();
  FInPath = true;
}

void TMetaFilePlayer::CloseFigure() {
  if (FInPath && !FPath.empty()) FPath.back().Closed = true;
}

void TMetaFilePlayer::AbortPath() {
  FPath.clear();
  FInPath = false;
}

void TMetaFilePlayer::DrawPath(bool Fill, bool Stroke) {
  if (FInPath) return Skip();
  std::vector<std::vector<TMetaPoint>> Closed, Open;
  for (const TFigure& F : FPath) (F.Closed ? Closed : Open).push_back(F.Points);
  const TDcState Saved = FDc;
  if (Fill) {
    // Filling closes every figure.
    std::vector<std::vector<TMetaPoint>> All = Closed;
    All.insert(All.end(), Open.begin(), Open.end());
    FDc.Pen.Style = TPenStyle::psClear;
    PolyPolygon(All);
    FDc.Pen = Saved.Pen;
  }
  if (Stroke) StrokeFigures(Closed, Open);
  FDc.Brush = Saved.Brush;
  FPath.clear();
}

void TMetaFilePlayer::StrokeFigures(const std::vector<std::vector<TMetaPoint>>& Closed,
                                    const std::vector<std::vector<TMetaPoint>>& Open) {
  FDc.Brush.Style = TBrushStyle::bsClear;
  if (!Closed.empty()) PolyPolygon(Closed);
  for (const auto& Line : Open) {
    if (Line.size() < 2) continue;
    // A path's open figure is stroked to its last point.
    std::vector<TPoint> Out;
    for (const TMetaPoint& P : Line) Out.push_back(ToRaster(P));
    if (!AffordPoints(Out)) return;
    TClippedCanvas C(FTarget, FDc.Clip);
    ApplyPenAndBrush(C.Canvas);
    C.Canvas.Polyline(Out);
  }
}

void TMetaFilePlayer::SetPixel(TMetaPoint P, TColor Color) {
  const TPoint Q = ToRaster(P);
  TClipSurface S(FTarget, FDc.Clip);
  if (Q.X >= 0 && Q.Y >= 0 && Q.X < FTarget.Width() && Q.Y < FTarget.Height())
    S.WritePixel(Q.X, Q.Y, Color);
}

void TMetaFilePlayer::PatBlt(TMetaPoint A, TMetaPoint B, uint32_t Rop) {
  if (!Afford(RasterRect(A, B))) return;
  TClippedCanvas C(FTarget, FDc.Clip);
  C.Canvas.Brush.Color = Rop == 0x42 ? clBlack : Rop == 0xFF0062 ? clWhite : FDc.Brush.Color;
  if (Rop == 0xF00021 && FDc.Brush.Style == TBrushStyle::bsClear) return;
  C.Canvas.FillRect(RasterRect(A, B));
}

// --- Text ---

void TMetaFilePlayer::ApplyFont(TCanvas& Canvas) const {
  const double Pixels = FDc.Font.Height == 0 ? 12 : ScaleLengthY(FDc.Font.Height);
  Canvas.Font.Name = FDc.Font.Family.empty() ? Canvas.Font.Name : FDc.Font.Family;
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
  TPoint Q = ToRaster(Align & taUpdateCp ? TMetaPoint{FDc.CurX, FDc.CurY} : P);
  TClippedCanvas C(FTarget, FDc.Clip);
  ApplyFont(C.Canvas);
  const TSize Extent = C.Canvas.TextExtent(Text);
  if ((Align & taCenter) == taCenter)
    Q.X -= Extent.cx / 2;
  else if (Align & taRight)
    Q.X -= Extent.cx;
  if ((Align & taBaseline) == taBaseline)
    Q.Y -= C.Canvas.TextAscent();
  else if (Align & taBottom)
    Q.Y -= Extent.cy;
  if (!Afford(Rect(Q.X, Q.Y, Q.X + Extent.cx, Q.Y + Extent.cy), Extent.cy)) return;
  C.Canvas.TextOut(Q.X, Q.Y, Text);
}

// --- Bitmaps ---

void TMetaFilePlayer::StretchDib(TMetaPoint A, TMetaPoint B, int SrcX, int SrcY, int SrcW, int SrcH,
                                 bool FromBottom, const uint8_t* Info, size_t InfoSize,
                                 const uint8_t* Bits, size_t BitsSize) {
  const std::optional<TMetaDib> Dib = ParseMetaDib(Info, InfoSize, Bits, BitsSize);
  const auto InRange = [](int V) { return V >= -kMaxImageSide && V <= kMaxImageSide; };
  if (!Dib || SrcW == 0 || SrcH == 0 || !InRange(SrcW) || !InRange(SrcH) || !InRange(SrcX) ||
      !InRange(SrcY))
    return Skip();
  const TPoint P = ToRaster(A), Q = ToRaster(B);
  if (!Afford(RasterRect(A, B))) return;
  const bool FlipX = (Q.X < P.X) != (SrcW < 0), FlipY = (Q.Y < P.Y) != (SrcH < 0);
  const int W = std::abs(SrcW), H = std::abs(SrcH);
  const int X0 = SrcW < 0 ? SrcX + SrcW : SrcX;
  int Y0 = SrcH < 0 ? SrcY + SrcH : SrcY;
  if (FromBottom && !Dib->TopDown) Y0 = Dib->Height - (Y0 + H);
  TClippedCanvas C(FTarget, FDc.Clip);
  C.Canvas.StretchRows(RasterRect(A, B), W, H, [&](int Y, const int* Xs, int Count, uint8_t* Out) {
    const int Sy = Y0 + (FlipY ? H - 1 - Y : Y);
    for (int I = 0; I < Count; ++I, Out += 3) {
      const int Sx = X0 + (FlipX ? W - 1 - Xs[I] : Xs[I]);
      if (Sx < 0 || Sy < 0 || Sx >= Dib->Width || Sy >= Dib->Height)
        Out[0] = Out[1] = Out[2] = 255;
      else
        Dib->Pixel(Sx, Sy, Out);
    }
  });
}

}  // namespace vev
