#include "raster/ImageTransform.h"

#include "raster/DibGraphic.h"
#include "raster/ZazuvazaError.h"

namespace vev {

void TImageTransform::Apply(TDibGraphic& Graphic) {
  TDibGraphic Temporary;
  ApplyOnDest(Graphic, Temporary);
  Graphic.Assign(&Temporary);
}

void TImageTransform::ApplyOnDest(const TDibGraphic&, TDibGraphic&) {
  throw EZazuvazaError(
      Format("Method %s not implemented for %s class", "\"ApplyOnDest\"", ClassName().c_str()));
}

void TImageTransform::BeginProgress() {
  FLastPercent = 255;
  FLastPercent = ReportProgress(this, 0, 0, FLastPercent, 100, OnProgress);
}

void TImageTransform::StepProgress(int64_t Index, int64_t Count) {
  FLastPercent = ReportProgress(this, Index, 0, FLastPercent, Count - 1, OnProgress);
}

void TImageTransform::EndProgress() { FLastPercent = ReportProgress(this, 100, 0, FLastPercent, 100, OnProgress); }

}  // namespace vev
