/*
 * Reads a BMP stream into a bitmap. It checks the 14-byte file header and an info header of 12 to
 * 124 bytes, then finds the colour masks and the colour table. It reads the rows, bottom-up or
 * top-down, into a local TBitmap, and unpacks 16-bit and bit-field pixels by scaling each mask
 * field to 8 bits. Only after every read succeeds is the local bitmap assigned to the caller's
 * bitmap, so a failure before that throws without touching it.
 */
#include "platform/BitmapStream.h"

#include <cstring>
#include <vector>

#include "platform/Exception.h"
#include "platform/ImageLimits.h"

namespace vev {

namespace {

[[noreturn]] void Invalid() {
  throw EInvalidGraphic("Bitmap image is not valid");
}

uint16_t Get16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | (P[1] << 8));
}
uint32_t Get32(const uint8_t* P) {
  return P[0] | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16) |
         (static_cast<uint32_t>(P[3]) << 24);
}

// Shift and width of a colour mask, to scale its field to 8 bits.
struct TMaskField {
  int Shift = 0;
  int Bits = 0;
  // Returns 0 for an absent mask. Otherwise it scales the field to 0..255 with rounding: a 5-bit
  // value of 16 gives (16*255 + 15) / 31 = 132.
  uint8_t Get(uint32_t V, uint32_t Mask) const {
    if (Bits == 0) return 0;
    const uint32_t F = (V & Mask) >> Shift;
    // A 32-bit field is handled separately because 1u << 32 is undefined.
    const uint32_t Max = (Bits >= 32) ? 0xFFFFFFFFu : ((1u << Bits) - 1);
    return static_cast<uint8_t>((static_cast<uint64_t>(F) * 255 + Max / 2) / Max);
  }
};

// Counts the mask's trailing zeros as Shift and the run of ones above them as Bits, so 0x03E0
// gives Shift 5 and Bits 5.
TMaskField FieldOf(uint32_t Mask) {
  TMaskField F;
  if (!Mask) return F;
  while (!(Mask & 1)) {
    Mask >>= 1;
    ++F.Shift;
  }
  while (Mask & 1) {
    Mask >>= 1;
    ++F.Bits;
  }
  return F;
}

}  // namespace

void ReadBitmapStream(TStream& Stream, TBitmap& Bitmap) {
  const int64_t Start = Stream.Position();
  const int64_t Size = Stream.Size() - Start;
  uint8_t Head[14 + 124] = {};
  // The stream must hold at least the file header plus the smallest (12-byte) info header. The
  // first read takes the file header and the info header's size field.
  if (Size < 14 + 12 || Stream.Read(Head, 14 + 4) != 18) Invalid();
  if (Head[0] != 'B' || Head[1] != 'M') Invalid();
  const uint32_t OffBits = Get32(Head + 10);
  const uint32_t HeaderSize = Get32(Head + 14);
  // Head has room for exactly 124 info-header bytes, so larger sizes are refused before reading
  // into it.
  if (HeaderSize < 12 || HeaderSize > 124 || 14 + static_cast<int64_t>(HeaderSize) > Size)
    Invalid();
  if (Stream.Read(Head + 18, HeaderSize - 4) != HeaderSize - 4) Invalid();
  const uint8_t* H = Head + 14;

  int64_t Width, Height;
  int Bpp;
  uint32_t Compression = 0, ClrUsed = 0;
  int32_t XPels = 0, YPels = 0;
  // The 12-byte core header stores width and height as 16-bit values. The height is signed in
  // every header version.
  if (HeaderSize == 12) {
    Width = Get16(H + 4);
    Height = static_cast<int16_t>(Get16(H + 6));
    Bpp = Get16(H + 10);
  } else {
    if (HeaderSize < 16) Invalid();
    Width = static_cast<int32_t>(Get32(H + 4));
    Height = static_cast<int32_t>(Get32(H + 8));
    Bpp = Get16(H + 14);
    if (HeaderSize >= 20) Compression = Get32(H + 16);
    if (HeaderSize >= 32) {
      XPels = static_cast<int32_t>(Get32(H + 24));
      YPels = static_cast<int32_t>(Get32(H + 28));
    }
    if (HeaderSize >= 36) ClrUsed = Get32(H + 32);
  }
  // A negative height means the rows are stored top-down.
  const bool TopDown = Height < 0;
  if (TopDown) Height = -Height;
  if (!ImageSizeAllowed(Width, Height)) Invalid();
  if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 16 && Bpp != 24 && Bpp != 32) Invalid();
  // Only uncompressed data, or bit fields (compression 3) at 16 or 32 bits, are accepted.
  if (Compression != 0 && !(Compression == 3 && (Bpp == 16 || Bpp == 32))) Invalid();

  // Colour masks: after a 40-byte header when bit fields are used, inside larger headers.
  uint32_t Masks[3] = {0, 0, 0};
  int64_t TableStart = 14 + HeaderSize;
  if (Compression == 3) {
    // Headers of at least 52 bytes carry the masks at offset 40. With shorter headers the 12 mask
    // bytes follow the header, which moves the colour table back by 12.
    if (HeaderSize >= 52) {
      for (int I = 0; I < 3; ++I) Masks[I] = Get32(H + 40 + 4 * I);
    } else {
      uint8_t M[12];
      if (Stream.Read(M, 12) != 12) Invalid();
      for (int I = 0; I < 3; ++I) Masks[I] = Get32(M + 4 * I);
      TableStart += 12;
    }
  } else if (Bpp == 16) {
    // Without bit fields, 16 bits means 5-5-5 and 32 bits means 8-8-8.
    Masks[0] = 0x7C00, Masks[1] = 0x03E0, Masks[2] = 0x001F;
  } else if (Bpp == 32) {
    Masks[0] = 0xFF0000, Masks[1] = 0xFF00, Masks[2] = 0xFF;
  }

  std::vector<TRGBQuad> Palette;
  if (Bpp <= 8) {
    const uint32_t Reachable = 1u << Bpp;
    // A zero count, or one above 2^Bpp, means 2^Bpp entries. For example, ClrUsed 300 at 8 bits
    // reads 256.
    const uint32_t Count = (ClrUsed == 0 || ClrUsed > Reachable) ? Reachable : ClrUsed;
    const int EntrySize = HeaderSize == 12 ? 3 : 4;
    std::vector<uint8_t> Table(static_cast<size_t>(Count) * EntrySize);
    // A short table is accepted, and whole entries read are kept; only an empty table fails.
    // TableStart still skips the full Count.
    const int64_t Got = Stream.Read(Table.data(), static_cast<int64_t>(Table.size()));
    const uint32_t Entries = static_cast<uint32_t>(Got / EntrySize);
    if (Entries == 0) Invalid();
    for (uint32_t I = 0; I < Entries; ++I) {
      const uint8_t* E = Table.data() + static_cast<size_t>(I) * EntrySize;
      Palette.push_back({E[0], E[1], E[2], 0});
    }
    TableStart += static_cast<int64_t>(Count) * EntrySize;
  }

  // Rows are padded to 4 bytes. For example, 10 pixels at 4 bits give (40 + 31) / 32 * 4 = 8
  // bytes.
  const int64_t SrcBpl = (Width * Bpp + 31) / 32 * 4;
  // OffBits is trusted only when it lies at or after the colour table and inside the stream.
  // Otherwise the pixels are taken to follow the table.
  const int64_t DataStart = OffBits >= TableStart && OffBits < Size ? OffBits : TableStart;
  if (DataStart + SrcBpl * Height > Size) Invalid();

  const TPixelFormat Format = Bpp == 1    ? TPixelFormat::pf1bit
                              : Bpp == 4  ? TPixelFormat::pf4bit
                              : Bpp == 8  ? TPixelFormat::pf8bit
                              : Bpp == 32 ? TPixelFormat::pf32bit
                                          : TPixelFormat::pf24bit;
  TBitmap Result;
  Result.SetPixelFormat(Format);
  Result.SetSize(static_cast<int>(Width), static_cast<int>(Height));
  Result.Palette() = Palette;
  Result.XPelsPerMeter = XPels;
  Result.YPelsPerMeter = YPels;

  Stream.SetPosition(Start + DataStart);
  std::vector<uint8_t> Row(static_cast<size_t>(SrcBpl));
  // Uncompressed 1, 4, 8, 24 and 32-bit rows are copied straight into the scanline, since both
  // sides pad rows to 4 bytes.
  const bool Plain = Compression == 0 && Bpp != 16;
  const TMaskField R = FieldOf(Masks[0]), G = FieldOf(Masks[1]), B = FieldOf(Masks[2]);
  for (int64_t I = 0; I < Height; ++I) {
    const int Y = static_cast<int>(TopDown ? I : Height - 1 - I);
    uint8_t* Dst = Result.ScanLine(Y);
    if (Plain) {
      if (Stream.Read(Dst, SrcBpl) != SrcBpl) Invalid();
      continue;
    }
    if (Stream.Read(Row.data(), SrcBpl) != SrcBpl) Invalid();
    const int Step = Bpp / 8;
    // 16-bit pixels expand to 3 bytes of the 24-bit result. 32-bit pixels keep 4 bytes, with the
    // fourth byte zeroed.
    const int Out = Bpp == 32 ? 4 : 3;
    for (int64_t X = 0; X < Width; ++X) {
      const uint8_t* P = Row.data() + X * Step;
      const uint32_t V = Step == 2 ? Get16(P) : Get32(P);
      uint8_t* D = Dst + X * Out;
      D[0] = B.Get(V, Masks[2]);
      D[1] = G.Get(V, Masks[1]);
      D[2] = R.Get(V, Masks[0]);
      if (Out == 4) D[3] = 0;
    }
  }
  Bitmap.Assign(&Result);
  // The resolution is set on Bitmap itself rather than relying on Assign to carry it over.
  Bitmap.XPelsPerMeter = XPels;
  Bitmap.YPelsPerMeter = YPels;
}

}  // namespace vev
