// The STN placeholder: whatever the file holds, loading it by name gives the
// program's own 140 x 140 picture of 256 colours. Streams are read and
// written as portable pixmaps.
#pragma once

#include "formats/PpmGraphic.h"

namespace vev {

constexpr int kStnPictureSide = 140;

class TStnGraphic : public TPpmGraphic {
 public:
  std::string ClassName() const override { return "TStnGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TStnGraphic>();
  }

  // Ignores the file and takes the built-in picture.
  void LoadFromFile(const std::string& FileName) override;
};

// Draws the built-in picture into Graphic: ifColor256, 140 x 140. The palette
// runs from dark blue through orange to white (entry 255 is black); each
// pixel is the number of steps, up to 255, in which the point it stands for
// escapes the set z -> z * z + c over -2.1..0.7 (x) and -1.4..1.4 (y),
// counted in fixed point with 16 fraction bits.
void DrawStnPicture(TDibGraphic& Graphic);

}  // namespace vev
