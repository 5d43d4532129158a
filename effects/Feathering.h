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
  static void FeatherBlend(const TBitmap& Top, const TBitmap& Bottom, TBitmap& Dest,
                           const TBitmap& Mask);

  // The row kernel of FeatherBlend on Width pixels of 24-bit rows:
  // d = (w * t + (255 - w) * b) div 255, w the red (third) byte of each mask
  // pixel (w = 255 copies the top pixel, which the formula also gives).
  // FeatherRow picks the fastest kernel of the machine; every kernel gives the
  // bytes of FeatherRowScalar. D may be T or B.
  static void FeatherRow(const uint8_t* T, const uint8_t* B, const uint8_t* M, uint8_t* D,
                         int Width);
  static void FeatherRowScalar(const uint8_t* T, const uint8_t* B, const uint8_t* M, uint8_t* D,
                               int Width);
  // The same with a grey mask of one byte a pixel (the weight w itself): the
  // bytes of FeatherRow with a mask whose red bytes are M8's.
  static void FeatherRowGrey(const uint8_t* T, const uint8_t* B, const uint8_t* M8, uint8_t* D,
                             int Width);
  static void FeatherRowGreyScalar(const uint8_t* T, const uint8_t* B, const uint8_t* M8,
                                   uint8_t* D, int Width);
};

}  // namespace vev
