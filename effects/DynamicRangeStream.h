// The VEV operation on pictures that are read and written a band of rows at
// a time: the two versions are decoded on their own threads, and the mask
// band (grey, midtone darkening and threshold), its softening (the 7 x 7 blur
// over a sliding window of 7 mask rows for "Light", the separable blur over
// the rows its extent reaches for "Heavy") and the mix are made as soon as
// the rows they need are in, each band written before the next is made.
// Memory stays a few hundred rows whatever the picture's height. The bytes
// are those of TEffectProcessor::DynamicRange on the whole pictures: the same
// row kernels make them.
#pragma once

#include <cstdint>

#include "platform/Object.h"

namespace vev {

class TRowReader;
class TRowWriter;

class TDynamicRangeStream : public TObject {
 public:
  TDynamicRangeStream(uint8_t Value, uint8_t Method);
  std::string ClassName() const override { return "TDynamicRangeStream"; }

  // 0 at the start, once per written row when the percentage changes, 100 at the end.
  TProgressEvent OnProgress;

  // Writes the blend of Dark and Light (of Dark's size; raises when Light's
  // size differs) to Out and finishes it. Without Light both versions come
  // from Dark as for one photo: the dark one darkened (multiply at strength
  // 100), the light one lightened twice (screen at strength 100). Errors of
  // either reader or of the writer propagate; the threads end first.
  void Run(TRowReader& Dark, TRowReader* Light, TRowWriter& Out);

 private:
  uint8_t FValue;
  uint8_t FMethod;
};

}  // namespace vev
