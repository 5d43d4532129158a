// Paints one caption onto a graphic: the text is drawn at three times its
// final size on a copy of the picture's pixels under the caption box, then
// scaled down (which smooths it) and put back, opaquely or screen-blended.
#pragma once

#include "effects/ImageCaption.h"
#include "platform/Graphic.h"

namespace vev {

// The most pixels a working bitmap of a caption may have. A caption whose
// box would need more at three times its size is drawn at twice or at its
// own size instead; one that does not fit even then is not drawn.
constexpr int64_t kMaxCaptionWorkPixels = int64_t{1} << 26;

class TCaptionPainter {
 public:
  explicit TCaptionPainter(const TImageCaption& Caption) : FCaption(Caption) {}
  void Draw(TGraphic& Graphic) const;

 private:
  const TImageCaption& FCaption;
};

}  // namespace vev
