/*
 * Implements the Cairo mask that canvas drawing uses. The constructor clips the requested region
 * to the canvas and makes an 8-bit alpha surface of that size, translated so that paths are given
 * in canvas pixels. Clear wipes the mask between a fill and a stroke, and Paint blends the
 * coverage onto the canvas row by row. The file also holds the pen helpers and a once-only exit
 * hook that frees Cairo's and fontconfig's static data.
 */
#include "platform/CoverageMask.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vev {

void ReleaseFontCachesAtExit() {
  static std::once_flag Once;
  // call_once registers the atexit handler a single time, however many masks or measurements call
  // this.
  std::call_once(Once, [] {
    std::atexit([] {
      cairo_debug_reset_static_data();
      FcFini();
    });
  });
}

int PenWidthOf(const TPen& Pen) {
  // A width of 0 or below draws as 1.
  return std::clamp(Pen.Width, 1, kMaxPenWidth);
}

void ApplyPen(cairo_t* Cr, const TPen& Pen) {
  const double W = PenWidthOf(Pen);
  cairo_set_line_width(Cr, W);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  const double Dash[2] = {3 * W, W}, Dot[2] = {W, W};
  if (Pen.Style == TPenStyle::psDash)
    cairo_set_dash(Cr, Dash, 2, 0);
  else if (Pen.Style == TPenStyle::psDot)
    cairo_set_dash(Cr, Dot, 2, 0);
  else
    cairo_set_dash(Cr, nullptr, 0, 0);
}

TCoverageMask::TCoverageMask(const TCanvas& Canvas, const TRect& Region, bool Antialias) {
  ReleaseFontCachesAtExit();
  FRegion = Rect(std::max(Region.Left, 0), std::max(Region.Top, 0),
                 std::min(Region.Right, Canvas.Width()), std::min(Region.Bottom, Canvas.Height()));
  // A region outside the canvas, such as Left 500 on a 400-wide canvas, gives Right 400 < Left and
  // collapses to an empty rect that Empty() reports. The surface is still created at 1x1, so FCr
  // is always usable.
  if (FRegion.IsEmpty()) FRegion = TRect{};
  FSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(FRegion.Width(), 1),
                                        std::max(FRegion.Height(), 1));
  FCr = cairo_create(FSurface);
  cairo_translate(FCr, -FRegion.Left, -FRegion.Top);
  cairo_set_antialias(FCr, Antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // On an A8 surface only the source's alpha matters; opaque means a full stroke or fill gives
  // coverage 255.
  cairo_set_source_rgba(FCr, 0, 0, 0, 1);
}

TCoverageMask::~TCoverageMask() {
  cairo_destroy(FCr);
  cairo_surface_destroy(FSurface);
}

void TCoverageMask::Clear() {
  cairo_new_path(FCr);
  // The flush before writing bytes directly and mark_dirty after keep Cairo's view of the surface
  // and its memory in step; stride times height also clears each row's padding.
  cairo_surface_flush(FSurface);
  const int Stride = cairo_image_surface_get_stride(FSurface);
  std::memset(
      cairo_image_surface_get_data(FSurface), 0,
      static_cast<size_t>(Stride) * static_cast<size_t>(cairo_image_surface_get_height(FSurface)));
  cairo_surface_mark_dirty(FSurface);
}

void TCoverageMask::Paint(TCanvas& Canvas, TColor Color) {
  if (Empty()) return;
  cairo_surface_flush(FSurface);
  const uint8_t* Mask = cairo_image_surface_get_data(FSurface);
  const size_t Stride = static_cast<size_t>(cairo_image_surface_get_stride(FSurface));
  const uint8_t Fg[3] = {GetBValue(Color), GetGValue(Color), GetRValue(Color)};
  for (int Y = FRegion.Top; Y < FRegion.Bottom; ++Y) {
    // Rows are Stride bytes apart, which may be more than the region's width.
    const uint8_t* M = Mask + static_cast<size_t>(Y - FRegion.Top) * Stride;
    uint8_t* Row = Canvas.Row24(Y);
    for (int X = FRegion.Left; X < FRegion.Right; ++X) {
      const int A = M[X - FRegion.Left];
      if (A == 0) continue;
      // Rows for which Row24 gives null are read and written pixel by pixel through the canvas
      // instead.
      const TColor Old = Row ? RGB(Row[X * 3 + 2], Row[X * 3 + 1], Row[X * 3]) : Canvas.Pixel(X, Y);
      const uint8_t OldBgr[3] = {GetBValue(Old), GetGValue(Old), GetRValue(Old)};
      uint8_t Bgr[3];
      for (int C = 0; C < 3; ++C)
        Bgr[C] = static_cast<uint8_t>((OldBgr[C] * (255 - A) + Fg[C] * A + 127) / 255);
      if (Row)
        std::memcpy(Row + X * 3, Bgr, 3);
      else
        Canvas.SetPixel(X, Y, RGB(Bgr[2], Bgr[1], Bgr[0]));
    }
  }
}

}  // namespace vev
