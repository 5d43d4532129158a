#include "effects/CaptionPainter.h"

namespace vev {

void TCaptionPainter::Draw(TGraphic&) const {}

}  // namespace vev
