// Paints one caption onto a graphic: the text is drawn at three times its
// final size on a copy of the picture's pixels under the caption box, then
// scaled down (which smooths it) and put back, opaquely or screen-blended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/CaptionLayout.h"
#include "effects/ImageCaption.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Graphic.h"

namespace vev {

// The most pixels any working bitmap of a caption may have. A caption whose
// working bitmaps would need more at three times its size is drawn at twice
// or at its own size instead; one that does not fit even then raises
// EOutOfResources("The caption is too large to draw").
constexpr int64_t kMaxCaptionWorkPixels = int64_t{1} << 26;

class TCaptionPainter {
 public:
  explicit TCaptionPainter(const TImageCaption& Caption) : FCaption(Caption) {}
  // Paints onto a raster image or a working bitmap directly, onto any other
  // graphic through a 24-bit copy assigned back at the end.
  void Draw(TGraphic& Graphic) const;
  // Paints onto the pixels of Target (the whole canvas is the picture).
  void Paint(TCanvas& Target) const;

  // How many times the final size the caption is drawn at for a box of
  // Width x Height on this caption (3, or 2 or 1 for boxes too large); 0
  // when even its own size is too large.
  int SupersamplingFor(int Width, int Height) const;

 private:
  void DrawBoxShape(TCanvas& Canvas, const TRect& Area, int Corner) const;
  void DrawLines(TCanvas& Canvas, const std::vector<std::string>& Lines, int Top,
                 const TCaptionLayout& Layout) const;
  // Work (and with a mask only its pixels under the mask's white) onto the
  // picture, centred over Box.
  void PutOnPicture(TCanvas& Target, TBitmap& Work, const TBitmap* Mask, const TRect& Box) const;

  const TImageCaption& FCaption;
};

}  // namespace vev
