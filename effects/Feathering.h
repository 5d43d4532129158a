// Mixes two bitmaps pixel by pixel under the control of a grey mask, and gives
// a picture a soft-edged shape through a mask made of vector shapes.
#pragma once

#include <memory>

#include "platform/Bitmap.h"

namespace vev {

class TVectorGraphicsList;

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

  // Dest := a new bitmap of Source's size and pixel format filled with Color,
  // with the outlines of Shapes drawn on it (each with its own pen, hard-edged,
  // not filled). Whatever Dest held before is freed. For an indexed Source,
  // Dest has 24 bits (a new palette could not hold Color and the pens).
  static void MakeBackground(const TVectorGraphicsList& Shapes, const TBitmap& Source, TColor Color,
                             std::unique_ptr<TBitmap>& Dest);
  // Dest := a new bitmap of Source's size, black, on which for i = 1 to Steps
  // the shapes are drawn filled in the grey MulDiv(255, i, Steps), each grown
  // by Steps - i of its pen widths, hard-edged: white inside the shapes,
  // falling off to black over Steps - 1 pen widths outside. Dest has Source's
  // pixel format, or 24 bits when Source's is indexed (its palette could not
  // hold the greys). Steps of 0 or less give a black mask. Steps whose shapes
  // are wholly painted over by later ones are not drawn, so a huge Steps costs
  // no more than the steps that show.
  static void MakeFeatherMask(const TVectorGraphicsList& Shapes, const TBitmap& Source, int Steps,
                              std::unique_ptr<TBitmap>& Dest);
  // Dest := Picture inside the shapes and Color outside, with a soft edge of
  // Steps - 1 pen widths outside their outline: FeatherBlend of a copy of
  // Picture over MakeBackground under MakeFeatherMask. Nothing happens when
  // Dest is null; Dest may be Picture itself.
  static void FeatherShape(const TVectorGraphicsList& Shapes, const TBitmap& Picture, int Steps,
                           TColor Color, TBitmap* Dest);
};

}  // namespace vev
