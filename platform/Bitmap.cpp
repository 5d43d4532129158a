/*
 * Holds an in-memory bitmap in 1, 4, 8, 24 or 32 bits per pixel, with a palette for the indexed
 * formats. Its rows live in one zeroed block, each row padded to four bytes. SetSize allocates the
 * block and keeps the overlapping pixels. ReadPixel and WritePixel convert between TColor and the
 * stored bytes, with indexed formats going through the nearest palette entry. SetPixelFormat
 * converts pixel by pixel through them, and drawing hands BGR rows to the canvas's StretchRows.
 * Stream I/O is refused, and clipboard data goes through Assign.
 */
#include "platform/Bitmap.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "platform/Exception.h"
#include "platform/ImageLimits.h"

namespace vev {

int PixelFormatBits(TPixelFormat Format) {
  switch (Format) {
    case TPixelFormat::pf1bit:
      return 1;
    case TPixelFormat::pf4bit:
      return 4;
    case TPixelFormat::pf8bit:
      return 8;
    case TPixelFormat::pf24bit:
      return 24;
    case TPixelFormat::pf32bit:
      return 32;
  }
  // A value outside the listed formats is treated as 24 bits.
  return 24;
}

// Rounds each row up to a whole number of 32-bit words, using 64-bit arithmetic for the product.
// For example, width 5 at 24 bits is 120 bits, and (120 + 31) / 32 * 4 gives 16 bytes.
static int RowBytes(int Width, TPixelFormat Format) {
  return static_cast<int>((static_cast<int64_t>(Width) * PixelFormatBits(Format) + 31) / 32 * 4);
}

TBitmap::TBitmap(int Width, int Height, TPixelFormat Format) : FPixelFormat(Format) {
  SetSize(Width, Height);
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(TBitmap&& Other) noexcept {
  *this = std::move(Other);
}

// Both canvases are dropped because a canvas is bound to its own bitmap as surface. Other keeps
// its pixel format but ends with zero sizes and no storage.
TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept {
  if (this == &Other) return *this;
  FCanvas.reset();
  Other.FCanvas.reset();
  FWidth = std::exchange(Other.FWidth, 0);
  FHeight = std::exchange(Other.FHeight, 0);
  FBytesPerLine = std::exchange(Other.FBytesPerLine, 0);
  FPixelFormat = Other.FPixelFormat;
  FBits = std::move(Other.FBits);
  FPalette = std::move(Other.FPalette);
  XPelsPerMeter = Other.XPelsPerMeter;
  YPelsPerMeter = Other.YPelsPerMeter;
  SetTransparent(Other.Transparent());
  return *this;
}

uint8_t* TBitmap::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  // Y is only asserted; the offset is computed in size_t so that large bitmaps do not overflow
  // int.
  return FBits.get() + static_cast<size_t>(Y) * static_cast<size_t>(FBytesPerLine);
}

const uint8_t* TBitmap::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FBits.get() + static_cast<size_t>(Y) * static_cast<size_t>(FBytesPerLine);
}

TCanvas& TBitmap::Canvas() {
  // Created on first use and bound to this bitmap; a move drops it.
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(static_cast<TCanvasSurface&>(*this));
  return *FCanvas;
}

// Pixel format, palette and resolution are left unchanged.
void TBitmap::Clear() {
  FBits.reset();
  FWidth = FHeight = FBytesPerLine = 0;
}

void TBitmap::SetSize(int Width, int Height) {
  if (Width < 0 || Height < 0)
    throw EInvalidGraphic(Format("Invalid bitmap size %d x %d", Width, Height));
  // The same size keeps the pixels and the block untouched.
  if (Width == FWidth && Height == FHeight) return;
  // A zero dimension frees the storage but still records both sizes.
  if (Width == 0 || Height == 0) {
    Clear();
    FWidth = Width;
    FHeight = Height;
    return;
  }
  if (!ImageSizeAllowed(Width, Height))
    throw EOutOfResources(Format("Bitmap of %d x %d pixels exceeds the size limit", Width, Height));
  // The new block is built before the old one is released, so a failed allocation leaves the
  // bitmap unchanged.
  const int NewBpl = RowBytes(Width, FPixelFormat);
  // calloc: large blocks come zeroed from the system without a pass over them.
  std::unique_ptr<uint8_t, FreeDeleter> NewBits(static_cast<uint8_t*>(
      std::calloc(static_cast<size_t>(NewBpl) * static_cast<size_t>(Height), 1)));
  if (!NewBits) throw EOutOfResources("Out of resources");
  if (FBits) {
    // Copies only the overlap, and calloc leaves new areas zero. For example, a 24-bit 4x4 bitmap
    // (12 bytes per row) resized to 8x2 (24 bytes per row) copies 2 rows of 12 bytes.
    const int Rows = std::min(Height, FHeight);
    const int Bytes = std::min(NewBpl, FBytesPerLine);
    for (int Y = 0; Y < Rows; ++Y)
      std::memcpy(NewBits.get() + static_cast<size_t>(Y) * NewBpl, ScanLine(Y),
                  static_cast<size_t>(Bytes));
  }
  FBits = std::move(NewBits);
  FWidth = Width;
  FHeight = Height;
  FBytesPerLine = NewBpl;
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  // Without pixels only the format changes, and the palette is dropped when the new format is not
  // indexed.
  if (GetEmpty()) {
    FPixelFormat = Value;
    if (PixelFormatBits(Value) > 8) FPalette.clear();
    return;
  }
  TBitmap Converted;
  Converted.FPixelFormat = Value;
  // The palette carries over only to an indexed target. With no palette, every pixel gets index 0
  // through NearestIndex.
  if (PixelFormatBits(Value) <= 8) Converted.FPalette = FPalette;
  Converted.SetSize(FWidth, FHeight);
  for (int Y = 0; Y < FHeight; ++Y)
    for (int X = 0; X < FWidth; ++X) Converted.WritePixel(X, Y, ReadPixel(X, Y));
  FBits = std::move(Converted.FBits);
  FBytesPerLine = Converted.FBytesPerLine;
  FPixelFormat = Value;
  FPalette = std::move(Converted.FPalette);
}

uint8_t* TBitmap::SurfaceRow24(int Y) {
  // Only the 24-bit layout gives rows of BGR triples, so other formats return null.
  return FPixelFormat == TPixelFormat::pf24bit ? ScanLine(Y) : nullptr;
}

TColor TBitmap::ReadPixel(int X, int Y) const {
  const uint8_t* Row = ScanLine(Y);
  unsigned Index = 0;
  switch (FPixelFormat) {
    case TPixelFormat::pf24bit:
    case TPixelFormat::pf32bit: {
      // Bytes are stored as B, G, R, and the fourth byte of a 32-bit pixel is ignored.
      const uint8_t* P = Row + X * (FPixelFormat == TPixelFormat::pf24bit ? 3 : 4);
      return RGB(P[2], P[1], P[0]);
    }
    case TPixelFormat::pf1bit:
      // Pixels are packed with the most significant bit first. For example, X = 10 reads bit 5 of
      // byte 1.
      Index = (Row[X >> 3] >> (7 - (X & 7))) & 1;
      break;
    case TPixelFormat::pf4bit:
      // Even X uses the high nibble and odd X the low nibble.
      Index = (X & 1) ? (Row[X >> 1] & 0x0F) : (Row[X >> 1] >> 4);
      break;
    case TPixelFormat::pf8bit:
      Index = Row[X];
      break;
  }
  // An index with no palette entry reads as black.
  if (Index >= FPalette.size()) return clBlack;
  const TRGBQuad& Q = FPalette[Index];
  return RGB(Q.Red, Q.Green, Q.Blue);
}

// Picks the entry with the smallest squared RGB distance among the first min(palette size, 2^bits)
// entries. The earliest entry wins a tie, an exact match stops the search, and an empty palette
// gives 0.
uint8_t TBitmap::NearestIndex(TColor Color) const {
  const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
  const size_t Limit =
      std::min<size_t>(FPalette.size(), size_t{1} << PixelFormatBits(FPixelFormat));
  int Best = 0;
  int BestDistance = 1 << 30;
  for (size_t I = 0; I < Limit; ++I) {
    const TRGBQuad& Q = FPalette[I];
    const int D =
        (R - Q.Red) * (R - Q.Red) + (G - Q.Green) * (G - Q.Green) + (B - Q.Blue) * (B - Q.Blue);
    if (D < BestDistance) {
      BestDistance = D;
      Best = static_cast<int>(I);
      if (D == 0) break;
    }
  }
  return static_cast<uint8_t>(Best);
}

void TBitmap::WritePixel(int X, int Y, TColor Color) {
  uint8_t* Row = ScanLine(Y);
  switch (FPixelFormat) {
    case TPixelFormat::pf24bit:
    case TPixelFormat::pf32bit: {
      uint8_t* P = Row + X * (FPixelFormat == TPixelFormat::pf24bit ? 3 : 4);
      P[0] = GetBValue(Color);
      P[1] = GetGValue(Color);
      P[2] = GetRValue(Color);
      return;
    }
    case TPixelFormat::pf1bit: {
      const uint8_t Mask = static_cast<uint8_t>(0x80 >> (X & 7));
      // A 1-bit pixel is set only when the nearest entry is index 1.
      if (NearestIndex(Color))
        Row[X >> 3] |= Mask;
      else
        Row[X >> 3] &= static_cast<uint8_t>(~Mask);
      return;
    }
    case TPixelFormat::pf4bit: {
      const uint8_t I = NearestIndex(Color);
      uint8_t& Byte = Row[X >> 1];
      // Writes one nibble and keeps its neighbour's.
      Byte = (X & 1) ? static_cast<uint8_t>((Byte & 0xF0) | I)
                     : static_cast<uint8_t>((Byte & 0x0F) | (I << 4));
      return;
    }
    case TPixelFormat::pf8bit:
      Row[X] = NearestIndex(Color);
      return;
  }
}

TColor TBitmap::TransparentColor() const {
  // The transparent colour is the bottom-left pixel, at X 0 and the last row.
  return GetEmpty() ? clNone : ReadPixel(0, FHeight - 1);
}

// SrcX maps each of the Count output pixels to a source column. 24-bit rows are copied as they
// are, and other formats convert through ReadPixel.
void TBitmap::ReadRowBgr(int Y, const int* SrcX, int Count, uint8_t* Out) const {
  if (FPixelFormat == TPixelFormat::pf24bit) {
    const uint8_t* Row = ScanLine(Y);
    for (int I = 0; I < Count; ++I, Out += 3) std::memcpy(Out, Row + SrcX[I] * 3, 3);
    return;
  }
  for (int I = 0; I < Count; ++I, Out += 3) {
    const TColor C = ReadPixel(SrcX[I], Y);
    Out[0] = GetBValue(C);
    Out[1] = GetGValue(C);
    Out[2] = GetRValue(C);
  }
}

void TBitmap::Draw(TCanvas& Canvas, const TRect& Rect) const {
  if (GetEmpty()) return;
  Canvas.StretchRows(
      Rect, FWidth, FHeight,
      [this](int Y, const int* SrcX, int Count, uint8_t* Out) { ReadRowBgr(Y, SrcX, Count, Out); },
      Transparent(), TransparentColor());
}

void TBitmap::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TBitmap*>(Source)) {
    if (Other == this) return;
    // Clearing first makes SetSize allocate a fresh zeroed block without copying old rows. The
    // same format and width then give the same row size, so one memcpy copies everything.
    Clear();
    FPixelFormat = Other->FPixelFormat;
    FPalette = Other->FPalette;
    XPelsPerMeter = Other->XPelsPerMeter;
    YPelsPerMeter = Other->YPelsPerMeter;
    if (!Other->GetEmpty()) {
      SetSize(Other->FWidth, Other->FHeight);
      std::memcpy(FBits.get(), Other->FBits.get(),
                  static_cast<size_t>(FBytesPerLine) * static_cast<size_t>(FHeight));
    } else {
      // An empty source passes on its sizes without any storage.
      FWidth = Other->FWidth;
      FHeight = Other->FHeight;
    }
    SetTransparent(Other->Transparent());
    Changed();
    return;
  }
  if (const auto* Graphic = dynamic_cast<const TGraphic*>(Source)) {
    // Another kind of graphic copies itself in when it knows bitmaps; otherwise
    // it draws itself on a 24-bit bitmap of its size.
    try {
      Graphic->AssignTo(this);
      return;
    } catch (const EConvertError&) {
    }
    // The fallback discards the current pixels and draws the graphic on a 24-bit bitmap of its
    // size.
    Clear();
    FPixelFormat = TPixelFormat::pf24bit;
    FPalette.clear();
    SetSize(Graphic->Width(), Graphic->Height());
    if (!GetEmpty()) Canvas().StretchDraw(vev::Rect(0, 0, FWidth, FHeight), *Graphic);
    Changed();
    return;
  }
  // Sources that are not graphics go to the base class.
  TGraphic::Assign(Source);
}

void TBitmap::LoadFromStream(TStream&) {
  throw EInvalidGraphic("Bitmap streams are read through the BMP format class");
}

void TBitmap::SaveToStream(TStream&) {
  throw EInvalidGraphic("Bitmap streams are written through the BMP format class");
}

void TBitmap::LoadFromClipboardFormat(uint16_t Format, const TBitmap* Data) {
  // Only CF_BITMAP with data is accepted.
  if (Format != CF_BITMAP || !Data)
    throw EInvalidGraphic(vev::Format("Unknown clipboard format, %d", Format));
  Assign(Data);
}

void TBitmap::SaveToClipboardFormat(uint16_t& Format, TBitmap& Data) const {
  Format = CF_BITMAP;
  Data.Assign(this);
}

}  // namespace vev
