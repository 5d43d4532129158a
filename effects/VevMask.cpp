/*
 * Builds all 256 mask values once, so each pixel costs one grey weighting and one table read.
 */
#include "effects/VevMask.h"

#include "effects/Blender.h"

namespace vev {

namespace {
// The weights of the grey conversion's defaults.
TGreyWeights DefaultGrey() {
  const TConvertToGrayTransform ToGray;
  return TGreyWeights(ToGray.RedWeight(), ToGray.GreenWeight(), ToGray.BlueWeight());
}
}  // namespace

TVevMask::TVevMask(uint8_t Threshold) : FGrey(DefaultGrey()) {
  for (int V = 0; V < 256; ++V) {
    const uint8_t M = TBlender::BlendValue(bmMidtoneDarken, V, V, 128);
    // Darkened values above Threshold become 255 and the rest stay as they are; e.g. Threshold 200
    // keeps a darkened 150 at 150.
    FTable[V] = M > Threshold ? 255 : M;
  }
}

void TVevMask::Row(const uint8_t* Bgr, uint8_t* Out, int Width) const {
  FGrey.Row(Bgr, Out, Width);
  MapGrey(Out, Width);
}

void TVevMask::MapGrey(uint8_t* Grey, int Width) const {
  for (int X = 0; X < Width; ++X) Grey[X] = FTable[Grey[X]];
}

}  // namespace vev
