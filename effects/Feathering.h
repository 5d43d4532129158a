// Mixes two bitmaps pixel by pixel under the control of a grey mask.
#pragma once

#include "platform/Bitmap.h"

namespace vev {

class TFeathering {
 public:
  // Dest := Top where the mask is white, Bottom where it is black, and
  // (w * top + (255 - w) * bottom) div 255 between, w being the mask pixel's
  // red byte. Dest takes Top's size; Bottom and Mask must be at least as large
  // (EInvalidGraphic otherwise). Dest may be Top or Bottom itself.
  static void FeatherBlend(const TBitmap& Top, const TBitmap& Bottom, TBitmap& Dest, const TBitmap& Mask);
};

}  // namespace vev
