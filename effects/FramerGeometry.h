// The sizes and the picture opening of a frame layer: the border width, the
// canvas, the opening's rectangle and shape row by row, the shadow size and
// the size the layer gives a picture.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "effects/Framer.h"
#include "platform/Graphic.h"

namespace vev {

// A * B / C rounded to the nearest integer, halves away from zero, in 64 bits.
int64_t MulDivRound(int64_t A, int64_t B, int64_t C);

struct TFrameGeometry {
  double Z = 0;    // the border width
  int Border = 0;  // the border width rounded (s)
  int Shadow = 0;  // the shadow size (d)
  int CanvasWidth = 0, CanvasHeight = 0;
  TRect Inner;    // where the picture goes, inside the border
  TRect Opening;  // the rectangle of the opening's shape (a centred square for the square styles)
};

// The geometry of Layer on a Width x Height picture. Borders are limited to a
// quarter of either side and shadows to half of it; negative or undefined
// sizes count as 0.
TFrameGeometry FrameGeometry(const TFramer& Layer, int Width, int Height, bool Additive);

// The size of the picture Layer gives a Width x Height picture, shadow
// included; in 64 bits so that no stack of layers overflows.
void FramedSize(const TFramer& Layer, int64_t& Width, int64_t& Height, bool Additive);

// The inside of a shape row by row: row Y covers columns [First, Last).
class TShapeRows {
 public:
  static TShapeRows Whole(int Width, int Height);
  static TShapeRows None(int Height);
  // The rounded rectangle over R whose corners are quarter ellipses of
  // CornerWidth x CornerHeight (limited to R's size): a pixel is inside when
  // its centre lies in the shape. Corners of 0 give R, corners of R's size
  // the inscribed ellipse.
  static TShapeRows RoundRect(const TRect& R, int CornerWidth, int CornerHeight, int Height);
  std::pair<int, int> Row(int Y) const {
    return Y >= 0 && Y < static_cast<int>(FRows.size()) ? FRows[static_cast<size_t>(Y)]
                                                        : std::pair<int, int>{0, 0};
  }

 private:
  std::vector<std::pair<int, int>> FRows;
};

// The opening of Style over the geometry's Opening rectangle.
TShapeRows OpeningShape(TFrameStyle Style, const TFrameGeometry& G);

}  // namespace vev
