// A drawing surface on a raster: rectangle fills, single pixels, outlined and
// filled shapes, text, copies between canvases and stretched drawing of
// graphics without smoothing. Whatever holds pixels (the working
// bitmap, the raster image) offers itself to a canvas as a TCanvasSurface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Graphic.h"

namespace vev {

class TCanvasSurface {
 public:
  virtual ~TCanvasSurface() = default;
  virtual int SurfaceWidth() const = 0;
  virtual int SurfaceHeight() const = 0;
  // Row Y (counted from the top) as blue, green, red bytes, or nullptr when the
  // surface keeps its pixels in another layout; then pixels go one by one.
  virtual uint8_t* SurfaceRow24(int Y) = 0;
  virtual TColor ReadPixel(int X, int Y) const = 0;
  virtual void WritePixel(int X, int Y, TColor Color) = 0;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear };

// Style bits of a font.
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TBrush {
  TColor Color = clWhite;
  // The background of text: bsSolid fills each text cell with Color first,
  // bsClear leaves it. FillRect always fills.
  TBrushStyle Style = TBrushStyle::bsSolid;
};

// The font of text output: a fontconfig family name, a size in points (at 96
// pixels per inch), a colour and fs* style bits.
struct TFont {
  std::string Name = "DejaVu Sans";
  int Size = 8;
  TColor Color = clBlack;
  uint8_t Style = 0;
};

enum class TPenStyle : uint8_t { psSolid, psDash, psDot, psClear };

// The outline of shapes and of TextOutline. Widths below 1 draw 1 pixel wide;
// widths above kMaxPenWidth draw kMaxPenWidth wide.
struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = TPenStyle::psSolid;
};

// Fills Out[0 .. Count-1] with the blue, green, red bytes of source row SrcY at
// the source columns SrcX[0 .. Count-1].
using TStretchRowReader = std::function<void(int SrcY, const int* SrcX, int Count, uint8_t* Out)>;

// Shapes and text keep their coordinates within +-kMaxCoordinate (16 times the
// largest image side), their pens within kMaxPenWidth (4 times it) and font
// sizes within 1 to kMaxFontSize points. On pictures within the image limits
// only ellipses and rounded rectangles reaching beyond kMaxCoordinate, and pens
// wider than kMaxPenWidth whose path lies far off the picture, show it.
constexpr int kMaxCoordinate = 1 << 20;
constexpr int kMaxPenWidth = 1 << 18;
constexpr int kMaxFontSize = 3000;

class TCanvas {
 public:
  explicit TCanvas(TCanvasSurface& Surface) : FSurface(Surface) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  TFont Font;
  // Shapes and outlined text blend their edges into the surface; without it
  // every pixel is either painted fully or left (text is always smoothed).
  bool Antialias = true;

  int Width() const { return FSurface.SurfaceWidth(); }
  int Height() const { return FSurface.SurfaceHeight(); }

  // Fills Rect (clipped to the surface) with the brush colour.
  void FillRect(const TRect& Rect);
  TColor Pixel(int X, int Y) const;
  // Row Y as blue, green, red bytes when the surface keeps 24-bit rows, else nullptr.
  uint8_t* Row24(int Y) { return FSurface.SurfaceRow24(Y); }
  void SetPixel(int X, int Y, TColor Color);

  // Shapes in R, whose right and bottom are exclusive: a 1-pixel pen paints the
  // border pixels just inside R (columns R.Left .. R.Right - 1). A pen of width
  // w is centred on that border path: it reaches (w - 1) div 2 pixels outside R
  // and the rest inside (an even width puts its extra pixel inside). The brush
  // fills the inside of R unless its style is bsClear; the pen is drawn over it
  // unless its style is psClear. Corners given in any order are sorted.
  void Rectangle(const TRect& R);
  // Corners rounded by quarter ellipses EllipseWidth wide and EllipseHeight
  // high (limited to R's width and height).
  void RoundRect(const TRect& R, int EllipseWidth, int EllipseHeight);
  // The ellipse inscribed in R.
  void Ellipse(const TRect& R);

  // Draws UTF-8 Text with Font, its cell's top-left corner at (X, Y); glyph
  // edges are blended into the surface. With Brush.Style bsSolid the cell
  // (TextWidth by the font's line height) is filled with the brush colour first.
  void TextOut(int X, int Y, const std::string& Text);
  // Distance in pixels from the top of Font's text cell to its baseline.
  int TextAscent() const;
  // Advance width of Text in pixels with Font; 0 for empty text.
  int TextWidth(const std::string& Text) const;
  // Line height of Font in pixels.
  int TextHeight(const std::string& Text) const;
  // TextWidth and TextHeight together.
  TSize TextExtent(const std::string& Text) const;
  // Strokes the outlines of the glyphs TextOut would draw at (X, Y) with the
  // pen's colour and width (psClear strokes nothing); the glyphs are not filled.
  void TextOutline(int X, int Y, const std::string& Text);

  // Closed polygons through the points of each ring, in pixel coordinates
  // (pixel (x, y) covers x .. x + 1): the brush fills their inside (by the
  // even-odd rule, or by winding when Winding is set) unless its style is
  // bsClear, then the pen strokes each ring centred on its edges unless its
  // style is psClear. Rings of fewer than two points are left out.
  void PolyPolygon(const std::vector<std::vector<TPoint>>& Rings, bool Winding = false);
  void Polygon(const std::vector<TPoint>& Points, bool Winding = false) {
    PolyPolygon({Points}, Winding);
  }
  // Open lines through the points with the pen, the line from (x, y) to
  // (x', y') running through the pixel centres (x + 0.5, y + 0.5).
  void Polyline(const std::vector<TPoint>& Points);

  // Copies SourceRect of Source into Dest: pixel for pixel when both have the
  // same size, stretched (each destination pixel taking one source pixel)
  // otherwise. Parts outside either canvas are left out; Source may be this
  // canvas, overlapping or not.
  void CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);

  // Graphic.Draw over Rect, or at (X, Y) in its own size.
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic);
  void Draw(int X, int Y, const TGraphic& Graphic);

  // The common stretch of every graphic's Draw: destination pixel (x, y) of Rect
  // takes source pixel (SrcWidth * (x - Rect.Left) div Rect.Width, likewise for y).
  // With Transparent set, source pixels of TransparentColor are not painted.
  void StretchRows(const TRect& Rect, int SrcWidth, int SrcHeight, const TStretchRowReader& Reader,
                   bool Transparent = false, TColor TransparentColor = clNone);

 private:
  void Fill(const TRect& R, TColor Color);
  // The solid pen's frame around the sorted, non-empty S in whole pixels.
  void PenFrame(const TRect& S);
  // S's outline with the pen and, when Filled, its inside with the brush, its
  // corners quarter ellipses of radii Rx and Ry.
  void RoundedShape(const TRect& S, double Rx, double Ry, bool Filled);

  TCanvasSurface& FSurface;
};

}  // namespace vev
