/*
 * Holds an ordered list of pointers to vector graphic nodes and draws them on a canvas. Add
 * appends a node and returns its index. DrawOutlines gives each node its own pen and an empty
 * brush before drawing, while DrawInflated passes an inflate amount and keeps the canvas's current
 * pen and brush. Null entries are skipped by both draws.
 */
#include "services/VectorGraphicsListLibrary.h"

namespace vev {

TVectorGraphicsList::~TVectorGraphicsList() {
  Clear();
}

// The returned index is the node's position, 0 for the first node added.
size_t TVectorGraphicsList::Add(TVectorGraphicsNode* Node) {
  FItems.push_back(Node);
  return FItems.size() - 1;
}

void TVectorGraphicsList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

void TVectorGraphicsList::DrawOutlines(TCanvas& Canvas) const {
  for (const TVectorGraphicsNode* Node : FItems) {
    if (!Node) continue;
    Canvas.Pen.Color = Node->PenColor;
    Canvas.Pen.Style = Node->PenStyle;
    Canvas.Pen.Width = Node->PenWidth;
    // A clear brush draws the shapes as outlines only, with no fill.
    Canvas.Brush.Style = TBrushStyle::bsClear;
    // 0: drawn at its own size, without inflating.
    Node->Draw(Canvas, 0);
  }
}

// Pen and brush are left as the caller set them, so each node is drawn with the same canvas state.
void TVectorGraphicsList::DrawInflated(TCanvas& Canvas, int Inflate) const {
  for (const TVectorGraphicsNode* Node : FItems)
    if (Node) Node->Draw(Canvas, Inflate);
}

}  // namespace vev
