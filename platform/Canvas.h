// A drawing surface on a raster: rectangle fills, single pixels and stretched
// drawing of graphics without smoothing. Whatever holds pixels (the working
// bitmap, the raster image) offers itself to a canvas as a TCanvasSurface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

// Fills Out[0 .. Count-1] with the blue, green, red bytes of source row SrcY at
// the source columns SrcX[0 .. Count-1].
using TStretchRowReader = std::function<void(int SrcY, const int* SrcX, int Count, uint8_t* Out)>;

class TCanvas {
 public:
  explicit TCanvas(TCanvasSurface& Surface) : FSurface(Surface) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  TFont Font;

  int Width() const { return FSurface.SurfaceWidth(); }
  int Height() const { return FSurface.SurfaceHeight(); }

  // Fills Rect (clipped to the surface) with the brush colour.
  void FillRect(const TRect& Rect);
  TColor Pixel(int X, int Y) const;
  // Row Y as blue, green, red bytes when the surface keeps 24-bit rows, else nullptr.
  uint8_t* Row24(int Y) { return FSurface.SurfaceRow24(Y); }
  void SetPixel(int X, int Y, TColor Color);

  // Draws UTF-8 Text with Font, its cell's top-left corner at (X, Y); glyph
  // edges are blended into the surface. With Brush.Style bsSolid the cell
  // (TextWidth by the font's line height) is filled with the brush colour first.
  void TextOut(int X, int Y, const std::string& Text);
  // Advance width of Text in pixels with Font; 0 for empty text.
  int TextWidth(const std::string& Text) const;
  // Line height of Font in pixels.
  int TextHeight(const std::string& Text) const;

  // Graphic.Draw over Rect, or at (X, Y) in its own size.
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic);
  void Draw(int X, int Y, const TGraphic& Graphic);

  // The common stretch of every graphic's Draw: destination pixel (x, y) of Rect
  // takes source pixel (SrcWidth * (x - Rect.Left) div Rect.Width, likewise for y).
  // With Transparent set, source pixels of TransparentColor are not painted.
  void StretchRows(const TRect& Rect, int SrcWidth, int SrcHeight, const TStretchRowReader& Reader,
                   bool Transparent = false, TColor TransparentColor = clNone);

 private:
  TCanvasSurface& FSurface;
};

}  // namespace vev
