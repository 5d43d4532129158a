/*
 * Checks a bitmap information header in raw bytes, locates its colour table or channel masks and
 * its rows, and reads pixels back as blue, green, red. ReadHeader checks the depth, the coding and
 * the size limits. ParseMetaDib places the palette or masks and checks that all rows fit.
 * ParsePackedMetaDib finds where the rows begin in one block and passes both parts to
 * ParseMetaDib. The result points into the caller's buffers, so those must outlive it.
 */
#include "formats/MetaFileDib.h"

#include <bit>

#include "formats/FormatStreams.h"
#include "platform/ImageLimits.h"

namespace vev {

namespace {

constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0, kBitFields = 3;

// The header's fields, before the colour table is placed.
struct TDibHeader {
  uint32_t Size = 0;
  int64_t Width = 0, Height = 0;
  int BitCount = 0;
  uint32_t Compression = 0, Used = 0;
};

std::optional<TDibHeader> ReadHeader(const uint8_t* Info, size_t InfoSize) {
  if (InfoSize < kInfoHeaderSize) return std::nullopt;
  TDibHeader H;
  H.Size = GetLE32(Info);
  // Width and height are read as signed 32-bit values; a negative height marks top-down rows.
  H.Width = static_cast<int32_t>(GetLE32(Info + 4));
  H.Height = static_cast<int32_t>(GetLE32(Info + 8));
  H.BitCount = GetLE16(Info + 14);
  H.Compression = GetLE32(Info + 16);
  H.Used = GetLE32(Info + 32);
  const int B = H.BitCount;
  const bool KnownDepth = B == 1 || B == 4 || B == 8 || B == 16 || B == 24 || B == 32;
  const bool KnownCoding =
      H.Compression == kRgb || (H.Compression == kBitFields && (B == 16 || B == 32));
  // The declared header size must lie within the given bytes, and the absolute height is checked
  // against the image limits.
  if (H.Size < kInfoHeaderSize || H.Size > InfoSize || !KnownDepth || !KnownCoding ||
      !ImageSizeAllowed(H.Width, H.Height < 0 ? -H.Height : H.Height))
    return std::nullopt;
  return H;
}

// The masks: given after a 40-byte header, inside a longer one, or the
// defaults (5-5-5 for 16 bits, 8-8-8 for 32).
bool PlaceMasks(const uint8_t* Info, size_t InfoSize, const TDibHeader& H, TMetaDib& D,
                size_t& TableEnd) {
  if (H.Compression == kBitFields) {
    // A plain 40-byte header needs the 12 mask bytes after it. A longer header must be at least 52
    // bytes, so the masks at offset 40 lie inside it.
    if (H.Size + (H.Size == kInfoHeaderSize ? 12 : 0) > InfoSize ||
        (H.Size < 52 && H.Size != kInfoHeaderSize))
      return false;
    for (int I = 0; I < 3; ++I) D.Masks[I] = GetLE32(Info + kInfoHeaderSize + 4 * I);
    if (H.Size == kInfoHeaderSize) TableEnd += 12;
  } else if (H.BitCount == 16) {
    D.Masks[0] = 0x7C00, D.Masks[1] = 0x03E0, D.Masks[2] = 0x001F;
  } else {
    D.Masks[0] = 0xFF0000, D.Masks[1] = 0x00FF00, D.Masks[2] = 0x0000FF;
  }
  return true;
}

// Scales a masked field to 0..255 with rounding. For mask 0x03E0 the shift is 5 and Max is 31, so
// a field of 16 gives (4080 + 15) / 31 = 132. A zero mask yields 0.
uint8_t Channel(uint32_t Value, uint32_t Mask) {
  if (Mask == 0) return 0;
  const int Shift = std::countr_zero(Mask);
  const uint32_t Max = Mask >> Shift;
  return static_cast<uint8_t>((uint64_t{(Value & Mask) >> Shift} * 255 + Max / 2) / Max);
}

}  // namespace

std::optional<TMetaDib> ParseMetaDib(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits,
                                     size_t BitsSize) {
  const std::optional<TDibHeader> H = ReadHeader(Info, InfoSize);
  if (!H) return std::nullopt;
  TMetaDib D;
  D.Width = static_cast<int>(H->Width);
  D.TopDown = H->Height < 0;
  D.Height = static_cast<int>(D.TopDown ? -H->Height : H->Height);
  D.BitCount = H->BitCount;
  size_t TableEnd = H->Size;
  if (D.BitCount <= 8) {
    const uint32_t Max = 1u << D.BitCount;
    // A used count of zero, or one not below 2^BitCount, means a full table; 8 bits with Used 16
    // gives 16 four-byte entries.
    D.Colors = static_cast<int>(H->Used > 0 && H->Used < Max ? H->Used : Max);
    D.Palette = Info + H->Size;
    TableEnd += static_cast<size_t>(D.Colors) * 4;
    if (TableEnd > InfoSize) return std::nullopt;
  } else if (!PlaceMasks(Info, InfoSize, *H, D, TableEnd)) {
    return std::nullopt;
  }
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits is 240 bits, and (240 + 31) / 32 ×
  // 4 = 32 bytes.
  D.Stride = (static_cast<size_t>(D.Width) * static_cast<size_t>(D.BitCount) + 31) / 32 * 4;
  if (Bits == nullptr || D.Stride * static_cast<size_t>(D.Height) > BitsSize) return std::nullopt;
  D.Bits = Bits;
  return D;
}

std::optional<TMetaDib> ParsePackedMetaDib(const uint8_t* Data, size_t Size) {
  const std::optional<TDibHeader> H = ReadHeader(Data, Size);
  if (!H) return std::nullopt;
  size_t Table = 0;
  if (H->BitCount <= 8) {
    const uint32_t Max = 1u << H->BitCount;
    // Same table size as ParseMetaDib computes, so Offset lands exactly where the rows begin.
    Table = (H->Used > 0 && H->Used < Max ? H->Used : Max) * size_t{4};
  } else if (H->Compression == kBitFields && H->Size == kInfoHeaderSize) {
    Table = 12;
  }
  const size_t Offset = H->Size + Table;
  if (Offset > Size) return std::nullopt;
  return ParseMetaDib(Data, Offset, Data + Offset, Size - Offset);
}

void TMetaDib::Pixel(int X, int Y, uint8_t* Out) const {
  // Y counts from the top, so bottom-up rows are read from the end of Bits.
  const uint8_t* Row = Bits + Stride * static_cast<size_t>(TopDown ? Y : Height - 1 - Y);
  auto FromPalette = [&](int Index) {
    // Indexes beyond the colour table give black.
    if (Index >= Colors) {
      Out[0] = Out[1] = Out[2] = 0;
      return;
    }
    const uint8_t* Q = Palette + static_cast<size_t>(Index) * 4;
    Out[0] = Q[0], Out[1] = Q[1], Out[2] = Q[2];
  };
  switch (BitCount) {
    case 1:
      // The leftmost pixel is the high bit, or for 4 bits the high nibble, of each byte.
      return FromPalette(Row[X / 8] >> (7 - X % 8) & 1);
    case 4:
      return FromPalette(X % 2 ? Row[X / 2] & 15 : Row[X / 2] >> 4);
    case 8:
      return FromPalette(Row[X]);
    case 24:
      Out[0] = Row[X * 3], Out[1] = Row[X * 3 + 1], Out[2] = Row[X * 3 + 2];
      return;
    default:
      break;
  }
  const uint32_t V = BitCount == 16 ? GetLE16(Row + X * 2) : GetLE32(Row + X * 4);
  // Masks are stored red, green, blue while Out is blue, green, red, hence the reversed order.
  Out[0] = Channel(V, Masks[2]), Out[1] = Channel(V, Masks[1]), Out[2] = Channel(V, Masks[0]);
}

}  // namespace vev
