#include "formats/PspGraphic.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "formats/FormatStreams.h"
#include "formats/JpegGraphic.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"
#include "platform/Stream.h"

// The file, all values little-endian:
//
// | size | field                                                          |
// |------|----------------------------------------------------------------|
// | 32   | "Paint Shop Pro Image File\n\x1a", then zeros                  |
// | 2, 2 | major and minor version (major 3: version 5 of the program)    |
// | ...  | blocks: "~BK\0", 2-byte id, (major 3 only: 4-byte length of    |
// |      | the block's fixed part), 4-byte length of what follows         |
//
// From major 4 on, a block's fixed part is a chunk that starts with its own
// 4-byte size (the size counted in). The blocks read here:
//
// | id | block                    | fixed part                                |
// |----|--------------------------|-------------------------------------------|
// | 0  | image attributes         | width, height (4 each), resolution (8),   |
// |    |                          | metric (1), compression (2), depth (2),   |
// |    |                          | planes (2), colours (4), grey flag (1) ...|
// | 2  | palette                  | entry count (4); entries blue, green,     |
// |    |                          | red, reserved follow the fixed part       |
// | 3  | layer bank               | none; layer blocks (4) follow             |
// | 4  | layer                    | name (major 3: 256 bytes; else 2-byte     |
// |    |                          | length and text), type (1), image and     |
// |    |                          | saved rectangles (4 x 4 each), opacity,   |
// |    |                          | blend mode, visible (1 each) ...; from    |
// |    |                          | major 4 a second chunk: bitmap and        |
// |    |                          | channel counts; channel blocks follow     |
// | 5  | channel                  | compressed and uncompressed length (4     |
// |    |                          | each), bitmap type (2), channel type (2); |
// |    |                          | the coded rows follow                     |
// | 9  | composite image          | bitmap and channel counts (2 each);       |
// |    |                          | a palette and channel blocks follow       |
// | 16 | composite image bank     | image count (4); attribute blocks and     |
// |    |                          | composite image or JPEG blocks follow     |
// | 17 | composite attributes     | width, height (4 each), depth,            |
// |    |                          | compression, planes (2 each), colours (4),|
// |    |                          | type (2): 0 composite, 1 thumbnail        |
// | 18 | JPEG composite           | compressed and uncompressed length (4     |
// |    |                          | each), image type (2); a JPEG file follows|
//
// Rows run from the top; uncompressed rows are padded to 4 bytes. Coding:
// 0 none, 1 run-length (a count byte above 128 repeats the next byte count -
// 128 times, else that many literal bytes follow), 2 deflate (zlib).
// Depths: 1, 4 and 8 bits (indices or grey), 24 (three 8-bit channels: 1 red,
// 2 green, 3 blue) and 48 (three 16-bit channels).

namespace vev {

namespace {

const char kSignature[] = "Paint Shop Pro Image File\n\x1a";
constexpr size_t kSignatureSize = 32;

enum TPspBlock : uint16_t {
  pbImageAttributes = 0,
  pbPalette = 2,
  pbLayerBank = 3,
  pbLayer = 4,
  pbChannel = 5,
  pbCompositeImage = 9,
  pbCompositeBank = 16,
  pbCompositeAttributes = 17,
  pbJpeg = 18,
};

// Bitmap types of channel blocks.
constexpr uint16_t kLayerImage = 0, kLayerTransparency = 1, kComposite = 8,
                   kCompositeTransparency = 9;

[[noreturn]] void Fail(const std::string& Text = "PSP file is not valid") {
  throw EInvalidGraphic(Text);
}

// A bounds-checked little-endian reader over a part of the file.
class TCursor {
 public:
  TCursor() = default;
  TCursor(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  size_t Left() const { return FSize - FPos; }
  const uint8_t* Here() const { return FData + FPos; }
  void Skip(size_t N) {
    if (N > Left()) Fail();
    FPos += N;
  }
  // The next N bytes as a cursor of their own.
  TCursor Take(size_t N) {
    const uint8_t* P = Here();
    Skip(N);
    return {P, N};
  }
  uint8_t U8() { return *Take(1).FData; }
  uint16_t U16() { return GetLE16(Take(2).FData); }
  uint32_t U32() { return GetLE32(Take(4).FData); }
  int32_t I32() { return static_cast<int32_t>(U32()); }

 private:
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  size_t FPos = 0;
};

struct TBlock {
  uint16_t Id = 0;
  uint32_t FixedLength = 0;  // major 3: the length of the fixed part
  TCursor Body;
};

// The next block of C; false at the end of C or where no block header is.
bool NextBlock(TCursor& C, int Major, TBlock& B) {
  const size_t HeaderSize = Major == 3 ? 14 : 10;
  if (C.Left() < HeaderSize || std::memcmp(C.Here(), "~BK\0", 4) != 0) return false;
  C.Skip(4);
  B.Id = C.U16();
  B.FixedLength = Major == 3 ? C.U32() : 0;
  B.Body = C.Take(C.U32());
  return true;
}

// The block's fixed part (its chunk from major 4 on), leaving Body after it.
TCursor FixedPart(TBlock& B, int Major) {
  if (Major == 3) return B.Body.Take(B.FixedLength);
  const uint32_t Size = B.Body.U32();
  if (Size < 4) Fail();
  return B.Body.Take(Size - 4);
}

struct TPspImage {
  int Major = 0;
  int64_t Width = 0, Height = 0;
  int Compression = 0;
  int Depth = 0;
  bool Grey = false;
  bool HasPalette = false;
  TLogPalette Palette;
};

void ReadAttributes(TBlock& B, TPspImage& I) {
  TCursor C = FixedPart(B, I.Major);
  I.Width = C.U32();
  I.Height = C.U32();
  C.Skip(9);  // resolution and its metric
  I.Compression = C.U16();
  I.Depth = C.U16();
  C.Skip(6);  // planes and colours
  I.Grey = C.U8() != 0;
  if (!ImageSizeAllowed(I.Width, I.Height)) Fail(ImageSizeLimitText(I.Width, I.Height));
  if (I.Depth != 1 && I.Depth != 4 && I.Depth != 8 && I.Depth != 24 && I.Depth != 48)
    Fail(Format("PSP files of %d bits a pixel are not supported", I.Depth));
  if (I.Compression > 2 && I.Compression != 3) Fail();
}

void ReadPalette(TBlock& B, TPspImage& I) {
  TCursor C = FixedPart(B, I.Major);
  const uint32_t Count = C.U32();
  if (Count > 256 || Count * 4u > B.Body.Left()) Fail();
  I.Palette = {};
  I.Palette.palVersion = kPaletteVersion;
  I.Palette.palNumEntries = static_cast<uint16_t>(Count);
  for (uint32_t N = 0; N < Count; ++N) {
    TCursor E = B.Body.Take(4);
    const uint8_t Blue = E.U8(), Green = E.U8(), Red = E.U8();
    I.Palette.palPalEntry[N] = {Red, Green, Blue, 0};
  }
  I.HasPalette = true;
}

// --- Channel data ---

// PSP's run-length code: a count above 128 repeats the next byte count - 128
// times, any other count is followed by that many literal bytes.
void DecodeRle(TCursor In, std::vector<uint8_t>& Out) {
  size_t O = 0;
  while (In.Left() > 0 && O < Out.size()) {
    const unsigned Count = In.U8();
    if (Count > 128) {
      if (In.Left() == 0) break;
      const size_t N = std::min<size_t>(Count - 128, Out.size() - O);
      std::memset(&Out[O], In.U8(), N);
      O += N;
    } else {
      const size_t N = std::min<size_t>({Count, In.Left(), Out.size() - O});
      std::memcpy(&Out[O], In.Take(N).Here(), N);
      O += N;
    }
  }
}

void DecodeDeflate(TCursor In, std::vector<uint8_t>& Out) {
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) Fail();
  Z.next_in = const_cast<Bytef*>(In.Here());
  Z.avail_in = static_cast<uInt>(In.Left());
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  const int Result = inflate(&Z, Z_FINISH);
  inflateEnd(&Z);
  if (Result != Z_STREAM_END && Result != Z_OK && Result != Z_BUF_ERROR) Fail();
}

// One channel's rows, each RowBytes long.
struct TChannel {
  uint16_t BitmapType = 0;
  uint16_t ChannelType = 0;
  size_t Stride = 0;
  std::vector<uint8_t> Rows;
  const uint8_t* Row(int Y) const { return Rows.data() + static_cast<size_t>(Y) * Stride; }
};

// Bytes of one row of one channel: colour channels of the picture's depth,
// masks of 8 bits (16 in 48-bit pictures).
size_t RowBytesOf(int Depth, int64_t Width, uint16_t BitmapType = kLayerImage) {
  if (BitmapType != kLayerImage && BitmapType != kComposite) Depth = Depth == 48 ? 48 : 8;
  const int Bits = Depth == 24 ? 8 : Depth == 48 ? 16 : Depth;
  return static_cast<size_t>((Width * Bits + 7) / 8);
}

uint8_t Sample(const uint8_t* Row, int X, int Depth) {
  if (Depth != 48) return Row[X];
  return static_cast<uint8_t>((GetLE16(Row + 2 * X) * 255u + 32767u) / 65535u);
}

// Largest ratio of decoded to coded bytes of each coding (none, run-length,
// deflate): coded data too short for the rows is refused before allocating.
constexpr uint64_t kMaxExpansion[3] = {1, 64, 1100};

TChannel ReadChannel(TBlock& B, int Major, int Compression, int Depth, int64_t Width,
                     int64_t Height) {
  TCursor C = FixedPart(B, Major);
  const uint32_t Coded = C.U32(), Decoded = C.U32();
  if (Compression < 0 || Compression > 2) Fail();
  TChannel Ch;
  Ch.BitmapType = C.U16();
  Ch.ChannelType = C.U16();
  const TCursor Data = B.Body.Take(Coded);
  const size_t RowBytes = RowBytesOf(Depth, Width, Ch.BitmapType);
  const size_t Padded = (RowBytes + 3) & ~size_t{3};
  Ch.Stride = Decoded >= Padded * static_cast<uint64_t>(Height) ? Padded : RowBytes;
  const uint64_t Size = Ch.Stride * static_cast<uint64_t>(Height);
  if (uint64_t{Coded} * kMaxExpansion[Compression] < Size) Fail("PSP file is truncated");
  Ch.Rows.assign(static_cast<size_t>(Size), 0);
  if (Compression == 0)
    std::memcpy(Ch.Rows.data(), Data.Here(), static_cast<size_t>(Size));
  else if (Compression == 1)
    DecodeRle(Data, Ch.Rows);
  else
    DecodeDeflate(Data, Ch.Rows);
  return Ch;
}

// The channels a picture is made of: red, green and blue (slot 0 alone for
// indices and greys) and the transparency mask. Others are dropped as read,
// so that no more than these stay in memory.
struct TChannelSet {
  std::optional<TChannel> Colour[3];
  std::optional<TChannel> Mask;

  void Add(TChannel Ch, int Depth, bool IsImage, bool IsMask) {
    if (IsMask) Mask = std::move(Ch);
    if (!IsImage) return;
    const int Slot = Depth > 8 ? Ch.ChannelType - 1 : 0;
    if (Slot >= 0 && Slot < 3) Colour[Slot] = std::move(Ch);
  }
  const TChannel* ColourAt(int Slot) const { return Colour[Slot] ? &*Colour[Slot] : nullptr; }
};

// Index or grey value of pixel X of a row of 1, 4 or 8 bits.
int IndexAt(const uint8_t* Row, int X, int Depth) {
  if (Depth == 8) return Row[X];
  if (Depth == 4) return X % 2 ? Row[X / 2] & 15 : Row[X / 2] >> 4;
  return (Row[X / 8] >> (7 - X % 8)) & 1;
}

// Blends Colour with Alpha over the true-colour pixel P (blue, green, red).
void BlendPixel(uint8_t* P, TPaletteEntry Colour, unsigned Alpha) {
  const uint8_t Src[3] = {Colour.peBlue, Colour.peGreen, Colour.peRed};
  for (int C = 0; C < 3; ++C)
    P[C] = static_cast<uint8_t>((Src[C] * Alpha + P[C] * (255 - Alpha) + 127) / 255);
}

// --- The composite image ---

TImageFormat IndexedFormat(const TPspImage& I) {
  if (I.Depth == 1) return ifBlackWhite;
  if (I.Depth == 4) return I.Grey && !I.HasPalette ? ifGray16 : ifColor16;
  return I.Grey && !I.HasPalette ? ifGray256 : ifColor256;
}

void WriteCompositeChannel(TDibGraphic& G, const TPspImage& I, const TChannel& Ch) {
  const int W = static_cast<int>(I.Width);
  for (int Y = 0; Y < I.Height; ++Y) {
    uint8_t* Line = G.ScanLine(Y);
    const uint8_t* Row = Ch.Row(Y);
    if (I.Depth <= 8)
      std::memcpy(Line, Row, RowBytesOf(I.Depth, I.Width));
    else if (Ch.ChannelType >= 1 && Ch.ChannelType <= 3)
      for (int X = 0; X < W; ++X) Line[3 * X + 3 - Ch.ChannelType] = Sample(Row, X, I.Depth);
  }
}

// Transparent parts of a true-colour composite show white.
void ApplyTransparency(TDibGraphic& G, const TPspImage& I, const TChannel& Mask) {
  for (int Y = 0; Y < I.Height; ++Y) {
    uint8_t* Line = G.ScanLine(Y);
    for (int X = 0; X < I.Width; ++X) {
      const unsigned Alpha = Sample(Mask.Row(Y), X, I.Depth == 48 ? 48 : 8);
      for (int C = 0; C < 3; ++C) {
        uint8_t& V = Line[3 * X + C];
        V = static_cast<uint8_t>((V * Alpha + 255 * (255 - Alpha) + 127) / 255);
      }
    }
  }
}

void ReadCompositeImage(TBlock& B, TPspImage I, int Compression, TDibGraphic& G) {
  FixedPart(B, I.Major);
  TChannelSet Set;
  TBlock Sub;
  while (NextBlock(B.Body, I.Major, Sub)) {
    if (Sub.Id == pbPalette) ReadPalette(Sub, I);
    if (Sub.Id != pbChannel) continue;
    TChannel Ch = ReadChannel(Sub, I.Major, Compression, I.Depth, I.Width, I.Height);
    const uint16_t Type = Ch.BitmapType;
    Set.Add(std::move(Ch), I.Depth, Type == kComposite || Type == kLayerImage,
            Type == kCompositeTransparency);
  }
  if (I.HasPalette && I.Depth <= 8) I.Palette.palNumEntries = static_cast<uint16_t>(1 << I.Depth);
  G.NewImage(static_cast<int>(I.Width), static_cast<int>(I.Height),
             I.Depth <= 8 ? IndexedFormat(I) : ifTrueColor, I.HasPalette ? &I.Palette : nullptr, 0,
             0);
  for (int Slot = 0; Slot < 3; ++Slot)
    if (const TChannel* Ch = Set.ColourAt(Slot)) WriteCompositeChannel(G, I, *Ch);
  if (I.Depth > 8 && Set.Mask) ApplyTransparency(G, I, *Set.Mask);
}

void ReadJpegComposite(TBlock& B, int Major, TDibGraphic& G) {
  TCursor C = FixedPart(B, Major);
  const uint32_t Coded = C.U32();
  const TCursor Data = B.Body.Take(Coded);
  TMemoryStream Jpeg(std::vector<uint8_t>(Data.Here(), Data.Here() + Coded));
  TJpegGraphic Picture;
  Picture.LoadFromStream(Jpeg);
  G.Assign(&Picture);
}

struct TCompositeAttributes {
  int64_t Width = 0, Height = 0;
  int Depth = 0, Compression = 0, Type = 0;
};

TCompositeAttributes ReadCompositeAttributes(TBlock& B, int Major) {
  TCursor C = FixedPart(B, Major);
  TCompositeAttributes A;
  A.Width = C.U32();
  A.Height = C.U32();
  A.Depth = C.U16();
  A.Compression = C.U16();
  C.Skip(6);  // planes and colours
  A.Type = C.U16();
  return A;
}

// The full-size composite of the bank: true when one was read. Attribute
// blocks and image blocks pair up in order.
bool ReadCompositeBank(TBlock& Bank, const TPspImage& I, TDibGraphic& G) {
  FixedPart(Bank, I.Major);
  std::vector<TCompositeAttributes> Attributes;
  size_t Images = 0;
  TBlock B;
  while (NextBlock(Bank.Body, I.Major, B)) {
    if (B.Id == pbCompositeAttributes) Attributes.push_back(ReadCompositeAttributes(B, I.Major));
    if (B.Id != pbCompositeImage && B.Id != pbJpeg) continue;
    if (Images >= Attributes.size()) Fail();
    const TCompositeAttributes& A = Attributes[Images++];
    if (A.Type != 0) continue;
    if (B.Id == pbJpeg) {
      ReadJpegComposite(B, I.Major, G);
      return true;
    }
    TPspImage Own = I;
    Own.Width = A.Width;
    Own.Height = A.Height;
    Own.Depth = A.Depth;
    if (!ImageSizeAllowed(Own.Width, Own.Height)) Fail(ImageSizeLimitText(Own.Width, Own.Height));
    if (Own.Depth != 1 && Own.Depth != 4 && Own.Depth != 8 && Own.Depth != 24 && Own.Depth != 48)
      Fail();
    if (A.Compression > 2) Fail();
    ReadCompositeImage(B, Own, A.Compression, G);
    return true;
  }
  return false;
}

// --- Flattening the layers ---

struct TLayer {
  int Type = 0;
  int Left = 0, Top = 0;  // of the saved rectangle in the image
  int64_t Width = 0, Height = 0;
  unsigned Opacity = 255;
  bool Visible = true;
};

TLayer ReadLayerInfo(TBlock& B, int Major) {
  TCursor C = FixedPart(B, Major);
  C.Skip(Major == 3 ? 256 : C.U16());  // the name
  TLayer L;
  L.Type = C.U8();
  int32_t Image[4], Saved[4];
  for (int32_t& V : Image) V = C.I32();
  for (int32_t& V : Saved) V = C.I32();
  L.Opacity = C.U8();
  C.Skip(1);  // blend mode: every layer blends normally here
  L.Visible = C.U8() != 0;
  if (Major != 3) FixedPart(B, Major);  // bitmap and channel counts
  L.Width = int64_t{Saved[2]} - Saved[0];
  L.Height = int64_t{Saved[3]} - Saved[1];
  L.Left = static_cast<int>(
      std::clamp<int64_t>(int64_t{Image[0]} + Saved[0], -kMaxImageSide - 1, kMaxImageSide + 1));
  L.Top = static_cast<int>(
      std::clamp<int64_t>(int64_t{Image[1]} + Saved[1], -kMaxImageSide - 1, kMaxImageSide + 1));
  return L;
}

// Raster layers only: types 1 and 2 from major 4 on (vector, adjustment and
// group layers carry no pixels of their own), every type before.
bool IsRasterLayer(const TLayer& L, int Major) {
  return Major == 3 || L.Type == 1 || L.Type == 2;
}

TPaletteEntry LayerColour(const TPspImage& I, const TChannelSet& Set, int X, int Y) {
  if (I.Depth > 8) {
    uint8_t V[3] = {0, 0, 0};
    for (int C = 0; C < 3; ++C)
      if (const TChannel* Ch = Set.ColourAt(C)) V[C] = Sample(Ch->Row(Y), X, I.Depth);
    return {V[0], V[1], V[2], 0};
  }
  const TChannel* Ch = Set.ColourAt(0);
  if (!Ch) return {};
  const int Index = IndexAt(Ch->Row(Y), X, I.Depth);
  if (I.HasPalette) return I.Palette.palPalEntry[Index];
  const uint8_t Grey = static_cast<uint8_t>(Index * 255 / ((1 << I.Depth) - 1));
  return {Grey, Grey, Grey, 0};
}

void DrawLayer(TDibGraphic& G, const TPspImage& I, const TLayer& L, const TChannelSet& Set) {
  const int X0 = std::max(0, -L.Left), Y0 = std::max(0, -L.Top);
  const int64_t X1 = std::min<int64_t>(L.Width, I.Width - L.Left),
                Y1 = std::min<int64_t>(L.Height, I.Height - L.Top);
  for (int Y = Y0; Y < Y1; ++Y) {
    uint8_t* Line = G.ScanLine(L.Top + Y);
    for (int X = X0; X < X1; ++X) {
      const unsigned Cover = Set.Mask ? Sample(Set.Mask->Row(Y), X, I.Depth == 48 ? 48 : 8) : 255u;
      BlendPixel(Line + 3 * (L.Left + X), LayerColour(I, Set, X, Y),
                 (Cover * L.Opacity + 127) / 255);
    }
  }
}

void FlattenLayers(TBlock& Bank, const TPspImage& I, TDibGraphic& G) {
  G.NewImage(static_cast<int>(I.Width), static_cast<int>(I.Height), ifTrueColor, nullptr, 0, 0);
  G.FillWithColor(0xFFFFFF);
  TBlock B;
  while (NextBlock(Bank.Body, I.Major, B)) {
    if (B.Id != pbLayer) continue;
    const TLayer L = ReadLayerInfo(B, I.Major);
    if (!L.Visible || !IsRasterLayer(L, I.Major) || L.Width <= 0 || L.Height <= 0) continue;
    if (!ImageSizeAllowed(L.Width, L.Height)) Fail(ImageSizeLimitText(L.Width, L.Height));
    TChannelSet Set;
    TBlock Sub;
    while (NextBlock(B.Body, I.Major, Sub)) {
      if (Sub.Id != pbChannel) continue;
      TChannel Ch = ReadChannel(Sub, I.Major, I.Compression, I.Depth, L.Width, L.Height);
      const uint16_t Type = Ch.BitmapType;
      Set.Add(std::move(Ch), I.Depth, Type == kLayerImage, Type == kLayerTransparency);
    }
    DrawLayer(G, I, L, Set);
  }
}

}  // namespace

bool TEnPspGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[kSignatureSize];
  const int64_t N = Stream.Read(B, kSignatureSize);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == static_cast<int64_t>(kSignatureSize) &&
         std::memcmp(B, kSignature, sizeof(kSignature) - 1) == 0;
}

void TEnPspGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  std::vector<uint8_t> File(static_cast<size_t>(std::max<int64_t>(Stream.Remaining(), 0)));
  Stream.ReadBuffer(File.data(), static_cast<int64_t>(File.size()));
  TCursor C(File.data(), File.size());
  if (C.Left() < kSignatureSize + 4 ||
      std::memcmp(C.Here(), kSignature, sizeof(kSignature) - 1) != 0)
    Fail("Not a valid PSP file");
  C.Skip(kSignatureSize);
  TPspImage I;
  I.Major = C.U16();
  C.Skip(2);
  if (I.Major < 3) Fail(Format("PSP files of version %d are not supported", I.Major));
  TBlock B, Layers;
  bool HaveAttributes = false, HaveLayers = false;
  while (NextBlock(C, I.Major, B)) {
    if (B.Id == pbImageAttributes) {
      ReadAttributes(B, I);
      HaveAttributes = true;
    } else if (!HaveAttributes) {
      Fail();
    } else if (B.Id == pbPalette) {
      ReadPalette(B, I);
    } else if (B.Id == pbLayerBank && !HaveLayers) {
      Layers = B;
      HaveLayers = true;
    } else if (B.Id == pbCompositeBank && I.Major > 3 && ReadCompositeBank(B, I, *this)) {
      P.Percent(100);
      return;
    }
  }
  if (!HaveLayers) Fail("PSP file has no image");
  FlattenLayers(Layers, I, *this);
  P.Percent(100);
}

void TEnPspGraphic::LoadFromFile(const std::string& FileName) {
  std::error_code Error;
  if (!std::filesystem::exists(FileName, Error)) return;
  TDibGraphic::LoadFromFile(FileName);
}

void TEnPspGraphic::SaveToStream(TStream&) {
  Fail("Paint Shop Pro files cannot be saved");
}

}  // namespace vev
