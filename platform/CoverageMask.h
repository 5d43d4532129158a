// A coverage mask over part of a canvas, drawn by Cairo: paths are filled or
// stroked into it in the canvas's own pixel coordinates, and the coverage is
// then blended onto the canvas in one colour. The mask is never larger than the
// part of the canvas it covers, however far the paths reach.
#pragma once

#include <cairo.h>

#include "platform/Canvas.h"

namespace vev {

class TCoverageMask {
 public:
  // Region: the pixels the drawing may touch; it is clipped to the canvas.
  TCoverageMask(const TCanvas& Canvas, const TRect& Region, bool Antialias);
  ~TCoverageMask();
  TCoverageMask(const TCoverageMask&) = delete;
  TCoverageMask& operator=(const TCoverageMask&) = delete;

  // True when the region lies wholly outside the canvas: nothing to draw.
  bool Empty() const { return FRegion.IsEmpty(); }
  // The Cairo context, its user space being the canvas's pixel coordinates.
  cairo_t* Cr() const { return FCr; }
  // Clears the coverage and the current path.
  void Clear();
  // Blends Color onto the canvas: c' = (c * (255 - a) + Color * a + 127) div 255
  // for coverage a, so full coverage paints Color exactly.
  void Paint(TCanvas& Canvas, TColor Color);

 private:
  TRect FRegion;
  cairo_surface_t* FSurface = nullptr;
  cairo_t* FCr = nullptr;
};

// The pen's width (limited to 1 .. kMaxPenWidth) as Cairo's line width.
int PenWidthOf(const TPen& Pen);
// Sets Cairo's line width, dashes (psDash 3w on, w off; psDot w on, w off, w
// the width), mitred joins and flat caps after Pen.
void ApplyPen(cairo_t* Cr, const TPen& Pen);

// Cairo's font cache and fontconfig's are process-wide; the first user asks for
// their release at exit so that leak checkers see a clean end.
void ReleaseFontCachesAtExit();

}  // namespace vev
