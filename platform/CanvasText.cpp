// Text on the canvas through Cairo: FreeType glyphs of fonts found by
// fontconfig (a family that does not exist falls back to fontconfig's default).
#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/CoverageMask.h"

namespace vev {

namespace {

// Glyphs taller than this many pixels are filled as outlines instead of being
// rendered and cached as glyph images.
constexpr double kLargestCachedGlyph = 256;

double FontPixelSize(const TFont& Font) {
  // Points at 96 pixels per inch.
  return std::clamp(Font.Size, 1, kMaxFontSize) * 96.0 / 72.0;
}

void SelectFont(cairo_t* Cr, const TFont& Font) {
  cairo_select_font_face(
      Cr, Font.Name.c_str(),
      (Font.Style & fsItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
      (Font.Style & fsBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(Cr, FontPixelSize(Font));
  cairo_font_options_t* Options = cairo_font_options_create();
  cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(Cr, Options);
  cairo_font_options_destroy(Options);
}

struct TTextMetrics {
  int Width = 0;
  int Ascent = 0;
  int Height = 0;
};

TTextMetrics MeasureText(const TFont& Font, const std::string& Text) {
  ReleaseFontCachesAtExit();
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* Cr = cairo_create(Surface);
  SelectFont(Cr, Font);
  cairo_font_extents_t FontExtents;
  cairo_font_extents(Cr, &FontExtents);
  TTextMetrics M;
  M.Ascent = static_cast<int>(std::ceil(FontExtents.ascent));
  M.Height = M.Ascent + static_cast<int>(std::ceil(FontExtents.descent));
  if (!Text.empty()) {
    cairo_text_extents_t Extents;
    cairo_text_extents(Cr, Text.c_str(), &Extents);
    M.Width = static_cast<int>(std::lround(Extents.x_advance));
  }
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
  return M;
}

// The pixels glyphs of Text at (X, Y) may reach: the text cell with a margin of
// one line height for overhanging glyph parts, plus Extra on every side.
TRect GlyphRegion(int X, int Y, const TTextMetrics& M, int Extra) {
  const int64_t Pad = int64_t{M.Height} + Extra;
  auto Clamp = [](int64_t V) {
    return static_cast<int>(std::clamp<int64_t>(V, -kMaxCoordinate, kMaxCoordinate));
  };
  return Rect(Clamp(X - Pad), Clamp(Y - Pad), Clamp(int64_t{X} + M.Width + Pad),
              Clamp(int64_t{Y} + M.Height + Pad));
}

// Adds the glyph outlines of Text, its baseline starting at (X, Baseline).
void AddTextPath(cairo_t* Cr, double X, double Baseline, const std::string& Text) {
  cairo_move_to(Cr, X, Baseline);
  cairo_text_path(Cr, Text.c_str());
}

}  // namespace

int TCanvas::TextAscent() const {
  return MeasureText(Font, "").Ascent;
}

int TCanvas::TextWidth(const std::string& Text) const {
  return MeasureText(Font, Text).Width;
}

int TCanvas::TextHeight(const std::string& Text) const {
  return MeasureText(Font, Text).Height;
}

TSize TCanvas::TextExtent(const std::string& Text) const {
  const TTextMetrics M = MeasureText(Font, Text);
  return {M.Width, M.Height};
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  if (Text.empty()) return;
  const TTextMetrics M = MeasureText(Font, Text);
  if (Brush.Style == TBrushStyle::bsSolid) FillRect(Rect(X, Y, X + M.Width, Y + M.Height));
  TCoverageMask Mask(*this, GlyphRegion(X, Y, M, 0), true);
  if (Mask.Empty()) return;
  cairo_t* Cr = Mask.Cr();
  SelectFont(Cr, Font);
  const double Baseline = static_cast<double>(Y) + M.Ascent;
  if (FontPixelSize(Font) > kLargestCachedGlyph) {
    AddTextPath(Cr, X, Baseline, Text);
  } else {
    cairo_move_to(Cr, X, Baseline);
    cairo_show_text(Cr, Text.c_str());
  }
  const double LineWidth = std::max(1.0, M.Height / 14.0);
  if (Font.Style & fsUnderline) cairo_rectangle(Cr, X, Baseline + LineWidth, M.Width, LineWidth);
  if (Font.Style & fsStrikeOut) cairo_rectangle(Cr, X, Y + M.Ascent * 0.65, M.Width, LineWidth);
  cairo_fill(Cr);
  Mask.Paint(*this, Font.Color);
}

void TCanvas::TextOutline(int X, int Y, const std::string& Text) {
  if (Text.empty() || Pen.Style == TPenStyle::psClear) return;
  const TTextMetrics M = MeasureText(Font, Text);
  TCoverageMask Mask(*this, GlyphRegion(X, Y, M, PenWidthOf(Pen)), Antialias);
  if (Mask.Empty()) return;
  cairo_t* Cr = Mask.Cr();
  SelectFont(Cr, Font);
  AddTextPath(Cr, X, static_cast<double>(Y) + M.Ascent, Text);
  ApplyPen(Cr, Pen);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(Cr);
  Mask.Paint(*this, Pen.Color);
}

}  // namespace vev
