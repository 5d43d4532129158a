#include "platform/Canvas.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vev {

void TCanvas::FillRect(const TRect& R) {
  const int X0 = std::max(R.Left, 0), X1 = std::min(R.Right, Width());
  const int Y0 = std::max(R.Top, 0), Y1 = std::min(R.Bottom, Height());
  if (X0 >= X1 || Y0 >= Y1) return;
  const TColor C = Brush.Color;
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
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return clNone;
  return FSurface.ReadPixel(X, Y);
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
  FSurface.WritePixel(X, Y, Color);
}

void TCanvas::StretchDraw(const TRect& Rect, const TGraphic& Graphic) {
  if (!Graphic.Empty()) Graphic.Draw(*this, Rect);
}

void TCanvas::Draw(int X, int Y, const TGraphic& Graphic) {
  if (!Graphic.Empty())
    Graphic.Draw(*this, vev::Rect(X, Y, X + Graphic.Width(), Y + Graphic.Height()));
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
  for (int X = X0; X < X1; ++X)
    SrcX[static_cast<size_t>(X - X0)] =
        static_cast<int>(static_cast<int64_t>(X - R.Left) * SrcWidth / W);
  std::vector<uint8_t> Buffer(static_cast<size_t>(Count) * 3);
  const uint8_t Key[3] = {GetBValue(TransparentColor), GetGValue(TransparentColor),
                          GetRValue(TransparentColor)};

  int LastSrcY = -1;
  for (int Y = Y0; Y < Y1; ++Y) {
    const int SrcY = static_cast<int>(static_cast<int64_t>(Y - R.Top) * SrcHeight / H);
    if (SrcY != LastSrcY) {
      Reader(SrcY, SrcX.data(), Count, Buffer.data());
      LastSrcY = SrcY;
    }
    uint8_t* Row = FSurface.SurfaceRow24(Y);
    const uint8_t* P = Buffer.data();
    if (Row && !Transparent) {
      std::memcpy(Row + X0 * 3, P, Buffer.size());
      continue;
    }
    for (int X = X0; X < X1; ++X, P += 3) {
      if (Transparent && P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2]) continue;
      if (Row)
        std::memcpy(Row + X * 3, P, 3);
      else
        FSurface.WritePixel(X, Y, RGB(P[2], P[1], P[0]));
    }
  }
}

// --- Text output through Cairo (FreeType glyphs, fonts found by fontconfig) ---

namespace {

// Cairo and fontconfig keep font caches for the whole process; they are
// released at exit so that leak checkers see a clean end.
void ReleaseFontCachesAtExit() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    std::atexit([] {
      cairo_debug_reset_static_data();
      FcFini();
    });
  });
}

struct TCairoText {
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cr = nullptr;
  TCairoText(int Width, int Height) {
    ReleaseFontCachesAtExit();
    Surface = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(Width, 1), std::max(Height, 1));
    Cr = cairo_create(Surface);
  }
  ~TCairoText() {
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
  }
  TCairoText(const TCairoText&) = delete;
  TCairoText& operator=(const TCairoText&) = delete;

  void SelectFont(const TFont& Font) {
    cairo_select_font_face(
        Cr, Font.Name.c_str(),
        (Font.Style & fsItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        (Font.Style & fsBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // Points at 96 pixels per inch.
    cairo_set_font_size(Cr, std::max(Font.Size, 1) * 96.0 / 72.0);
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(Cr, Options);
    cairo_font_options_destroy(Options);
  }
};

struct TTextMetrics {
  int Width = 0;
  int Ascent = 0;
  int Height = 0;
};

TTextMetrics MeasureText(const TFont& Font, const std::string& Text) {
  TCairoText Ct(1, 1);
  Ct.SelectFont(Font);
  cairo_font_extents_t FontExtents;
  cairo_font_extents(Ct.Cr, &FontExtents);
  TTextMetrics M;
  M.Ascent = static_cast<int>(std::ceil(FontExtents.ascent));
  M.Height = M.Ascent + static_cast<int>(std::ceil(FontExtents.descent));
  if (!Text.empty()) {
    cairo_text_extents_t Extents;
    cairo_text_extents(Ct.Cr, Text.c_str(), &Extents);
    M.Width = static_cast<int>(std::lround(Extents.x_advance));
  }
  return M;
}

}  // namespace

int TCanvas::TextWidth(const std::string& Text) const {
  return MeasureText(Font, Text).Width;
}

int TCanvas::TextHeight(const std::string& Text) const {
  return MeasureText(Font, Text).Height;
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  if (Text.empty()) return;
  const TTextMetrics M = MeasureText(Font, Text);
  if (Brush.Style == TBrushStyle::bsSolid) FillRect(Rect(X, Y, X + M.Width, Y + M.Height));
  // Glyph coverage of the cell, plus room for overhanging glyph parts.
  const int Pad = M.Height;
  const int CellW = M.Width + 2 * Pad, CellH = M.Height + 2 * Pad;
  TCairoText Ct(CellW, CellH);
  Ct.SelectFont(Font);
  cairo_set_source_rgba(Ct.Cr, 0, 0, 0, 1);
  cairo_move_to(Ct.Cr, Pad, Pad + M.Ascent);
  cairo_show_text(Ct.Cr, Text.c_str());
  const double LineWidth = std::max(1.0, M.Height / 14.0);
  if (Font.Style & fsUnderline)
    cairo_rectangle(Ct.Cr, Pad, Pad + M.Ascent + LineWidth, M.Width, LineWidth);
  if (Font.Style & fsStrikeOut)
    cairo_rectangle(Ct.Cr, Pad, Pad + M.Ascent * 0.65, M.Width, LineWidth);
  cairo_fill(Ct.Cr);
  cairo_surface_flush(Ct.Surface);

  const uint8_t* Mask = cairo_image_surface_get_data(Ct.Surface);
  const int Stride = cairo_image_surface_get_stride(Ct.Surface);
  const uint8_t Fg[3] = {GetBValue(Font.Color), GetGValue(Font.Color), GetRValue(Font.Color)};
  for (int My = 0; My < CellH; ++My) {
    const int Dy = Y - Pad + My;
    if (Dy < 0 || Dy >= Height()) continue;
    uint8_t* Row = FSurface.SurfaceRow24(Dy);
    for (int Mx = 0; Mx < CellW; ++Mx) {
      const int A =
          Mask[static_cast<size_t>(My) * static_cast<size_t>(Stride) + static_cast<size_t>(Mx)];
      const int Dx = X - Pad + Mx;
      if (A == 0 || Dx < 0 || Dx >= Width()) continue;
      uint8_t Bgr[3];
      const TColor Old =
          Row ? RGB(Row[Dx * 3 + 2], Row[Dx * 3 + 1], Row[Dx * 3]) : FSurface.ReadPixel(Dx, Dy);
      const uint8_t OldBgr[3] = {GetBValue(Old), GetGValue(Old), GetRValue(Old)};
      for (int C = 0; C < 3; ++C)
        Bgr[C] = static_cast<uint8_t>((OldBgr[C] * (255 - A) + Fg[C] * A + 127) / 255);
      if (Row)
        std::memcpy(Row + Dx * 3, Bgr, 3);
      else
        FSurface.WritePixel(Dx, Dy, RGB(Bgr[2], Bgr[1], Bgr[0]));
    }
  }
}

}  // namespace vev
