// The drawing state that the records of both metafile kinds play on: the
// graphics objects (pens, brushes, fonts) and their table, the coordinate
// mapping from logical units to the raster's pixels, the clipping rectangle
// and the saved states. The readers (EmfReader, WmfReader) decode records
// and call the drawing operations here with logical coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/Canvas.h"
#include "raster/DibGraphic.h"

namespace vev {

// Metafiles are played up to this many records; the rest are left out.
constexpr int64_t kMaxMetaFileRecords = 1000000;

struct TMetaPen {
  TPenStyle Style = TPenStyle::psSolid;
  int Width = 0;  // logical units; 0 draws one pixel wide
  TColor Color = clBlack;
};

struct TMetaBrush {
  TBrushStyle Style = TBrushStyle::bsSolid;
  TColor Color = clWhite;
};

struct TMetaFont {
  std::string Family;
  int Height = 0;  // logical units; negative: character height, positive: cell height
  int Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
};

// A table slot: empty, a pen, a brush, a font, or an object that takes a slot
// but is not drawn with (palettes, regions).
struct TMetaOther {};
using TMetaObject = std::variant<std::monostate, TMetaPen, TMetaBrush, TMetaFont, TMetaOther>;

// Map modes as the records number them.
enum : int {
  mmText = 1,
  mmLoMetric,
  mmHiMetric,
  mmLoEnglish,
  mmHiEnglish,
  mmTwips,
  mmIsotropic,
  mmAnisotropic
};

// Text alignment bits.
enum : uint32_t { taUpdateCp = 1, taRight = 2, taCenter = 6, taBottom = 8, taBaseline = 24 };

struct TDcState {
  int MapMode = mmText;
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
  TMetaPen Pen;
  TMetaBrush Brush;
  TMetaFont Font;
  TColor TextColor = clBlack, BkColor = clWhite;
  bool OpaqueBackground = true;
  bool Winding = false;
  uint32_t TextAlign = 0;
  TRect Clip;  // raster pixels
  double CurX = 0, CurY = 0;
};

// A logical point.
struct TMetaPoint {
  double X = 0, Y = 0;
};

class TMetaFilePlayer {
 public:
  // Draws on Target, a true-colour raster. Device units map to raster pixels
  // by Raster = Device * Scale + Offset.
  TMetaFilePlayer(TDibGraphic& Target, double ScaleX, double ScaleY, double OffsetX,
                  double OffsetY);

  TDcState& Dc() { return FDc; }
  // Device pixels per millimetre, for the metric map modes.
  void SetDeviceResolution(double PxPerMmX, double PxPerMmY);
  void SaveDc();
  // Relative < 0 goes back that many saved states; > 0 names a saved state.
  void RestoreDc(int Which);

  // The object table. EMF names the slot; WMF takes the lowest free one.
  void SetObjectTableSize(size_t Size);
  void CreateObject(uint32_t Slot, TMetaObject Object);
  void AddObject(TMetaObject Object);
  void SelectObject(uint32_t Slot);
  void DeleteObject(uint32_t Slot);
  // The stock objects, numbered 0 (white brush) to 19 (DC pen).
  void SelectStockObject(uint32_t Index);

  void Rectangle(TMetaPoint A, TMetaPoint B);
  void RoundRect(TMetaPoint A, TMetaPoint B, double CornerWidth, double CornerHeight);
  void Ellipse(TMetaPoint A, TMetaPoint B);
  void PolyPolygon(const std::vector<std::vector<TMetaPoint>>& Rings);
  void Polyline(const std::vector<TMetaPoint>& Points);
  void MoveTo(TMetaPoint P);
  void LineTo(TMetaPoint P);
  void SetPixel(TMetaPoint P, TColor Color);
  // Fills the rectangle with the brush (pattern copies); Rop 0x42 paints
  // black, 0xFF0062 white.
  void PatBlt(TMetaPoint A, TMetaPoint B, uint32_t Rop);
  // Text in UTF-8 at P after the text alignment; Opaque fills Box (logical)
  // with the background colour first.
  void TextOut(TMetaPoint P, const std::string& Text);
  // Draws a device-independent bitmap (its information header with palette,
  // and its pixel rows) over the logical rectangle from A to B, taking the
  // source rectangle SrcX, SrcY, SrcW, SrcH (pixels, SrcY from the bitmap's
  // top, or from its bottom row when FromBottom and the rows are stored
  // bottom-up); a negative size mirrors.
  void StretchDib(TMetaPoint A, TMetaPoint B, int SrcX, int SrcY, int SrcW, int SrcH,
                  bool FromBottom, const uint8_t* Info, size_t InfoSize, const uint8_t* Bits,
                  size_t BitsSize);
  void IntersectClip(TMetaPoint A, TMetaPoint B);
  // The clipping rectangle from device coordinates, replacing the current
  // one or intersected with it.
  void SetDeviceClip(TMetaPoint A, TMetaPoint B, bool Intersect);
  void ResetClip();

  // A record of a kind that is not drawn.
  void Skip() { ++FSkipped; }
  int64_t Skipped() const { return FSkipped; }

  TPoint ToRaster(TMetaPoint P) const;
  // A logical length along X or Y in raster pixels.
  double ScaleLengthX(double L) const;
  double ScaleLengthY(double L) const;

 private:
  TMetaPoint ToDevice(TMetaPoint P) const;
  // Logical units to device units along each axis (signed).
  double FactorX() const;
  double FactorY() const;
  TRect RasterRect(TMetaPoint A, TMetaPoint B) const;
  void ApplyPenAndBrush(TCanvas& Canvas) const;
  void ApplyFont(TCanvas& Canvas) const;

  TDibGraphic& FTarget;
  double FScaleX, FScaleY, FOffsetX, FOffsetY;
  double FPxPerMmX = 96 / 25.4, FPxPerMmY = 96 / 25.4;
  TDcState FDc;
  std::vector<TDcState> FSaved;
  std::vector<TMetaObject> FObjects;
  int64_t FSkipped = 0;
};

}  // namespace vev
