// Colours, rectangles and the abstract graphic that can draw itself on a canvas.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Object.h"

namespace vev {

class TCanvas;
class TStream;
class TBitmap;

// The platform's colour: red in the low byte, then green, then blue (0x00BBGGRR).
using TColor = int32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGB(uint8_t R, uint8_t G, uint8_t B) {
  return static_cast<TColor>(R | (G << 8) | (B << 16));
}
constexpr uint8_t GetRValue(TColor C) {
  return static_cast<uint8_t>(C);
}
constexpr uint8_t GetGValue(TColor C) {
  return static_cast<uint8_t>(C >> 8);
}
constexpr uint8_t GetBValue(TColor C) {
  return static_cast<uint8_t>(C >> 16);
}

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Left and Top inclusive, Right and Bottom exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int Left, int Top, int Right, int Bottom) {
  return {Left, Top, Right, Bottom};
}

// The only clipboard format a graphic exchanges: a device-independent bitmap.
constexpr uint16_t CF_BITMAP = 2;

// A picture that has a size, can draw itself stretched into a rectangle of a
// canvas and can be loaded from and saved to a stream.
class TGraphic : public TPersistent {
 public:
  std::string ClassName() const override { return "TGraphic"; }

  // Paints the whole graphic stretched into Rect, each destination pixel taking
  // the colour of one source pixel. With Transparent set, pixels of the
  // transparent colour are left unpainted.
  virtual void Draw(TCanvas& Canvas, const TRect& Rect) const = 0;

  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  // LoadFromStream on the whole file; raises EFOpenError naming the file.
  virtual void LoadFromFile(const std::string& FileName);
  // SaveToStream into the file, which is replaced only when the save succeeds
  // (a temporary file in the same folder is renamed over it).
  virtual void SaveToFile(const std::string& FileName);

  // Reads a clipboard bitmap; Format must be CF_BITMAP.
  virtual void LoadFromClipboardFormat(uint16_t Format, const TBitmap* Data) = 0;
  // Gives the graphic as a new clipboard bitmap (Format receives CF_BITMAP).
  virtual void SaveToClipboardFormat(uint16_t& Format, TBitmap& Data) const = 0;

  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }

  TNotifyEvent OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }

 private:
  bool FTransparent = false;
};

}  // namespace vev
