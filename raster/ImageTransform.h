// Base of all raster transforms: an object the caller creates, configures,
// applies once and frees.
#pragma once

#include <cstdint>

#include "platform/Object.h"

namespace vev {

class TDibGraphic;

class TImageTransform : public TObject {
 public:
  std::string ClassName() const override { return "TImageTransform"; }

  // Transforms Graphic in place. Base: ApplyOnDest into a temporary image,
  // then Graphic.Assign(temporary).
  virtual void Apply(TDibGraphic& Graphic);
  // Writes the result into Dest, leaving Source unchanged. Base: fails with
  // Method "ApplyOnDest" not implemented for TXxx class.
  virtual void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest);

  TProgressEvent OnProgress;

 protected:
  // Sets the last percent to 255 and reports 0.
  void BeginProgress();
  // Reports Index of Count (0 .. Count - 1).
  void StepProgress(int64_t Index, int64_t Count);
  void EndProgress();

  uint8_t FLastPercent = 255;
};

}  // namespace vev
