// Removes isolated dots from black-and-white images.
#pragma once

#include <cstdint>

#include "raster/ImageTransform.h"

namespace vev {

class TDespeckleTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TDespeckleTransform"; }
  // Dest becomes a copy of Source, despeckled when Source is black and white.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  // Which inner pixels are specks, by the neighbours of the same value: 0 none
  // of the eight, 2 at most two of the four edge neighbours, any other value
  // (the default 1) none of the four edge neighbours.
  uint8_t NeighbourRule() const { return FNeighbourRule; }
  void SetNeighbourRule(uint8_t Value) { FNeighbourRule = Value; }
  // Pixels the last run changed.
  int32_t ChangedCount() const { return FChangedCount; }

 private:
  uint8_t FNeighbourRule = 1;
  int32_t FChangedCount = 0;
};

}  // namespace vev
