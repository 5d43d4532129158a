/*
 * Reads the first entry of an icon file into a true-colour raster, and writes a raster back as a
 * single-entry 24-bit icon. Reading finds the entry through the directory and loads its bytes
 * whole. A PNG entry goes to the PNG class; any other entry's bitmap header is parsed into offsets
 * that the pixel routines index into. For a bitmap, the raster is first filled with the background
 * colour and the entry is then drawn over it by alpha, by mask or by plain replacement. Each
 * graphic copies that background from a process-wide setting when it is constructed. Writing
 * builds the whole file in memory and then writes it to the stream in one call.
 */
#include "formats/IconGraphic.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "formats/FormatStreams.h"
#include "formats/PngGraphic.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"

namespace vev {

namespace {

// A function-local static, so the atomic is created on first use whatever the order of static
// initialisation, and threads can read and write it without a lock.
std::atomic<TColorValue>& BackgroundSetting() {
  static std::atomic<TColorValue> Value{0xFFFFFF};
  return Value;
}

constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeaderSize = 40;

const char* const kNotAnIcon = "Not a valid icon file";

// Where the first entry's image data lies.
struct TIconEntry {
  // Both come from 32-bit fields, so the 64-bit sum Offset + Size checked in ReadFirstEntry cannot
  // overflow.
  int64_t Offset = 0;
  int64_t Size = 0;
};

// The first entry's bitmap: sizes and where its parts start inside the data.
struct TIconDib {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  int Colors = 0;
  // Byte offsets from the start of the entry's data, not from the start of the file.
  size_t PaletteOffset = 0;
  size_t ColorOffset = 0;
  size_t ColorStride = 0;
  size_t MaskOffset = 0;
  size_t MaskStride = 0;
  bool HasMask = false;
};

// Bytes per bitmap row, rounded up to whole 32-bit words: width 10 at 24 bits gives (240 + 31) /
// 32 * 4 = 32 bytes, and at 1 bit gives (10 + 31) / 32 * 4 = 4 bytes.
size_t RowStride(int Width, int BitCount) {
  return (static_cast<size_t>(Width) * static_cast<size_t>(BitCount) + 31) / 32 * 4;
}

TIconEntry ReadFirstEntry(TStream& S) {
  uint8_t Head[kDirectorySize + kEntrySize];
  S.SetPosition(0);
  Enforce<EInvalidGraphic>(S.Read(Head, sizeof(Head)) == sizeof(Head), kNotAnIcon);
  const uint16_t Type = GetLE16(Head + 2), Count = GetLE16(Head + 4);
  // Only the first entry is used, but its data must lie past all Count entries: with 3 entries the
  // offset must be at least 6 + 48 = 54.
  Enforce<EInvalidGraphic>(GetLE16(Head) == 0 && Type <= 1 && Count > 0, kNotAnIcon);
  TIconEntry E;
  E.Size = GetLE32(Head + kDirectorySize + 8);
  E.Offset = GetLE32(Head + kDirectorySize + 12);
  const int64_t Directory = kDirectorySize + int64_t{kEntrySize} * Count;
  Enforce<EInvalidGraphic>(E.Offset >= Directory && E.Size >= 8 && E.Offset + E.Size <= S.Size(),
                           "The icon's image data lies outside the file");
  return E;
}

std::vector<uint8_t> ReadEntryData(TStream& S, const TIconEntry& E) {
  std::vector<uint8_t> Data(static_cast<size_t>(E.Size));
  S.SetPosition(E.Offset);
  S.ReadBuffer(Data.data(), E.Size);
  return Data;
}

bool IsPng(const std::vector<uint8_t>& Data) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  return Data.size() >= 8 && std::memcmp(Data.data(), kSignature, 8) == 0;
}

TIconDib ParseDib(const std::vector<uint8_t>& Data) {
  Enforce<EInvalidGraphic>(Data.size() >= kInfoHeaderSize, kNotAnIcon);
  const uint8_t* H = Data.data();
  const uint32_t HeaderSize = GetLE32(H);
  // The fields are read as signed 32-bit values, so a negative field reaches the size check as a
  // negative number.
  const int64_t Width = static_cast<int32_t>(GetLE32(H + 4));
  const int64_t Height2 = static_cast<int32_t>(GetLE32(H + 8));
  TIconDib D;
  D.BitCount = GetLE16(H + 14);
  const uint32_t Compression = GetLE32(H + 16), Used = GetLE32(H + 32);
  Enforce<EInvalidGraphic>(HeaderSize >= kInfoHeaderSize && HeaderSize <= Data.size(), kNotAnIcon);
  Enforce<EInvalidGraphic>(Compression == 0, "Compressed icon bitmaps are not supported");
  Enforce<EInvalidGraphic>(
      D.BitCount == 1 || D.BitCount == 4 || D.BitCount == 8 || D.BitCount == 24 || D.BitCount == 32,
      Format("Icons of %d bits per pixel are not supported", D.BitCount));
  // The height counts the colour rows and the mask rows.
  Enforce<EInvalidGraphic>(ImageSizeAllowed(Width, Height2 / 2),
                           ImageSizeLimitText(Width, Height2 / 2));
  D.Width = static_cast<int>(Width);
  D.Height = static_cast<int>(Height2 / 2);
  // An indexed entry has a palette of 1 << bits colours, and a 24- or 32-bit entry has none. A
  // used count can only shorten it: 8 bits with 16 used gives 16, while 0 or 300 used gives 256.
  const int MaxColors = D.BitCount <= 8 ? 1 << D.BitCount : 0;
  D.Colors =
      Used > 0 && Used < static_cast<uint32_t>(MaxColors) ? static_cast<int>(Used) : MaxColors;
  D.PaletteOffset = HeaderSize;
  // Each offset builds on the one before it: the header, then 4-byte palette entries stored as B,
  // G, R, reserved, then the colour rows, then the mask rows.
  D.ColorOffset = D.PaletteOffset + static_cast<size_t>(D.Colors) * 4;
  D.ColorStride = RowStride(D.Width, D.BitCount);
  D.MaskOffset = D.ColorOffset + D.ColorStride * static_cast<size_t>(D.Height);
  D.MaskStride = RowStride(D.Width, 1);
  // These two checks keep every colour row inside Data. The mask may still be cut short, and
  // HasMask records whether it is complete.
  Enforce<EInvalidGraphic>(D.ColorOffset <= Data.size() && D.MaskOffset <= Data.size(),
                           "The icon's image data is cut short");
  // Some writers leave the mask out; the picture is then opaque.
  D.HasMask = Data.size() - D.MaskOffset >= D.MaskStride * static_cast<size_t>(D.Height);
  return D;
}

// Colour (0x00RRGGBB) and alpha of pixel X of a colour row.
uint32_t RowColor(const std::vector<uint8_t>& Data, const TIconDib& D, const uint8_t* Row, int X,
                  int& Alpha) {
  Alpha = 255;
  auto FromPalette = [&](int Index) -> uint32_t {
    // An index past the palette, which can happen when the used count shortened it, draws black.
    if (Index >= D.Colors) return 0;
    const uint8_t* Q = Data.data() + D.PaletteOffset + static_cast<size_t>(Index) * 4;
    return static_cast<uint32_t>(Q[2]) << 16 | static_cast<uint32_t>(Q[1]) << 8 | Q[0];
  };
  switch (D.BitCount) {
    case 1:
      // Pixels are packed from the high bits. At 1 bit, X = 10 reads bit 5 of byte 1. At 4 bits,
      // an even X takes the high nibble and X = 3 takes the low nibble of byte 1.
      return FromPalette(Row[X / 8] >> (7 - X % 8) & 1);
    case 4:
      return FromPalette(X % 2 ? Row[X / 2] & 15 : Row[X / 2] >> 4);
    case 8:
      return FromPalette(Row[X]);
    case 24:
      // Direct colours are stored B, G, R (then alpha at 32 bits), so the bytes are reversed into
      // 0x00RRGGBB.
      return static_cast<uint32_t>(Row[X * 3 + 2]) << 16 | Row[X * 3 + 1] << 8 | Row[X * 3];
    default:
      Alpha = Row[X * 4 + 3];
      return static_cast<uint32_t>(Row[X * 4 + 2]) << 16 | Row[X * 4 + 1] << 8 | Row[X * 4];
  }
}

// A 32-bit entry whose alpha bytes are all 0 is drawn by its mask instead.
bool UsesAlpha(const std::vector<uint8_t>& Data, const TIconDib& D) {
  if (D.BitCount != 32) return false;
  for (int Y = 0; Y < D.Height; ++Y) {
    const uint8_t* Row = Data.data() + D.ColorOffset + D.ColorStride * static_cast<size_t>(Y);
    for (int X = 0; X < D.Width; ++X)
      if (Row[X * 4 + 3] != 0) return true;
  }
  return false;
}

uint32_t Blend(uint32_t Over, uint32_t Under, int Alpha) {
  uint32_t Out = 0;
  for (int Shift = 0; Shift <= 16; Shift += 8) {
    const int A = static_cast<int>(Over >> Shift & 255), B = static_cast<int>(Under >> Shift & 255);
    // Each channel is blended with rounding: Over 200, Under 100 and Alpha 128 give (25600 + 12700
    // + 127) / 255 = 150.
    Out |= static_cast<uint32_t>((A * Alpha + B * (255 - Alpha) + 127) / 255) << Shift;
  }
  return Out;
}

// Draws the bitmap entry over the background already in G: where the mask
// is set the background is combined with the colour by exclusive or, as the
// icon's screen drawing does; elsewhere the colour replaces it.
void DrawDib(const std::vector<uint8_t>& Data, const TIconDib& D, TDibGraphic& G) {
  // Decided once for the whole entry, so when alpha is used the mask is ignored for every pixel.
  const bool Alpha = UsesAlpha(Data, D);
  for (int Y = 0; Y < D.Height; ++Y) {
    // Bitmap rows are stored bottom-up, so raster row 0 comes from the last row in the data.
    const size_t FileRow = static_cast<size_t>(D.Height - 1 - Y);
    const uint8_t* Row = Data.data() + D.ColorOffset + D.ColorStride * FileRow;
    const uint8_t* Mask = Data.data() + D.MaskOffset + D.MaskStride * FileRow;
    for (int X = 0; X < D.Width; ++X) {
      int A = 255;
      const uint32_t C = RowColor(Data, D, Row, X, A);
      // For a bitmap entry the pixel already holds the background filled in by ReadImage, and the
      // alpha and mask cases combine it with the entry's colour.
      const uint32_t Under = G.GetPixel(X, Y);
      if (Alpha)
        G.SetPixel(X, Y, Blend(C, Under, A));
      else if (D.HasMask && (Mask[X / 8] >> (7 - X % 8) & 1))
        G.SetPixel(X, Y, (Under ^ C) & 0xFFFFFF);
      else
        G.SetPixel(X, Y, C);
    }
  }
}

void DrawPng(const std::vector<uint8_t>& Data, TColorValue Background, TDibGraphic& G) {
  TPngGraphic Png;
  // The PNG class composes any transparency over the background itself, so the pixels are copied
  // across as they are, with no fill of their own.
  Png.SetUseBackgroundColor(true);
  Png.SetBackgroundColor(Background);
  TMemoryStream S(Data);
  Png.LoadFromStream(S);
  // The raster takes the PNG's own size, whatever the directory entry says.
  G.NewImage(Png.Width(), Png.Height(), ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < Png.Height(); ++Y)
    for (int X = 0; X < Png.Width(); ++X) G.SetPixel(X, Y, Png.GetPixel(X, Y));
}

}  // namespace

TColorValue DefaultBackgroundColor() {
  return BackgroundSetting().load();
}

void SetDefaultBackgroundColor(TColorValue Value) {
  // The top byte is cleared so the setting always stays in 0x00RRGGBB form.
  BackgroundSetting().store(Value & 0xFFFFFF);
}

// The setting is copied at construction, so changing the default later leaves existing graphics as
// they are.
TIconGraphic::TIconGraphic() : FBackgroundColor(DefaultBackgroundColor()) {}

bool TIconGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[kDirectorySize + kEntrySize];
  const int64_t N = Stream.Read(B, sizeof(B));
  // Seeks back by the number of bytes actually read, so the stream position is unchanged even when
  // the header was short.
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  if (N != static_cast<int64_t>(sizeof(B))) return false;
  auto Side = [](uint8_t V) { return V == 16 || V == 32 || V == 64; };
  // B[6] and B[7] are the first entry's width and height bytes. The size 0 (meaning 256) and other
  // sizes are not recognised here, although ReadImage never checks these bytes.
  return GetLE16(B + 2) <= 1 && GetLE16(B + 4) != 0 && Side(B[6]) && Side(B[7]);
}

void TIconGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter Reporter(this, OnProgress);
  Reporter.Percent(0);
  WithStreamFromStart(Stream, [&](TStream& S) {
    const std::vector<uint8_t> Data = ReadEntryData(S, ReadFirstEntry(S));
    // Progress jumps to 95 once the bytes are in memory; the decoding that follows reports nothing
    // more.
    Reporter.Percent(95);
    if (IsPng(Data)) {
      DrawPng(Data, FBackgroundColor, *this);
      return;
    }
    const TIconDib D = ParseDib(Data);
    // The raster's size comes from the bitmap header, not from the directory entry.
    NewImage(D.Width, D.Height, ifTrueColor, nullptr, 0, 0);
    FillWithColor(FBackgroundColor);
    DrawDib(Data, D, *this);
  });
  Reporter.Percent(100);
}

void TIconGraphic::SaveToStream(TStream& Stream) {
  TProgressReporter Reporter(this, OnProgress);
  Reporter.Percent(0);
  Enforce<EInvalidGraphic>(!IsEmpty(), "Cannot save an empty image as an icon");
  const int W = Width(), H = Height();
  Enforce<EInvalidGraphic>(W <= kMaxIconSide && H <= kMaxIconSide,
                           Format("Icons are at most %d x %d pixels", kMaxIconSide, kMaxIconSide));
  // For a 16 x 16 raster the colour rows are 48 bytes and the mask rows 4 bytes, so DataSize = 40
  // + 52 * 16 = 872 and the file is 894 bytes.
  const size_t ColorStride = RowStride(W, 24), MaskStride = RowStride(W, 1);
  const size_t DataSize = kInfoHeaderSize + (ColorStride + MaskStride) * static_cast<size_t>(H);
  std::vector<uint8_t> Out(kDirectorySize + kEntrySize + DataSize, 0);
  uint8_t* P = Out.data();
  // Out starts zeroed, so the reserved fields, the colour count and the compression field all stay
  // 0.
  PutLE16(P + 2, 1);
  PutLE16(P + 4, 1);
  P[6] = static_cast<uint8_t>(W & 255);  // 256 is written as 0
  P[7] = static_cast<uint8_t>(H & 255);
  PutLE16(P + 10, 1);
  PutLE16(P + 12, 24);
  PutLE32(P + 14, static_cast<uint32_t>(DataSize));
  // The image data follows the single directory entry directly, at offset 22.
  PutLE32(P + 18, kDirectorySize + kEntrySize);
  uint8_t* Info = P + kDirectorySize + kEntrySize;
  PutLE32(Info, kInfoHeaderSize);
  PutLE32(Info + 4, static_cast<uint32_t>(W));
  // The header's height counts both the colour rows and the mask rows.
  PutLE32(Info + 8, static_cast<uint32_t>(H * 2));
  PutLE16(Info + 12, 1);
  PutLE16(Info + 14, 24);
  PutLE32(Info + 20, static_cast<uint32_t>((ColorStride + MaskStride) * static_cast<size_t>(H)));
  Reporter.Percent(10);
  uint8_t* Rows = Info + kInfoHeaderSize;
  for (int Y = 0; Y < H; ++Y) {
    // Rows are written bottom-up: raster row 0 goes to the last colour row.
    uint8_t* Row = Rows + ColorStride * static_cast<size_t>(H - 1 - Y);
    for (int X = 0; X < W; ++X) {
      const TColorValue C = GetPixel(X, Y);
      // GetPixel gives 0x00RRGGBB, and the bytes go out in B, G, R order.
      Row[X * 3] = static_cast<uint8_t>(C);
      Row[X * 3 + 1] = static_cast<uint8_t>(C >> 8);
      Row[X * 3 + 2] = static_cast<uint8_t>(C >> 16);
    }
  }
  // The mask rows stay 0: every pixel opaque.
  Stream.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
  Reporter.Percent(100);
}

}  // namespace vev
