/*
 * Reads BMP, PCX and Targa pixel data into a TDibGraphic and writes PCX and Targa; BMP is written
 * from the graphic's own header, colour table and bits. GbmReadImage picks the format from the
 * file name's extension and fills a THeader, whose reader checks the size limits and that the
 * stream is long enough. It then reads the palette for depths up to 8, creates the image and fills
 * its rows. Every THeader offset counts from the stream position at the call, so a file starting
 * mid-stream reads the same. Readers and writers signal problems through Fail; the bridge catches
 * these, and stream errors, step by step and raises EGbmError with the step's text in front.
 */
#include "formats/GbmCodec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "platform/ImageLimits.h"
#include "raster/BasicTransforms.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// A failure inside the codec; the bridge turns it into EGbmError with the
// message of the step that failed.
struct TGbmFailure {
  std::string Reason;
};
// Only the bridge catches TGbmFailure; every reader, writer and buffer helper reports through it.
[[noreturn]] void Fail(const std::string& Reason) {
  throw TGbmFailure{Reason};
}

// For example, the step "gbm_read_header failed." with the reason "The file does not start with
// BM" becomes "gbm_read_header failed. The file does not start with BM"; an empty reason leaves
// the step text alone.
[[noreturn]] void Raise(const char* Step, const std::string& Reason) {
  throw EGbmError(Reason.empty() ? std::string(Step) : std::string(Step) + " " + Reason);
}

enum class TFileType { ftBmp, ftPcx, ftTga };

// The type comes from the name, not the content, and the comparison is case-insensitive, so
// "PIC.BMP" is read as BMP; any other extension returns false.
bool GuessFileType(const std::string& FileName, TFileType& Type) {
  std::string Ext = ExtractFileExt(FileName);
  for (char& C : Ext) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  if (Ext == ".bmp" || Ext == ".dib" || Ext == ".rle")
    Type = TFileType::ftBmp;
  else if (Ext == ".pcx" || Ext == ".pcc")
    Type = TFileType::ftPcx;
  else if (Ext == ".tga" || Ext == ".vst" || Ext == ".afi")
    Type = TFileType::ftTga;
  else
    return false;
  return true;
}

// Buffered reading of a stream, byte by byte or in blocks.
class TByteSource {
 public:
  // The source reads ahead in 64 KiB blocks, so the stream's position after use lies past the last
  // byte consumed; each reader positions the stream before creating one and does not read it
  // directly afterwards.
  explicit TByteSource(TStream& Stream) : FStream(Stream), FBuffer(65536) {}
  // Next byte, or -1 at the end of the stream.
  int Next() {
    // Returns -1 at the end instead of failing; the run-length BMP reader uses this to stop on
    // data that lacks an end code.
    if (FPos == FLen && !Fill()) return -1;
    return FBuffer[FPos++];
  }
  uint8_t Byte() {
    const int B = Next();
    if (B < 0) Fail("The file ends inside the pixel data");
    return static_cast<uint8_t>(B);
  }
  // Refills as often as needed, so Count may exceed the buffer size; an end of stream before Count
  // bytes fails.
  void Read(uint8_t* Dst, size_t Count) {
    while (Count > 0) {
      if (FPos == FLen && !Fill()) Fail("The file ends inside the pixel data");
      const size_t N = std::min(Count, FLen - FPos);
      std::memcpy(Dst, FBuffer.data() + FPos, N);
      FPos += N;
      Dst += N;
      Count -= N;
    }
  }
  void Skip(size_t Count) {
    while (Count > 0) {
      if (FPos == FLen && !Fill()) Fail("The file ends inside the pixel data");
      const size_t N = std::min(Count, FLen - FPos);
      FPos += N;
      Count -= N;
    }
  }

 private:
  // A read of zero or fewer bytes counts as the end of the stream.
  bool Fill() {
    const int64_t N = FStream.Read(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
    FPos = 0;
    FLen = N > 0 ? static_cast<size_t>(N) : 0;
    return FLen > 0;
  }
  TStream& FStream;
  std::vector<uint8_t> FBuffer;
  size_t FPos = 0;
  size_t FLen = 0;
};

// Everything the header readers learn about a file.
struct THeader {
  int64_t Start = 0;  // stream position of the file's first byte
  int64_t Size = 0;   // bytes from Start to the end of the stream
  int Width = 0;
  int Height = 0;
  int Bpp = 0;  // of the raster: 1, 4, 8 or 24
  // BMP
  uint32_t OffBits = 0;
  // 12 for the core header, otherwise 16 to 124; it decides which fields exist.
  uint32_t HeaderSize = 0;
  uint32_t Compression = 0;
  // The stored depth (1, 4, 8, 16, 24 or 32), as against Bpp, the raster's depth.
  int FileBpp = 0;
  bool TopDown = false;
  uint32_t Masks[3] = {0, 0, 0};
  // Offset of the colour table, past the info header and any masks stored after it.
  int64_t TableStart = 0;
  uint32_t PaletteCount = 0;
  // Bytes per colour-table entry: 3 after a core header, 4 otherwise.
  int EntrySize = 4;
  // PCX
  int Version = 0;
  int BitsPerPlane = 0;
  int Planes = 0;
  int BytesPerLine = 0;
  // The 16-entry palette from the PCX header, as stored red, green, blue.
  uint8_t EgaPalette[48] = {};
  // Targa
  int Type = 0;
  int CmapType = 0;
  int CmapFirst = 0;
  int CmapLength = 0;
  int CmapBits = 0;
  int PixelBits = 0;
  int Descriptor = 0;
  // Both offsets count from Start: the map follows the 18-byte header and the ID field, and the
  // pixels follow the map.
  int64_t CmapStart = 0;
  int64_t DataStart = 0;
};

// Offsets are relative to H.Start and are checked against H.Size before seeking, so a short file
// fails with the header message instead of giving a partial read.
void ReadAt(TStream& Stream, const THeader& H, int64_t Offset, uint8_t* Dst, int64_t Count) {
  if (Offset < 0 || Offset + Count > H.Size) Fail("The file is too short for its header");
  Stream.SetPosition(H.Start + Offset);
  if (Stream.Read(Dst, Count) != Count) Fail("The file is too short for its header");
}

void CheckSize(int64_t Width, int64_t Height) {
  if (!ImageSizeAllowed(Width, Height)) Fail(ImageSizeLimitText(Width, Height));
}

// --- BMP ---
//
//   0  2  "BM"            14  4  header size (12 core, 16..124 info)
//   2  4  file size       18  .. width, height (negative: top-down), planes,
//   6  4  reserved               bits per pixel, compression (0 none, 1 RLE8,
//  10  4  offset of bits         2 RLE4, 3 and 6 bit fields), image size,
//                                pixels per metre x and y, colours used ...
//   then the bit masks (bit fields with a 40-byte header), the colour table
//   (3-byte entries after a core header, 4-byte otherwise) and the rows,
//   each padded to 4 bytes.

void ReadBmpHeader(TStream& Stream, THeader& H) {
  // Large enough for the 14-byte file header plus the largest accepted info header (124 bytes).
  uint8_t B[14 + 124] = {};
  // Reads only up to the header-size field first, because that size decides how much more to read.
  ReadAt(Stream, H, 0, B, 18);
  if (B[0] != 'B' || B[1] != 'M') Fail("The file does not start with BM");
  H.OffBits = GetLE32(B + 10);
  H.HeaderSize = GetLE32(B + 14);
  if (H.HeaderSize != 12 && (H.HeaderSize < 16 || H.HeaderSize > 124))
    Fail(Format("The information header size %u is not valid", H.HeaderSize));
  // The size field was already read, so HeaderSize - 4 bytes remain; a 40-byte header reads bytes
  // 18 to 53.
  ReadAt(Stream, H, 18, B + 18, H.HeaderSize - 4);
  const uint8_t* I = B + 14;
  int64_t W, Ht;
  uint32_t ClrUsed = 0;
  if (H.HeaderSize == 12) {
    // Core headers hold a 16-bit unsigned width and a signed 16-bit height; info headers hold
    // signed 32-bit values.
    W = GetLE16(I + 4);
    Ht = static_cast<int16_t>(GetLE16(I + 6));
    H.FileBpp = GetLE16(I + 10);
    H.EntrySize = 3;
  } else {
    W = static_cast<int32_t>(GetLE32(I + 4));
    Ht = static_cast<int32_t>(GetLE32(I + 8));
    H.FileBpp = GetLE16(I + 14);
    // Fields beyond the header's size are absent, so short headers keep compression 0 and ClrUsed
    // 0.
    if (H.HeaderSize >= 20) H.Compression = GetLE32(I + 16);
    if (H.HeaderSize >= 36) ClrUsed = GetLE32(I + 32);
  }
  // A negative height marks top-down rows; it is made positive before the size check.
  H.TopDown = Ht < 0;
  if (H.TopDown) Ht = -Ht;
  CheckSize(W, Ht);
  H.Width = static_cast<int>(W);
  H.Height = static_cast<int>(Ht);

  const int Bpp = H.FileBpp;
  const uint32_t C = H.Compression;
  // Accepted: plain data at any listed depth, RLE8 only at 8 bits, RLE4 only at 4 bits, bit fields
  // only at 16 or 32 bits.
  const bool Ok =
      (C == 0 && (Bpp == 1 || Bpp == 4 || Bpp == 8 || Bpp == 16 || Bpp == 24 || Bpp == 32)) ||
      (C == 1 && Bpp == 8) || (C == 2 && Bpp == 4) ||
      ((C == 3 || C == 6) && (Bpp == 16 || Bpp == 32));
  if (!Ok) Fail(Format("%d bits per pixel with compression %u are not supported", Bpp, C));
  if (H.TopDown && (C == 1 || C == 2)) Fail("A run-length coded bitmap cannot be stored top-down");
  // 16, 24 and 32-bit files all load into 24-bit rows.
  H.Bpp = Bpp > 8 ? 24 : Bpp;

  H.TableStart = 14 + static_cast<int64_t>(H.HeaderSize);
  if (C == 3 || C == 6) {
    // Compression 3 stores three masks (12 bytes) and 6 stores four (16 bytes); only the first
    // three are used. A header of 52 or 56 bytes or more holds them at offset 40; otherwise they
    // follow the header and the colour table moves past them.
    const int MaskBytes = C == 3 ? 12 : 16;
    if (H.HeaderSize >= 40u + static_cast<uint32_t>(MaskBytes)) {
      for (int K = 0; K < 3; ++K) H.Masks[K] = GetLE32(I + 40 + 4 * K);
    } else {
      uint8_t M[16];
      ReadAt(Stream, H, H.TableStart, M, MaskBytes);
      for (int K = 0; K < 3; ++K) H.Masks[K] = GetLE32(M + 4 * K);
      H.TableStart += MaskBytes;
    }
    if (!H.Masks[0] && !H.Masks[1] && !H.Masks[2]) Fail("The bit fields have no colour masks");
  } else if (Bpp == 16) {
    // Default 16-bit layout of 5 bits a channel with red highest: mask 0x7C00 gives shift 10 and
    // maximum 31.
    H.Masks[0] = 0x7C00, H.Masks[1] = 0x03E0, H.Masks[2] = 0x001F;
  } else if (Bpp == 32) {
    H.Masks[0] = 0xFF0000, H.Masks[1] = 0xFF00, H.Masks[2] = 0xFF;
  }

  int64_t DataMin = H.TableStart;
  if (Bpp <= 8) {
    // For example, 256 at 8 bits; a larger ClrUsed cannot be indexed and is rejected.
    const uint32_t Reachable = 1u << Bpp;
    if (ClrUsed > Reachable)
      Fail(Format("The palette has %u entries, more than %d bits per pixel allow", ClrUsed, Bpp));
    // ClrUsed 0 means the full table for the depth.
    H.PaletteCount = ClrUsed ? ClrUsed : Reachable;
    // Some writers store fewer entries than the depth has and point the bits
    // right after them.
    const int64_t TableEnd = H.TableStart + static_cast<int64_t>(H.PaletteCount) * H.EntrySize;
    // Example: 8 bits, table at 54 and OffBits at 118 give (118 - 54) / 4 = 16 entries instead of
    // 256.
    if (H.OffBits > H.TableStart && H.OffBits < TableEnd)
      H.PaletteCount = static_cast<uint32_t>((H.OffBits - H.TableStart) / H.EntrySize);
    if (H.PaletteCount == 0) Fail("The palette is empty");
    DataMin = H.TableStart + static_cast<int64_t>(H.PaletteCount) * H.EntrySize;
  }
  // The bits must start after the tables and before the end of the stream.
  if (H.OffBits < DataMin || H.OffBits >= H.Size)
    Fail(Format("The pixel data offset %u lies outside the file", H.OffBits));
  // Only uncompressed and bit-field data have a known size; run-length data is checked row by row
  // as it is decoded.
  if (C == 0 || C == 3 || C == 6) {
    const int64_t Need = RowBytes(H.Width, Bpp) * H.Height;
    if (H.OffBits + Need > H.Size) Fail("The file is too short for its pixel data");
  }
}

// Entries are stored blue, green, red, and are swapped into the red, green, blue order of
// TPaletteEntry.
void ReadBmpPalette(TStream& Stream, const THeader& H, TLogPalette& Pal) {
  std::vector<uint8_t> T(static_cast<size_t>(H.PaletteCount) * H.EntrySize);
  ReadAt(Stream, H, H.TableStart, T.data(), static_cast<int64_t>(T.size()));
  for (uint32_t K = 0; K < H.PaletteCount; ++K) {
    const uint8_t* E = T.data() + static_cast<size_t>(K) * H.EntrySize;
    Pal.palPalEntry[K] = {E[2], E[1], E[0], 0};
  }
}

// Shift and width of one colour mask, to scale its field to 8 bits.
struct TMaskField {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  // Shift is the count of trailing zero bits and Max the mask shifted down; a zero mask leaves Max
  // 0, and that channel reads as 0.
  explicit TMaskField(uint32_t M) : Mask(M) {
    if (!M) return;
    while (!(M & 1)) M >>= 1, ++Shift;
    Max = M;  // contiguous fields; stray higher bits only widen the scale
  }
  uint8_t Get(uint32_t V) const {
    if (!Max) return 0;
    // Scales the field to 0..255 with rounding: mask 0x7C00 and field value 16 give (16 * 255 +
    // 15) / 31 = 132.
    return static_cast<uint8_t>((static_cast<uint64_t>((V & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
};

// The even pixel is in the high nibble: X = 3 writes the low nibble of byte 1 and keeps the high
// one.
void Write4(uint8_t* Row, int X, uint8_t V) {
  uint8_t& B = Row[X >> 1];
  B = (X & 1) ? static_cast<uint8_t>((B & 0xF0) | (V & 0x0F))
              : static_cast<uint8_t>((B & 0x0F) | (V << 4));
}

// Row counts stored rows from the bottom, and stored row R lands on raster row Height - 1 - R.
void ReadBmpRle(TStream& Stream, const THeader& H, TDibGraphic& G, TProgressReporter& P) {
  Stream.SetPosition(H.Start + H.OffBits);
  TByteSource S(Stream);
  const bool Rle4 = H.Compression == 2;
  int X = 0, Row = 0;  // Row counts from the bottom
  // Some writers let runs reach into the padding of a stored row.
  const int Padded = static_cast<int>(RowBytes(H.Width, H.FileBpp) * 8 / H.FileBpp);
  auto Line = [&]() -> uint8_t* {
    // Fails as soon as data would be written below the last row.
    if (Row >= H.Height) Fail("The run-length data runs past the last row");
    return G.ScanLine(H.Height - 1 - Row);
  };
  for (;;) {
    const int N = S.Next();
    if (N < 0) break;  // data ended without an end-of-bitmap code: keep what was read
    // Encoded mode: a count N above 0 repeats the value byte V; a count of 0 makes V an escape
    // code.
    const uint8_t V = S.Byte();
    if (N > 0) {
      if (X + N > Padded) Fail("A run crosses the end of a row");
      uint8_t* L = Line();
      // Count is zero or negative when X already lies in the padding, and then nothing is written.
      const int Count = std::min(N, H.Width - X);  // pixels in the row padding are dropped
      if (Rle4) {
        // RLE4 alternates the high and low nibbles of V: N = 3 and V = $12 give pixels 1, 2, 1.
        for (int K = 0; K < Count; ++K) Write4(L, X + K, (K & 1) ? (V & 0x0F) : (V >> 4));
      } else if (Count > 0) {
        std::memset(L + X, V, static_cast<size_t>(Count));
      }
      X += N;
    } else if (V == 0) {  // end of line
      X = 0;
      ++Row;
      P.Report(Row, 0, H.Height);
    } else if (V == 1) {  // end of bitmap
      break;
    } else if (V == 2) {  // delta
      // The delta moves Dx pixels right and Dy stored rows up; a row equal to Height is allowed
      // only while nothing more is written there.
      const int Dx = S.Byte(), Dy = S.Byte();
      X += Dx;
      Row += Dy;
      if (X > Padded || Row > H.Height) Fail("A delta moves outside the image");
    } else {  // absolute run of V pixels, padded to a 16-bit boundary
      // An absolute run of V pixels, with V from 3 to 255.
      if (X + V > Padded) Fail("A run crosses the end of a row");
      uint8_t* L = Line();
      // Example: 5 RLE4 pixels take 3 bytes, which is odd, so one pad byte follows to reach a
      // 16-bit boundary.
      const int Bytes = Rle4 ? (V + 1) / 2 : V;
      // V is at most 255, so 256 bytes hold any absolute run.
      uint8_t Buf[256];
      S.Read(Buf, static_cast<size_t>(Bytes));
      if (Bytes & 1) S.Byte();
      const int Count = std::min<int>(V, H.Width - X);
      if (Rle4) {
        for (int K = 0; K < Count; ++K)
          Write4(L, X + K, (K & 1) ? (Buf[K / 2] & 0x0F) : (Buf[K / 2] >> 4));
      } else if (Count > 0) {
        std::memcpy(L + X, Buf, static_cast<size_t>(Count));
      }
      X += V;
    }
  }
}

void ReadBmpData(TStream& Stream, const THeader& H, TDibGraphic& G, TProgressReporter& P) {
  if (H.Compression == 1 || H.Compression == 2) {
    ReadBmpRle(Stream, H, G, P);
    return;
  }
  Stream.SetPosition(H.Start + H.OffBits);
  const int64_t SrcBpl = RowBytes(H.Width, H.FileBpp);
  // Depths of 8 or less and 24 bits share the raster's row layout, so whole stored rows, padding
  // included, are read straight into the scanline.
  const bool Direct = H.FileBpp <= 8 || H.FileBpp == 24;
  std::vector<uint8_t> Row(Direct ? 0 : static_cast<size_t>(SrcBpl));
  const TMaskField R(H.Masks[0]), Gm(H.Masks[1]), B(H.Masks[2]);
  // With the default 32-bit masks, the first three bytes of each pixel are already blue, green,
  // red, and the fourth is dropped.
  const bool Plain32 =
      H.FileBpp == 32 && H.Masks[0] == 0xFF0000 && H.Masks[1] == 0xFF00 && H.Masks[2] == 0xFF;
  for (int I = 0; I < H.Height; ++I) {
    // Stored rows fill the raster from the bottom unless the height was negative.
    uint8_t* Dst = G.ScanLine(H.TopDown ? I : H.Height - 1 - I);
    if (Direct) {
      if (Stream.Read(Dst, SrcBpl) != SrcBpl) Fail("The file ends inside the pixel data");
    } else {
      if (Stream.Read(Row.data(), SrcBpl) != SrcBpl) Fail("The file ends inside the pixel data");
      const uint8_t* Src = Row.data();
      if (Plain32) {
        for (int X = 0; X < H.Width; ++X) std::memcpy(Dst + 3 * X, Src + 4 * X, 3);
      } else {
        // 16 and 32-bit pixels go through the mask fields and are written as blue, green, red.
        const int Step = H.FileBpp / 8;
        for (int X = 0; X < H.Width; ++X) {
          const uint32_t V = Step == 2 ? GetLE16(Src + 2 * X) : GetLE32(Src + 4 * X);
          Dst[3 * X] = B.Get(V);
          Dst[3 * X + 1] = Gm.Get(V);
          Dst[3 * X + 2] = R.Get(V);
        }
      }
    }
    P.Report(I, 0, H.Height);
  }
}

// --- PCX ---
//
//   0  1  manufacturer 10      12  2  horizontal dpi
//   1  1  version 0, 2..5      14  2  vertical dpi
//   2  1  encoding 1 (RLE)     16 48  16-entry palette (red, green, blue)
//   3  1  bits per plane       65  1  planes
//   4  8  xmin, ymin, xmax,    66  2  bytes per plane line (even)
//         ymax                 68  2  palette info (1 colour, 2 grey)
//   128    run-length coded rows, each row all planes one after the other;
//          a byte >= $C0 repeats the next byte (its low 6 bits) times.
//   end-769  $0C and a 256-entry palette (8 bits, 1 plane).

void ReadPcxHeader(TStream& Stream, THeader& H) {
  // The whole 128-byte header is needed, since the palette and plane fields lie at fixed offsets
  // inside it.
  uint8_t B[128];
  ReadAt(Stream, H, 0, B, 128);
  if (B[0] != 10) Fail("The file does not start with the PCX manufacturer byte");
  H.Version = B[1];
  if (B[2] != 1) Fail(Format("Encoding %d is not supported", B[2]));
  H.BitsPerPlane = B[3];
  // Width is xmax - xmin + 1: xmin 0 and xmax 639 give 640. An xmax below xmin gives a width of 0
  // or less, which the size check rejects.
  const int64_t W = static_cast<int64_t>(GetLE16(B + 8)) - GetLE16(B + 4) + 1;
  const int64_t Ht = static_cast<int64_t>(GetLE16(B + 10)) - GetLE16(B + 6) + 1;
  CheckSize(W, Ht);
  H.Width = static_cast<int>(W);
  H.Height = static_cast<int>(Ht);
  std::memcpy(H.EgaPalette, B + 16, 48);
  H.Planes = B[65];
  H.BytesPerLine = GetLE16(B + 66);
  const int Bp = H.BitsPerPlane, Pl = H.Planes;
  // 1-bit planes in 2 to 4 planes load as 16 colours; 8 bits in 4 planes load as 24-bit, and the
  // fourth plane is ignored.
  if (Bp == 1 && Pl == 1)
    H.Bpp = 1;
  else if ((Bp == 1 && Pl >= 2 && Pl <= 4) || (Bp == 4 && Pl == 1))
    H.Bpp = 4;
  else if (Bp == 8 && Pl == 1)
    H.Bpp = 8;
  else if (Bp == 8 && (Pl == 3 || Pl == 4))
    H.Bpp = 24;
  else
    Fail(Format("%d bits per plane in %d planes are not supported", Bp, Pl));
  // Each plane line must hold the width: 641 pixels at 1 bit need at least 81 bytes.
  if (H.BytesPerLine < (static_cast<int64_t>(H.Width) * Bp + 7) / 8)
    Fail(Format("%d bytes per line are too few for a width of %d", H.BytesPerLine, H.Width));
  // Every two bytes of run-length data give at most 63 bytes.
  const int64_t Decoded = static_cast<int64_t>(H.BytesPerLine) * Pl * H.Height;
  // An upper bound on what the data can decode to. A 128-byte header with no data allows 63 bytes,
  // so even one 80-byte row fails.
  if ((H.Size - 128) * 63 / 2 + 63 < Decoded) Fail("The file is too short for its pixel data");
}

void ReadPcxPalette(TStream& Stream, const THeader& H, TLogPalette& Pal) {
  if (H.Bpp == 8) {
    uint8_t T[769];
    // The trailing palette is read only when the file can hold it and begins with $0C; otherwise
    // entry K becomes the grey (K, K, K).
    const bool Has = H.Size >= 128 + 769 && (ReadAt(Stream, H, H.Size - 769, T, 769), T[0] == 0x0C);
    for (int K = 0; K < 256; ++K)
      Pal.palPalEntry[K] = Has ? TPaletteEntry{T[1 + 3 * K], T[2 + 3 * K], T[3 + 3 * K], 0}
                               : TPaletteEntry{uint8_t(K), uint8_t(K), uint8_t(K), 0};
    return;
  }
  // At 1 and 4 bits the palette comes from the header: 2 or 16 entries.
  const int Count = 1 << H.Bpp;
  bool AllZero = true;
  for (int K = 0; K < 3 * Count; ++K) AllZero = AllZero && H.EgaPalette[K] == 0;
  for (int K = 0; K < Count; ++K) {
    const uint8_t* E = H.EgaPalette + 3 * K;
    Pal.palPalEntry[K] = {E[0], E[1], E[2], 0};
  }
  if (H.Bpp == 1 && Pal.palPalEntry[0] == Pal.palPalEntry[1]) {
    // No usable palette: the usual black and white.
    Pal.palPalEntry[0] = {0, 0, 0, 0};
    Pal.palPalEntry[1] = {255, 255, 255, 0};
  } else if (H.Bpp == 4 && (AllZero || H.Version == 3)) {
    for (int K = 0; K < 16; ++K) Pal.palPalEntry[K] = kStandardColors[K];
  }
}

// Decodes all planes of one row into Line, then converts it into the raster row. RunLeft and
// RunValue live outside the row loop, so a run carries over into the next row.
void ReadPcxData(TStream& Stream, const THeader& H, TDibGraphic& G, TProgressReporter& P) {
  Stream.SetPosition(H.Start + 128);
  TByteSource S(Stream);
  const size_t Bpl = static_cast<size_t>(H.BytesPerLine);
  std::vector<uint8_t> Line(Bpl * static_cast<size_t>(H.Planes));
  int RunLeft = 0;
  uint8_t RunValue = 0;
  for (int Y = 0; Y < H.Height; ++Y) {
    // Runs may continue from one row into the next.
    for (size_t K = 0; K < Line.size();) {
      if (RunLeft == 0) {
        const uint8_t C = S.Byte();
        // A count byte of $C0 gives RunLeft 0, so its value byte is consumed and nothing is
        // written.
        if (C >= 0xC0) {
          RunLeft = C & 0x3F;
          RunValue = S.Byte();
          continue;
        }
        Line[K++] = C;
        continue;
      }
      const size_t N = std::min(Line.size() - K, static_cast<size_t>(RunLeft));
      std::memset(Line.data() + K, RunValue, N);
      K += N;
      RunLeft -= static_cast<int>(N);
    }
    uint8_t* Dst = G.ScanLine(Y);
    const int W = H.Width;
    if (H.Planes == 1) {
      std::memcpy(Dst, Line.data(), static_cast<size_t>((static_cast<int64_t>(W) * H.Bpp + 7) / 8));
    } else if (H.Bpp == 4) {
      // Bit X of plane Pl is bit Pl of pixel X's index: bits set in planes 0 and 2 give index 5.
      // With 2 or 3 planes the missing bits stay 0.
      for (int X = 0; X < W; ++X) {
        uint8_t Index = 0;
        for (int Pl = 0; Pl < H.Planes; ++Pl)
          Index |= static_cast<uint8_t>(((Line[Pl * Bpl + (X >> 3)] >> (7 - (X & 7))) & 1) << Pl);
        Write4(Dst, X, Index);
      }
    } else {
      // The planes are red, green and blue, and the raster wants blue, green, red; a fourth plane
      // is not read.
      const uint8_t* R = Line.data();
      const uint8_t* Gp = R + Bpl;
      const uint8_t* B = Gp + Bpl;
      for (int X = 0; X < W; ++X) {
        Dst[3 * X] = B[X];
        Dst[3 * X + 1] = Gp[X];
        Dst[3 * X + 2] = R[X];
      }
    }
    P.Report(Y, 0, H.Height);
  }
}

// --- Targa ---
//
//   0  1  ID length            8  4  x and y origin
//   1  1  colour map type      12  2  width
//   2  1  image type (1, 2, 3  14  2  height
//         uncompressed colour- 16  1  bits per pixel
//         mapped, true colour, 17  1  descriptor: bit 5 top origin,
//         grey; +8 run-length)        bit 4 right-to-left
//   3  2  first map entry      18     ID, colour map, pixels; a run-length
//   5  2  map length                  packet is a count byte (bit 7: run)
//   7  1  map entry bits              and one pixel or count+1 pixels.

// Descriptor bits of the origin: set, the first row stored is the top one /
// the pixels of a row are stored from right to left.
constexpr int kTgaTopOrigin = 0x20;
constexpr int kTgaRightOrigin = 0x10;

void ReadTgaHeader(TStream& Stream, THeader& H) {
  uint8_t B[18];
  ReadAt(Stream, H, 0, B, 18);
  H.CmapType = B[1];
  H.Type = B[2];
  H.CmapFirst = GetLE16(B + 3);
  H.CmapLength = GetLE16(B + 5);
  H.CmapBits = B[7];
  // Checked before storing, so a zero width or height fails here.
  CheckSize(GetLE16(B + 12), GetLE16(B + 14));
  H.Width = GetLE16(B + 12);
  H.Height = GetLE16(B + 14);
  H.PixelBits = B[16];
  H.Descriptor = B[17];
  // Bit 3 of the type marks run-length data, so types 9 to 11 are accepted as the coded forms of 1
  // to 3.
  const int Kind = H.Type & 7;
  if ((H.Type & ~8) < 1 || (H.Type & ~8) > 3)
    Fail(Format("Image type %d is not supported", H.Type));
  const bool MapBitsOk =
      H.CmapBits == 15 || H.CmapBits == 16 || H.CmapBits == 24 || H.CmapBits == 32;
  if (Kind == 1) {
    if (H.PixelBits != 8)
      Fail(Format("Colour-mapped images of %d bits per pixel are not supported", H.PixelBits));
    if (H.CmapType != 1 || !MapBitsOk)
      Fail("The colour map is missing or has an unsupported entry size");
    // The map must fit 8-bit indices: first entry 0 with 256 entries passes, first entry 1 with
    // 256 entries fails.
    if (H.CmapFirst + H.CmapLength > 256)
      Fail(Format("The colour map has %d entries from %d, more than 8 bits per pixel allow",
                  H.CmapLength, H.CmapFirst));
    H.Bpp = 8;
  } else if (Kind == 2) {
    if (H.PixelBits != 15 && H.PixelBits != 16 && H.PixelBits != 24 && H.PixelBits != 32)
      Fail(Format("True-colour images of %d bits per pixel are not supported", H.PixelBits));
    H.Bpp = 24;
  } else {
    // 16-bit grey pixels carry an alpha byte after the grey one; it is skipped.
    if (H.PixelBits != 8 && H.PixelBits != 16)
      Fail(Format("Grey images of %d bits per pixel are not supported", H.PixelBits));
    H.Bpp = 8;
  }
  H.CmapStart = 18 + B[0];
  // 256 entries of 24 bits take 768 bytes. A map present in a true-colour or grey file is skipped
  // the same way.
  const int64_t MapBytes =
      H.CmapType == 1 ? static_cast<int64_t>(H.CmapLength) * ((H.CmapBits + 7) / 8) : 0;
  H.DataStart = H.CmapStart + MapBytes;
  const int64_t PixelBytes = (H.PixelBits + 7) / 8;
  const int64_t Pixels = static_cast<int64_t>(H.Width) * H.Height;
  const int64_t Left = H.Size - H.DataStart;
  if (H.Type & 8) {
    // A packet of 1 + PixelBytes bytes gives at most 128 pixels.
    if (Left < 0 || (Left / (1 + PixelBytes) + 1) * 128 < Pixels)
      Fail("The file is too short for its pixel data");
  } else if (Left < Pixels * PixelBytes) {
    Fail("The file is too short for its pixel data");
  }
}

// Colour of a 15/16-bit Targa value (A RRRRR GGGGG BBBBB, little-endian).
TPaletteEntry Tga16(uint16_t V) {
  // Widens 5 bits to 8 by repeating the top bits: 31 gives 255 and 16 gives 128 | 4 = 132.
  auto Scale = [](uint32_t F) { return static_cast<uint8_t>((F << 3) | (F >> 2)); };
  return {Scale((V >> 10) & 31), Scale((V >> 5) & 31), Scale(V & 31), 0};
}

void ReadTgaPalette(TStream& Stream, const THeader& H, TLogPalette& Pal) {
  // Grey images get the ramp in which entry K is (K, K, K).
  if ((H.Type & 7) == 3) {
    for (int K = 0; K < 256; ++K) Pal.palPalEntry[K] = {uint8_t(K), uint8_t(K), uint8_t(K), 0};
    return;
  }
  // 15 and 16-bit entries take 2 bytes; for 32-bit entries only the first three bytes (blue,
  // green, red) are used.
  const int Es = (H.CmapBits + 7) / 8;
  std::vector<uint8_t> T(static_cast<size_t>(H.CmapLength) * Es);
  ReadAt(Stream, H, H.CmapStart, T.data(), static_cast<int64_t>(T.size()));
  for (int K = 0; K < H.CmapLength; ++K) {
    const uint8_t* E = T.data() + static_cast<size_t>(K) * Es;
    // Entries start at CmapFirst; the header check keeps CmapFirst + K below 256.
    Pal.palPalEntry[H.CmapFirst + K] =
        Es == 2 ? Tga16(GetLE16(E)) : TPaletteEntry{E[2], E[1], E[0], 0};
  }
}

// The run-length state of a Targa file's pixel data: packets may continue
// from one row into the next.
struct TTgaPackets {
  int Left = 0;  // pixels left in the current packet
  bool Run = false;
  uint8_t Pixel[4] = {};
};

// One row of stored pixels of Pb bytes each, uncompressed or run-length coded.
void ReadTgaRow(TByteSource& S, bool Rle, int Pb, TTgaPackets& K, std::vector<uint8_t>& Row) {
  if (!Rle) {
    S.Read(Row.data(), Row.size());
    return;
  }
  const size_t Size = static_cast<size_t>(Pb);
  for (size_t At = 0; At < Row.size(); At += Size) {
    if (K.Left == 0) {
      const uint8_t C = S.Byte();
      // Bit 7 marks a run; the low 7 bits plus 1 give 1 to 128 pixels.
      K.Run = C & 0x80;
      K.Left = (C & 0x7F) + 1;
      // A run's pixel is read once and repeated; a raw packet reads each pixel in turn.
      if (K.Run) S.Read(K.Pixel, Size);
    }
    if (K.Run)
      std::memcpy(Row.data() + At, K.Pixel, Size);
    else
      S.Read(Row.data() + At, Size);
    --K.Left;
  }
}

// Stored pixels to the raster's: 8 and 24 bits as they are, the grey byte of
// 16-bit grey, blue, green, red of 32 bits, 15/16-bit colours widened.
void PutTgaRow(const std::vector<uint8_t>& Row, int Pb, int Bpp, int W, uint8_t* Dst) {
  // Pb is the stored bytes a pixel; a 2-byte pixel with Bpp 8 is grey plus alpha, while with Bpp
  // 24 it is a 15/16-bit colour.
  if (Pb == 1 || Pb == 3) {
    std::memcpy(Dst, Row.data(), Row.size());
  } else if (Pb == 2 && Bpp == 8) {
    for (int X = 0; X < W; ++X) Dst[X] = Row[2 * static_cast<size_t>(X)];
  } else if (Pb == 4) {
    for (int X = 0; X < W; ++X) std::memcpy(Dst + 3 * X, Row.data() + 4 * X, 3);
  } else {
    for (int X = 0; X < W; ++X) {
      const TPaletteEntry E = Tga16(GetLE16(Row.data() + 2 * X));
      Dst[3 * X] = E.peBlue;
      Dst[3 * X + 1] = E.peGreen;
      Dst[3 * X + 2] = E.peRed;
    }
  }
}

// A row stored from right to left, turned round in place.
void MirrorRow(uint8_t* Dst, int W, int Bytes) {
  // Swaps pixel X with pixel W - 1 - X; the middle pixel of an odd width stays where it is.
  for (int X = 0; X < W / 2; ++X)
    std::swap_ranges(Dst + X * Bytes, Dst + (X + 1) * Bytes, Dst + (W - 1 - X) * Bytes);
}

// Row I of the file is the raster's row I with the top origin, else row
// Height - 1 - I.
void ReadTgaData(TStream& Stream, const THeader& H, TDibGraphic& G, TProgressReporter& P) {
  Stream.SetPosition(H.Start + H.DataStart);
  TByteSource S(Stream);
  const int Pb = (H.PixelBits + 7) / 8;
  std::vector<uint8_t> Row(static_cast<size_t>(H.Width) * Pb);
  TTgaPackets Packets;
  const bool TopOrigin = H.Descriptor & kTgaTopOrigin;
  const bool RightToLeft = H.Descriptor & kTgaRightOrigin;
  for (int I = 0; I < H.Height; ++I) {
    ReadTgaRow(S, (H.Type & 8) != 0, Pb, Packets, Row);
    uint8_t* Dst = G.ScanLine(TopOrigin ? I : H.Height - 1 - I);
    PutTgaRow(Row, Pb, H.Bpp, H.Width, Dst);
    // Raster pixels are H.Bpp / 8 bytes: 1 for mapped and grey, 3 for true colour.
    if (RightToLeft) MirrorRow(Dst, H.Width, H.Bpp / 8);
    P.Report(I, 0, H.Height);
  }
}

// --- Writers ---

class TByteSink {
 public:
  // The destructor does not flush, so each writer calls Flush at its end; bytes still buffered
  // would otherwise be lost.
  explicit TByteSink(TStream& Stream) : FStream(Stream) { FBuffer.reserve(1 << 16); }
  ~TByteSink() = default;
  void Put(uint8_t B) {
    FBuffer.push_back(B);
    if (FBuffer.size() >= (1 << 16)) Flush();
  }
  void Put(const uint8_t* P, size_t N) {
    FBuffer.insert(FBuffer.end(), P, P + N);
    if (FBuffer.size() >= (1 << 16)) Flush();
  }
  void Flush() {
    if (FBuffer.empty()) return;
    // A short write fails the write through Fail.
    if (FStream.Write(FBuffer.data(), static_cast<int64_t>(FBuffer.size())) !=
        static_cast<int64_t>(FBuffer.size()))
      Fail("The stream did not take all bytes");
    FBuffer.clear();
  }

 private:
  TStream& FStream;
  std::vector<uint8_t> FBuffer;
};

// Runs stop at 63 bytes and at the end of the plane line. A single byte below $C0 is written as
// is, but one of $C0 or more needs a count byte: five $20 bytes become $C5 $20, and one $C7
// becomes $C1 $C7.
void PcxEncodeLine(TByteSink& Out, const uint8_t* P, size_t N) {
  for (size_t K = 0; K < N;) {
    size_t Run = 1;
    while (K + Run < N && Run < 63 && P[K + Run] == P[K]) ++Run;
    if (Run > 1 || P[K] >= 0xC0) Out.Put(static_cast<uint8_t>(0xC0 | Run));
    Out.Put(P[K]);
    K += Run;
  }
}

void WritePcx(TStream& Stream, const TDibGraphic& G, int Bpp, TProgressReporter& P) {
  const int W = G.Width(), Ht = G.Height();
  const int BitsPerPlane = Bpp == 1 || Bpp == 4 ? 1 : 8;
  const int Planes = Bpp == 4 ? 4 : Bpp == 24 ? 3 : 1;
  // Plane lines are padded to an even length: 641 pixels at 1 bit give (641 + 15) / 16 * 2 = 82
  // bytes.
  const int Bpl = static_cast<int>(((static_cast<int64_t>(W) * BitsPerPlane + 15) / 16) * 2);
  uint8_t B[128] = {};
  B[0] = 10;
  B[1] = 5;
  B[2] = 1;
  B[3] = static_cast<uint8_t>(BitsPerPlane);
  // xmin and ymin stay 0, so xmax and ymax are the width and height less one.
  PutLE16(B + 8, static_cast<uint32_t>(W - 1));
  PutLE16(B + 10, static_cast<uint32_t>(Ht - 1));
  PutLE16(B + 12, G.HorizontalDpi());
  PutLE16(B + 14, G.VerticalDpi());
  const TLogPalette& Pal = G.LogPalette();
  // The 16-entry header palette is filled only for 1 and 4-bit images.
  if (Bpp <= 4)
    for (int K = 0; K < Pal.palNumEntries && K < 16; ++K) {
      B[16 + 3 * K] = Pal.palPalEntry[K].peRed;
      B[17 + 3 * K] = Pal.palPalEntry[K].peGreen;
      B[18 + 3 * K] = Pal.palPalEntry[K].peBlue;
    }
  B[65] = static_cast<uint8_t>(Planes);
  PutLE16(B + 66, static_cast<uint32_t>(Bpl));
  // Palette info 2 marks the grey formats and 1 the colour ones.
  PutLE16(B + 68, G.ImageFormat() == ifGray256 || G.ImageFormat() == ifGray16 ? 2 : 1);
  TByteSink Out(Stream);
  Out.Put(B, 128);
  std::vector<uint8_t> Line(static_cast<size_t>(Bpl) * Planes);
  for (int Y = 0; Y < Ht; ++Y) {
    const uint8_t* Src = G.ScanLine(Y);
    // Zeroing keeps padding bytes and unset plane bits at 0.
    std::fill(Line.begin(), Line.end(), 0);
    if (Bpp == 1 || Bpp == 8) {
      std::memcpy(Line.data(), Src, static_cast<size_t>((static_cast<int64_t>(W) * Bpp + 7) / 8));
    } else if (Bpp == 4) {
      for (int X = 0; X < W; ++X) {
        // Splits each 4-bit index into four 1-bit planes, high bit first, reversing what the
        // reader does.
        const uint8_t Index = (X & 1) ? (Src[X >> 1] & 0x0F) : (Src[X >> 1] >> 4);
        for (int Pl = 0; Pl < 4; ++Pl)
          if (Index & (1 << Pl))
            Line[static_cast<size_t>(Pl) * Bpl + (X >> 3)] |= static_cast<uint8_t>(0x80 >> (X & 7));
      }
    } else {
      // The blue, green, red raster becomes separate red, green and blue planes.
      for (int X = 0; X < W; ++X) {
        Line[X] = Src[3 * X + 2];
        Line[static_cast<size_t>(Bpl) + X] = Src[3 * X + 1];
        Line[2 * static_cast<size_t>(Bpl) + X] = Src[3 * X];
      }
    }
    for (int Pl = 0; Pl < Planes; ++Pl)
      PcxEncodeLine(Out, Line.data() + static_cast<size_t>(Pl) * Bpl, Bpl);
    P.Report(Y, 0, Ht);
  }
  // The 8-bit palette follows the data with the $0C marker, so it ends 769 bytes from the end,
  // where the reader looks. All 256 entries are written whatever palNumEntries holds.
  if (Bpp == 8) {
    Out.Put(0x0C);
    for (int K = 0; K < 256; ++K) {
      const TPaletteEntry& E = Pal.palPalEntry[K];
      const uint8_t Rgb[3] = {E.peRed, E.peGreen, E.peBlue};
      Out.Put(Rgb, 3);
    }
  }
  Out.Flush();
}

// True only for exactly 256 entries in which entry K is (K, K, K).
bool IsGreyRamp(const TLogPalette& Pal) {
  if (Pal.palNumEntries != 256) return false;
  for (int K = 0; K < 256; ++K)
    if (!(Pal.palPalEntry[K] == TPaletteEntry{uint8_t(K), uint8_t(K), uint8_t(K), 0})) return false;
  return true;
}

void WriteTga(TStream& Stream, const TDibGraphic& G, int Bpp, TProgressReporter& P) {
  if (Bpp != 8 && Bpp != 24) Fail("Targa images are written with 8 or 24 bits per pixel only");
  const int W = G.Width(), Ht = G.Height();
  const TLogPalette& Pal = G.LogPalette();
  // An 8-bit grey ramp is written as type 3 with no map; other 8-bit images as type 1 with a
  // 256-entry map of 24-bit entries.
  const bool Grey = Bpp == 8 && IsGreyRamp(Pal);
  uint8_t B[18] = {};
  B[1] = Bpp == 8 && !Grey ? 1 : 0;
  B[2] = Bpp == 24 ? 2 : Grey ? 3 : 1;
  if (B[1]) {
    PutLE16(B + 5, 256);
    B[7] = 24;
  }
  PutLE16(B + 12, static_cast<uint32_t>(W));
  PutLE16(B + 14, static_cast<uint32_t>(Ht));
  B[16] = static_cast<uint8_t>(Bpp);
  // Top-left origin, said in the descriptor: readers that honour the origin
  // bits and readers that take the rows as stored both show the picture upright.
  B[17] = kTgaTopOrigin;
  TByteSink Out(Stream);
  Out.Put(B, 18);
  if (B[1])
    for (int K = 0; K < 256; ++K) {
      const TPaletteEntry& E = Pal.palPalEntry[K];
      const uint8_t Bgr[3] = {E.peBlue, E.peGreen, E.peRed};
      Out.Put(Bgr, 3);
    }
  const size_t RowSize = static_cast<size_t>(W) * (Bpp / 8);
  for (int Y = 0; Y < Ht; ++Y) {
    // Raster row 0 is the top, matching the top-origin descriptor; rows are written unpadded at W
    // * Bpp / 8 bytes.
    Out.Put(G.ScanLine(Y), RowSize);
    P.Report(Y, 0, Ht);
  }
  Out.Flush();
}

}  // namespace

// --- The bridge ---

void GbmReadImage(TStream& Stream, TDibGraphic& Graphic, const std::string& FileName,
                  const TProgressEvent& OnProgress, const std::string& Options) {
  (void)Options;  // "inv" (BMP): palette indices as stored, the only reading this codec does
  TProgressReporter P(&Graphic, OnProgress);
  P.Percent(0);
  TFileType Type;
  if (!GuessFileType(FileName, Type)) throw EGbmError("gbm_guess_filetype failed.");
  THeader H;
  TLogPalette Pal;
  try {
    // Offsets in THeader count from here, and Size is what remains of the stream, so trailing
    // bytes before the file are never read.
    H.Start = Stream.Position();
    H.Size = Stream.Size() - H.Start;
    switch (Type) {
      case TFileType::ftBmp:
        ReadBmpHeader(Stream, H);
        break;
      case TFileType::ftPcx:
        ReadPcxHeader(Stream, H);
        break;
      case TFileType::ftTga:
        ReadTgaHeader(Stream, H);
        break;
    }
  } catch (const TGbmFailure& F) {
    Raise("gbm_read_header failed.", F.Reason);
  } catch (const EStreamError& E) {
    Raise("gbm_read_header failed.", E.Message());
  }
  // Every header reader leaves Bpp at 1, 4, 8 or 24, which gives the starting format.
  TImageFormat Format;
  switch (H.Bpp) {
    case 1:
      Format = ifBlackWhite;
      break;
    case 4:
      Format = ifColor16;
      break;
    case 8:
      Format = ifColor256;
      break;
    case 24:
      Format = ifTrueColor;
      break;
    default:
      throw EGbmError("Internal error: Invalid image format");
  }
  bool Invert = false;
  if (H.Bpp <= 8) {
    try {
      switch (Type) {
        case TFileType::ftBmp:
          ReadBmpPalette(Stream, H, Pal);
          break;
        case TFileType::ftPcx:
          ReadPcxPalette(Stream, H, Pal);
          break;
        case TFileType::ftTga:
          ReadTgaPalette(Stream, H, Pal);
          break;
      }
    } catch (const TGbmFailure& F) {
      Raise("gbm_read_header failed.", F.Reason);
    } catch (const EStreamError& E) {
      Raise("gbm_read_header failed.", E.Message());
    }
    Pal.palVersion = kPaletteVersion;
    // The palette always has 1 << Bpp entries, whatever number of entries the file stored.
    Pal.palNumEntries = static_cast<uint16_t>(1 << H.Bpp);
    const TPaletteEntry Black{0, 0, 0, 0};
    // A 1-bit palette of {not black, black} is changed to black and white, and the pixels are
    // inverted after reading, so index 0 becomes the black one.
    if (H.Bpp == 1 && Pal.palPalEntry[1] == Black && !(Pal.palPalEntry[0] == Black)) {
      Pal.palPalEntry[0] = Black;
      Pal.palPalEntry[1] = {255, 255, 255, 0};
      Invert = true;
    }
    // A palette that is exactly a format's grey ramp makes a grey image.
    if (H.Bpp == 8 && IsGreyRamp(Pal)) Format = ifGray256;
    if (H.Bpp == 4 &&
        std::equal(Pal.palPalEntry, Pal.palPalEntry + 16, DefaultPalette(ifGray16).palPalEntry))
      Format = ifGray16;
  }
  // Only depths up to 8 pass a palette; true colour gets none.
  Graphic.NewImage(H.Width, H.Height, Format, H.Bpp <= 8 ? &Pal : nullptr, 0, 0);
  try {
    switch (Type) {
      case TFileType::ftBmp:
        ReadBmpData(Stream, H, Graphic, P);
        break;
      case TFileType::ftPcx:
        ReadPcxData(Stream, H, Graphic, P);
        break;
      case TFileType::ftTga:
        ReadTgaData(Stream, H, Graphic, P);
        break;
    }
  } catch (const TGbmFailure& F) {
    Raise("gbm_read_data failed.", F.Reason);
  } catch (const EStreamError& E) {
    Raise("gbm_read_data failed.", E.Message());
  }
  // Inverts after the data is read, since the rows were stored with the original index meaning.
  if (Invert) TNegativeTransform().Apply(Graphic);
  P.Percent(100);
}

void GbmWriteImage(TStream& Stream, const TDibGraphic& Graphic, const std::string& FileName,
                   const TProgressEvent& OnProgress) {
  TFileType Type;
  if (!GuessFileType(FileName, Type)) throw EGbmError("gbm_guess_filetype failed.");
  int Bpp;
  // Grey and colour formats of the same depth share a depth; the format only changes how palettes
  // and headers are written.
  switch (Graphic.ImageFormat()) {
    case ifBlackWhite:
      Bpp = 1;
      break;
    case ifGray16:
    case ifColor16:
      Bpp = 4;
      break;
    case ifGray256:
    case ifColor256:
      Bpp = 8;
      break;
    case ifTrueColor:
      Bpp = 24;
      break;
    default:
      throw EGbmError("Internal error: Invalid image format");
  }
  // An empty image fails before anything is written to Stream.
  if (Graphic.IsEmpty()) throw EGbmError("gbm_write failed. The image is empty");
  TProgressReporter P(const_cast<TDibGraphic*>(&Graphic), OnProgress);
  P.Percent(0);
  try {
    switch (Type) {
      case TFileType::ftBmp:
        // BMP goes through WriteBmpStream, which makes its own reporter from OnProgress, so P
        // reports only 0 and 100 around it.
        WriteBmpStream(Stream, Graphic, OnProgress);
        break;
      case TFileType::ftPcx:
        WritePcx(Stream, Graphic, Bpp, P);
        break;
      case TFileType::ftTga:
        WriteTga(Stream, Graphic, Bpp, P);
        break;
    }
  } catch (const TGbmFailure& F) {
    Raise("gbm_write failed.", F.Reason);
  } catch (const EStreamError& E) {
    Raise("gbm_write failed.", E.Message());
  }
  P.Percent(100);
}

// Writes a 14-byte file header, the 40-byte info header taken from Graphic.Header(), the colour
// table and the bits as held. 54 is 14 + 40, so a 256-colour image has its bits at 54 + 1024 =
// 1078.
void WriteBmpStream(TStream& Stream, const TDibGraphic& Graphic, const TProgressEvent& OnProgress) {
  if (Graphic.IsEmpty()) throw EGbmError("gbm_write failed. The image is empty");
  TProgressReporter P(const_cast<TDibGraphic*>(&Graphic), OnProgress);
  P.Percent(0);
  const TBitmapInfoHeader& I = Graphic.Header();
  const uint32_t PaletteBytes =
      Graphic.ImageFormat() == ifTrueColor ? 0 : 4u * Graphic.LogPalette().palNumEntries;
  uint8_t F[14] = {'B', 'M'};
  PutLE32(F + 2, PaletteBytes + I.biSizeImage + 54);
  PutLE32(F + 10, PaletteBytes + 54);
  Stream.WriteBuffer(F, 14);
  P.Percent(5);
  uint8_t B[40];
  PutLE32(B, I.biSize);
  PutLE32(B + 4, static_cast<uint32_t>(I.biWidth));
  PutLE32(B + 8, static_cast<uint32_t>(I.biHeight));
  PutLE16(B + 12, I.biPlanes);
  PutLE16(B + 14, I.biBitCount);
  PutLE32(B + 16, I.biCompression);
  PutLE32(B + 20, I.biSizeImage);
  PutLE32(B + 24, static_cast<uint32_t>(I.biXPelsPerMeter));
  PutLE32(B + 28, static_cast<uint32_t>(I.biYPelsPerMeter));
  PutLE32(B + 32, I.biClrUsed);
  PutLE32(B + 36, I.biClrImportant);
  Stream.WriteBuffer(B, 40);
  P.Percent(10);
  // The colour table is copied as held in memory, 4 bytes an entry.
  if (PaletteBytes) Stream.WriteBuffer(Graphic.ColorTable(), PaletteBytes);
  // The rows as stored: bottom-up, each padded to 4 bytes.
  const int Ht = Graphic.Height();
  const int64_t Bpl = Graphic.BytesPerLine();
  // Rows go out in blocks of 64, one progress report per block; the bits are contiguous rows of
  // Bpl bytes.
  const int Chunk = 64;
  for (int Row = 0; Row < Ht; Row += Chunk) {
    const int N = std::min(Chunk, Ht - Row);
    Stream.WriteBuffer(Graphic.Bits() + Row * Bpl, N * Bpl);
    P.Report(Row + N, 0, Ht);
  }
  P.Percent(100);
}

}  // namespace vev
