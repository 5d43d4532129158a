// The working bitmap: a device-independent bitmap whose rows are reached top
// down, padded to 4 bytes. Every pixel loop of the effects works on its
// 24-bit form (three bytes a pixel: blue, green, red).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Graphic.h"

namespace vev {

enum class TPixelFormat : uint8_t { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

int PixelFormatBits(TPixelFormat Format);

// One entry of a bitmap colour table, in the order stored in a DIB.
struct TRGBQuad {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
  uint8_t Reserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

class TBitmap : public TGraphic, private TCanvasSurface {
 public:
  TBitmap() = default;
  TBitmap(int Width, int Height, TPixelFormat Format = TPixelFormat::pf24bit);
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  // Moving takes the pixels; the canvas is made anew on the next use.
  TBitmap(TBitmap&& Other) noexcept;
  TBitmap& operator=(TBitmap&& Other) noexcept;

  std::string ClassName() const override { return "TBitmap"; }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Changes the depth; existing pixels are converted (to an indexed depth
  // through the nearest entry of the colour table).
  void SetPixelFormat(TPixelFormat Value);

  // Resizes keeping the overlapping top-left pixels; new pixels are black.
  // Sizes beyond the image limits raise EOutOfResources.
  void SetSize(int Width, int Height);
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  bool GetEmpty() const override { return FWidth == 0 || FHeight == 0; }

  int BytesPerLine() const { return FBytesPerLine; }
  // Row Y counted from the top. Not range-checked outside debug builds.
  uint8_t* ScanLine(int Y);
  const uint8_t* ScanLine(int Y) const;

  // Colour table of an indexed bitmap (up to 2^bits entries).
  std::vector<TRGBQuad>& Palette() { return FPalette; }
  const std::vector<TRGBQuad>& Palette() const { return FPalette; }

  // Resolution in pixels per metre; 0 when unknown.
  int XPelsPerMeter = 0;
  int YPelsPerMeter = 0;

  TCanvas& Canvas();

  // Pixel colour as the platform colour (red in the low byte).
  TColor Pixel(int X, int Y) const { return ReadPixel(X, Y); }
  void SetPixel(int X, int Y, TColor Color) { WritePixel(X, Y, Color); }

  void Assign(const TPersistent* Source) override;
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromClipboardFormat(uint16_t Format, const TBitmap* Data) override;
  void SaveToClipboardFormat(uint16_t& Format, TBitmap& Data) const override;

  // Drops the pixels; the bitmap becomes empty (format and palette are kept).
  void Clear();

  // The colour of the bottom-left pixel: the transparent colour of a bitmap.
  TColor TransparentColor() const;

 private:
  int SurfaceWidth() const override { return FWidth; }
  int SurfaceHeight() const override { return FHeight; }
  uint8_t* SurfaceRow24(int Y) override;
  TColor ReadPixel(int X, int Y) const override;
  void WritePixel(int X, int Y, TColor Color) override;
  uint8_t NearestIndex(TColor Color) const;
  void ReadRowBgr(int Y, const int* SrcX, int Count, uint8_t* Out) const;

  struct FreeDeleter {
    void operator()(uint8_t* P) const { std::free(P); }
  };

  int FWidth = 0;
  int FHeight = 0;
  int FBytesPerLine = 0;
  TPixelFormat FPixelFormat = TPixelFormat::pf24bit;
  std::unique_ptr<uint8_t, FreeDeleter> FBits;
  std::vector<TRGBQuad> FPalette;
  std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace vev
