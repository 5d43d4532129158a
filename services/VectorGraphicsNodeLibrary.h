// Vector shapes: rectangles and rounded rectangles given by two corners and a
// pen, that draw themselves on a canvas at their own size or grown outward by
// a multiple of their pen width, and offer four corner handles for editing.
#pragma once

#include <memory>

#include "platform/Canvas.h"
#include "platform/Object.h"
#include "services/VectorLineLibrary.h"

namespace vev {

class TVectorGraphicsNode : public TObject {
 public:
  TVectorGraphicsNode(TColor PenColor, TPenStyle PenStyle, int PenWidth, TPoint FirstCorner,
                      TPoint SecondCorner);
  std::string ClassName() const override { return "TVectorGraphicsNode"; }

  TColor PenColor;
  TPenStyle PenStyle;
  int PenWidth;  // also the unit by which Draw grows the shape
  TPoint FirstCorner;
  TPoint SecondCorner;
  bool Selected = false;  // kept for editors; no operation here uses it

  // Draws the shape with the canvas's pen and brush, grown by Inflate pen
  // widths on every side (InflatedRect).
  virtual void Draw(TCanvas& Canvas, int Inflate) const = 0;
  // Moves both corners by Delta.
  virtual void Offset(const TPoint& Delta) = 0;
  virtual void DrawHandles(TCanvas& Canvas, TColor HandlePenColor, int HandleSize,
                           TColor HandleFillColor) const = 0;
  // 1 to 4 for the corner handle that (X, Y) hits, 0 for none.
  virtual int HandleAt(int X, int Y, int HandleSize) const = 0;

  // The corners Draw uses: with k = Inflate * PenWidth and d the signs of
  // SecondCorner - FirstCorner on each axis (-1, 0 or 1), FirstCorner - k * d
  // and SecondCorner + k * d, so the shape grows by k on every side whichever
  // corner is which, and not along an axis on which both corners coincide.
  // Coordinates are held within +-kMaxCoordinate.
  TRect InflatedRect(int Inflate) const;
  // True when the shape drawn with Inflate and a 1-pixel pen fills every pixel
  // of Area.
  virtual bool Covers(const TRect& Area, int Inflate) const;
};

// A shape given by its bounding rectangle: moving and the corner handles.
class TBoundingRectangle : public TVectorGraphicsNode {
 public:
  TBoundingRectangle(TColor PenColor, TPenStyle PenStyle, int PenWidth, TPoint FirstCorner,
                     TPoint SecondCorner);
  std::string ClassName() const override { return "TBoundingRectangle"; }

  void Offset(const TPoint& Delta) override;
  // Handles at FirstCorner, SecondCorner, (FirstCorner.X, SecondCorner.Y) and
  // (SecondCorner.X, FirstCorner.Y), in this order.
  void DrawHandles(TCanvas& Canvas, TColor HandlePenColor, int HandleSize,
                   TColor HandleFillColor) const override;
  // The first of those handles that (X, Y) hits, numbered 1 to 4 in that order.
  int HandleAt(int X, int Y, int HandleSize) const override;

 private:
  TPoint HandlePoint(int Index) const;

  std::unique_ptr<TLineHandler> FLineHandler;
};

class TRectangleNode : public TBoundingRectangle {
 public:
  using TBoundingRectangle::TBoundingRectangle;
  std::string ClassName() const override { return "TRectangleNode"; }
  void Draw(TCanvas& Canvas, int Inflate) const override;
};

class TRoundRectangleNode : public TBoundingRectangle {
 public:
  using TBoundingRectangle::TBoundingRectangle;
  std::string ClassName() const override { return "TRoundRectangleNode"; }
  // Width and height of the ellipse that rounds each corner.
  int CornerSize = 50;
  void Draw(TCanvas& Canvas, int Inflate) const override;
  bool Covers(const TRect& Area, int Inflate) const override;
};

}  // namespace vev
