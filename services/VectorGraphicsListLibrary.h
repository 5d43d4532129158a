// An ordered list of vector shapes that draws them on a canvas. The list does
// not own its shapes: their creator frees them, and destroying the list leaves
// them alive.
#pragma once

#include <cstddef>
#include <vector>

#include "services/VectorGraphicsNodeLibrary.h"

namespace vev {

class TVectorGraphicsList {
 public:
  TVectorGraphicsList() = default;
  ~TVectorGraphicsList();
  TVectorGraphicsList(const TVectorGraphicsList&) = delete;
  TVectorGraphicsList& operator=(const TVectorGraphicsList&) = delete;

  // Appends Node (not owned); gives its index. Empty entries are skipped when drawing.
  size_t Add(TVectorGraphicsNode* Node);
  size_t Count() const { return FItems.size(); }
  TVectorGraphicsNode* Items(size_t Index) const { return FItems.at(Index); }
  // Removes the entries from the last to the first; the shapes stay alive.
  void Clear();

  // For each shape in list order: the canvas's pen takes the shape's colour,
  // style and width, the brush is clear, and the shape is drawn at its own
  // size. (Pens always paint their colour over what is there.)
  void DrawOutlines(TCanvas& Canvas) const;
  // Draws each shape in list order grown by Inflate pen widths, with the
  // canvas's current pen and brush.
  void DrawInflated(TCanvas& Canvas, int Inflate) const;

 private:
  std::vector<TVectorGraphicsNode*> FItems;
};

}  // namespace vev
