// The row kernel of the VEV weight mask before softening: the grey of each
// pixel (0.299 red, 0.587 green, 0.114 blue), darkened in the midtones by the
// self blend at strength 128, and made 255 where that exceeds the threshold.
// The mask's three channels are equal, so it is kept as one byte a pixel.
#pragma once

#include <cstdint>

#include "raster/BasicTransforms.h"

namespace vev {

class TVevMask {
 public:
  explicit TVevMask(uint8_t Threshold);
  // The mask values of Width 24-bit pixels (blue, green, red) into Out.
  void Row(const uint8_t* Bgr, uint8_t* Out, int Width) const;
  // The same from grey values in place.
  void MapGrey(uint8_t* Grey, int Width) const;

 private:
  TGreyWeights FGrey;
  uint8_t FTable[256];
};

}  // namespace vev
