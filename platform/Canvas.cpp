/*
 * Implements the canvas's pixel-level work on its TCanvasSurface: rectangle fills, single pixels,
 * copies between canvases, and the nearest-neighbour stretch used by graphics' Draw. Each
 * operation first clips to the surface. When SurfaceRow24 returns a row it writes the 24-bit bytes
 * directly; otherwise it falls back to WritePixel one pixel at a time. CopyRect and StretchRows
 * map each destination pixel to one source pixel by integer scaling.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vev {

void TCanvas::Fill(const TRect& R, TColor C) {
  // Clipping to the surface: rectangle (-5, 0, 10, 4) on an 8-wide surface fills columns 0 to 7.
  const int X0 = std::max(R.Left, 0), X1 = std::min(R.Right, Width());
  const int Y0 = std::max(R.Top, 0), Y1 = std::min(R.Bottom, Height());
  if (X0 >= X1 || Y0 >= Y1) return;
  const uint8_t Bgr[3] = {GetBValue(C), GetGValue(C), GetRValue(C)};
  for (int Y = Y0; Y < Y1; ++Y) {
    if (uint8_t* Row = FSurface.SurfaceRow24(Y)) {
      uint8_t* P = Row + X0 * 3;
      for (int X = X0; X < X1; ++X, P += 3) std::memcpy(P, Bgr, 3);
    } else {
      for (int X = X0; X < X1; ++X) FSurface.WritePixel(X, Y, C);
    }
  }
}

TColor TCanvas::Pixel(int X, int Y) const {
  // Out-of-range reads give clNone, which CopyRect treats as a pixel not to write.
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return clNone;
  return FSurface.ReadPixel(X, Y);
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
  FSurface.WritePixel(X, Y, Color);
}

void TCanvas::StretchDraw(const TRect& Rect, const TGraphic& Graphic) {
  // Empty graphics are skipped so Draw is never called with a zero-sized source.
  if (!Graphic.Empty()) Graphic.Draw(*this, Rect);
}

void TCanvas::Draw(int X, int Y, const TGraphic& Graphic) {
  if (!Graphic.Empty())
    Graphic.Draw(*this, vev::Rect(X, Y, X + Graphic.Width(), Y + Graphic.Height()));
}

void TCanvas::CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect) {
  const int DW = Dest.Width(), DH = Dest.Height();
  const int SW = SourceRect.Width(), SH = SourceRect.Height();
  if (DW <= 0 || DH <= 0 || SW <= 0 || SH <= 0) return;
  const int X0 = std::max(Dest.Left, 0), X1 = std::min(Dest.Right, Width());
  const int Y0 = std::max(Dest.Top, 0), Y1 = std::min(Dest.Bottom, Height());
  if (X0 >= X1 || Y0 >= Y1) return;
  // Destination pixel (x, y) takes source pixel (SourceRect.Left + (x -
  // Dest.Left) * SW div DW, likewise for y); -1 marks one outside the source.
  auto SourceIndex = [](int D, int DStart, int DSize, int SStart, int SSize, int SLimit) {
    // The 64-bit product avoids overflow. For example, Dest 4 wide from Source 2 wide maps offsets
    // 0, 1, 2, 3 to source columns 0, 0, 1, 1.
    const int64_t S = SStart + static_cast<int64_t>(D - DStart) * SSize / DSize;
    return S >= 0 && S < SLimit ? static_cast<int>(S) : -1;
  };
  const size_t Count = static_cast<size_t>(X1 - X0);
  std::vector<int> SrcX(Count);
  for (int X = X0; X < X1; ++X)
    SrcX[static_cast<size_t>(X - X0)] =
        SourceIndex(X, Dest.Left, DW, SourceRect.Left, SW, Source.Width());
  // Everything is read before anything is written: Source may be this canvas.
  std::vector<TColor> Pixels(Count * static_cast<size_t>(Y1 - Y0), clNone);
  for (int Y = Y0; Y < Y1; ++Y) {
    const int SrcY = SourceIndex(Y, Dest.Top, DH, SourceRect.Top, SH, Source.Height());
    TColor* Out = Pixels.data() + static_cast<size_t>(Y - Y0) * Count;
    // A destination row whose source row lies outside Source stays clNone and is left unpainted.
    for (size_t I = 0; I < Count && SrcY >= 0; ++I)
      if (SrcX[I] >= 0) Out[I] = Source.Pixel(SrcX[I], SrcY);
  }
  for (int Y = Y0; Y < Y1; ++Y) {
    const TColor* In = Pixels.data() + static_cast<size_t>(Y - Y0) * Count;
    for (size_t I = 0; I < Count; ++I)
      if (In[I] != clNone) SetPixel(X0 + static_cast<int>(I), Y, In[I]);
  }
}

void TCanvas::StretchRows(const TRect& R, int SrcWidth, int SrcHeight,
                          const TStretchRowReader& Reader, bool Transparent,
                          TColor TransparentColor) {
  const int W = R.Width(), H = R.Height();
  if (W <= 0 || H <= 0 || SrcWidth <= 0 || SrcHeight <= 0) return;
  const int X0 = std::max(R.Left, 0), X1 = std::min(R.Right, Width());
  const int Y0 = std::max(R.Top, 0), Y1 = std::min(R.Bottom, Height());
  if (X0 >= X1 || Y0 >= Y1) return;

  const int Count = X1 - X0;
  std::vector<int> SrcX(static_cast<size_t>(Count));
  // Source columns are computed once, since every row uses the same mapping.
  for (int X = X0; X < X1; ++X)
    SrcX[static_cast<size_t>(X - X0)] =
        static_cast<int>(static_cast<int64_t>(X - R.Left) * SrcWidth / W);
  std::vector<uint8_t> Buffer(static_cast<size_t>(Count) * 3);
  const uint8_t Key[3] = {GetBValue(TransparentColor), GetGValue(TransparentColor),
                          GetRValue(TransparentColor)};

  int LastSrcY = -1;
  for (int Y = Y0; Y < Y1; ++Y) {
    const int SrcY = static_cast<int>(static_cast<int64_t>(Y - R.Top) * SrcHeight / H);
    // The reader runs only when the source row changes. For example, stretching 3 rows to 6 maps
    // rows 0 to 5 to 0, 0, 1, 1, 2, 2, giving three reads.
    if (SrcY != LastSrcY) {
      Reader(SrcY, SrcX.data(), Count, Buffer.data());
      LastSrcY = SrcY;
    }
    uint8_t* Row = FSurface.SurfaceRow24(Y);
    const uint8_t* P = Buffer.data();
    // An opaque span on a 24-bit row is a single copy of the whole clipped width.
    if (Row && !Transparent) {
      std::memcpy(Row + X0 * 3, P, Buffer.size());
      continue;
    }
    for (int X = X0; X < X1; ++X, P += 3) {
      // Transparency compares all three bytes against the key, so only exact matches are skipped.
      if (Transparent && P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2]) continue;
      if (Row)
        std::memcpy(Row + X * 3, P, 3);
      else
        FSurface.WritePixel(X, Y, RGB(P[2], P[1], P[0]));
    }
  }
}

}  // namespace vev
