#include "formats/PsdGraphic.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "formats/FormatStreams.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"
#include "platform/Stream.h"
#include "raster/RasterRoutines.h"

// The file, all values big-endian (version 2, the large-document variant,
// differs only where noted):
//
// | size  | field                                                        |
// |-------|--------------------------------------------------------------|
// | 4     | "8BPS"                                                       |
// | 2     | version 1 (2 for large documents)                            |
// | 6     | reserved, zero                                               |
// | 2     | channels, 1 to 56                                            |
// | 4, 4  | height, width                                                |
// | 2     | bits a channel: 1, 8, 16 or 32                               |
// | 2     | mode: 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK,            |
// |       | 7 multichannel, 8 duotone, 9 Lab                             |
// | 4 + n | colour mode data (indexed: 256 reds, 256 greens, 256 blues)  |
// | 4 + n | image resources ("8BIM", id, padded name, 4-byte size, data) |
// | 4 + n | layers and masks (8 + n for version 2)                       |
// | 2     | compression of the merged image: 0 raw, 1 run-length         |
// | ...   | run-length: a 2-byte (version 2: 4-byte) byte count for each |
// |       | row of each channel, then the PackBits rows; raw: the rows   |
// |       | of channel 0, then of channel 1, ...                         |
//
// CMYK samples are stored inverted (255 is no ink); a bitmap's 1 bit is black.

namespace vev {

namespace {

enum TPsdMode : int {
  pmBitmap = 0,
  pmGrayscale = 1,
  pmIndexed = 2,
  pmRGB = 3,
  pmCMYK = 4,
  pmMultichannel = 7,
  pmDuotone = 8,
};

constexpr int kResolutionResource = 1005;

[[noreturn]] void Fail(const std::string& Text) {
  throw EInvalidGraphic(Text);
}

uint32_t BE16(const uint8_t* P) {
  return static_cast<uint32_t>(P[0] << 8 | P[1]);
}
uint32_t BE32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) << 24 | static_cast<uint32_t>(P[1]) << 16 |
         static_cast<uint32_t>(P[2]) << 8 | P[3];
}

struct TPsdHeader {
  int Version = 1;
  int Channels = 0;
  int64_t Height = 0;
  int64_t Width = 0;
  int Depth = 0;
  int Mode = 0;
};

// Reads Count bytes; a file that ends first is truncated.
std::vector<uint8_t> ReadBytes(TStream& S, int64_t Count) {
  if (Count < 0 || Count > S.Remaining()) Fail("PSD file is truncated");
  std::vector<uint8_t> Out(static_cast<size_t>(Count));
  S.ReadBuffer(Out.data(), Count);
  return Out;
}

uint64_t ReadLength(TStream& S, int Bytes) {
  const std::vector<uint8_t> B = ReadBytes(S, Bytes);
  return Bytes == 8 ? uint64_t{BE32(B.data())} << 32 | BE32(B.data() + 4) : BE32(B.data());
}

// Skips a section of the given length, which must lie inside the stream.
void SkipSection(TStream& S, uint64_t Length) {
  if (Length > static_cast<uint64_t>(S.Remaining())) Fail("PSD file is truncated");
  S.Seek(static_cast<int64_t>(Length), TSeekOrigin::soCurrent);
}

// The channels the merged image needs for each mode.
int NeededChannels(int Mode) {
  switch (Mode) {
    case pmRGB:
      return 3;
    case pmCMYK:
      return 4;
    default:
      return 1;
  }
}

TImageFormat FormatOfMode(int Mode) {
  switch (Mode) {
    case pmBitmap:
      return ifBlackWhite;
    case pmIndexed:
      return ifColor256;
    case pmRGB:
    case pmCMYK:
      return ifTrueColor;
    default:
      return ifGray256;
  }
}

TPsdHeader ReadHeader(TStream& S) {
  const std::vector<uint8_t> B = ReadBytes(S, 26);
  if (std::memcmp(B.data(), "8BPS", 4) != 0) Fail("Not a valid PSD file");
  TPsdHeader H;
  H.Version = static_cast<int>(BE16(B.data() + 4));
  H.Channels = static_cast<int>(BE16(B.data() + 12));
  H.Height = BE32(B.data() + 14);
  H.Width = BE32(B.data() + 18);
  H.Depth = static_cast<int>(BE16(B.data() + 22));
  H.Mode = static_cast<int>(BE16(B.data() + 24));
  if (H.Version != 1 && H.Version != 2) Fail("Not a valid PSD file");
  if (H.Channels < 1 || H.Channels > 56) Fail("PSD file has an invalid channel count");
  const bool Known = H.Mode == pmBitmap || H.Mode == pmGrayscale || H.Mode == pmIndexed ||
                     H.Mode == pmRGB || H.Mode == pmCMYK || H.Mode == pmMultichannel ||
                     H.Mode == pmDuotone;
  if (!Known) Fail(Format("PSD colour mode %d is not supported", H.Mode));
  const bool DepthOk =
      H.Mode == pmBitmap ? H.Depth == 1 : (H.Depth == 8 || (H.Depth == 16 && H.Mode != pmIndexed));
  if (!DepthOk) Fail(Format("PSD files of %d bits a channel are not supported", H.Depth));
  if (H.Channels < NeededChannels(H.Mode)) Fail("PSD file has too few channels for its mode");
  if (!ImageSizeAllowed(H.Width, H.Height)) Fail(ImageSizeLimitText(H.Width, H.Height));
  return H;
}

// The colour mode data: the palette of an indexed image, skipped otherwise.
bool ReadColorModeData(TStream& S, const TPsdHeader& H, TLogPalette& Palette) {
  const uint64_t Length = ReadLength(S, 4);
  if (H.Mode != pmIndexed) {
    SkipSection(S, Length);
    return false;
  }
  if (Length < 768) Fail("PSD file has no palette");
  const std::vector<uint8_t> B = ReadBytes(S, 768);
  SkipSection(S, Length - 768);
  Palette.palVersion = kPaletteVersion;
  Palette.palNumEntries = 256;
  for (int I = 0; I < 256; ++I)
    Palette.palPalEntry[I] = {B[static_cast<size_t>(I)], B[static_cast<size_t>(256 + I)],
                              B[static_cast<size_t>(512 + I)], 0};
  return true;
}

// The resolution resource: horizontal and vertical pixels per inch as 16.16
// fixed-point values; 0 when the file has none.
void ReadResources(TStream& S, int Dpi[2]) {
  const uint64_t Length = ReadLength(S, 4);
  const std::vector<uint8_t> B = ReadBytes(
      S, static_cast<int64_t>(std::min<uint64_t>(Length, static_cast<uint64_t>(S.Remaining()))));
  if (B.size() < Length) Fail("PSD file is truncated");
  size_t P = 0;
  while (B.size() - P >= 12 && std::memcmp(&B[P], "8BIM", 4) == 0) {
    const uint32_t Id = BE16(&B[P + 4]);
    const size_t NameSize = (B[P + 6] + 2u) & ~size_t{1};  // length byte and text, padded to even
    if (B.size() - P - 6 < NameSize + 4) break;
    const size_t SizeAt = P + 6 + NameSize;
    const uint32_t Size = BE32(&B[SizeAt]);
    const size_t Data = SizeAt + 4;
    if (Size > B.size() - Data) break;
    if (Id == kResolutionResource && Size >= 16) {
      const uint32_t H = BE32(&B[Data]) >> 16, V = BE32(&B[Data + 8]) >> 16;
      if (H >= 1 && H <= 65535 && V >= 1 && V <= 65535) {
        Dpi[0] = static_cast<int>(H);
        Dpi[1] = static_cast<int>(V);
      }
    }
    P = Data + Size + (Size & 1u);
  }
}

// PackBits: a count byte n then n + 1 literal bytes (n below 128) or one byte
// repeated 257 - n times (n above 128); 128 is nothing. What a damaged row
// leaves unfilled stays zero.
void UnpackBits(const uint8_t* In, size_t InSize, uint8_t* Out, size_t OutSize) {
  size_t I = 0, O = 0;
  while (I < InSize && O < OutSize) {
    const int N = static_cast<int8_t>(In[I++]);
    if (N >= 0) {
      const size_t Count = std::min({static_cast<size_t>(N) + 1, InSize - I, OutSize - O});
      std::memcpy(Out + O, In + I, Count);
      I += Count;
      O += Count;
    } else if (N != -128 && I < InSize) {
      const size_t Count = std::min(static_cast<size_t>(1 - N), OutSize - O);
      std::memset(Out + O, In[I++], Count);
      O += Count;
    }
  }
  std::memset(Out + O, 0, OutSize - O);
}

// Where one channel's samples go in the raster, and how.
class TChannelWriter {
 public:
  TChannelWriter(TDibGraphic& G, const TPsdHeader& H) : FG(G), FH(H) {}

  void WriteRow(int Channel, int Y, const uint8_t* Row) const {
    uint8_t* Line = FG.ScanLine(Y);
    const int W = static_cast<int>(FH.Width);
    if (FH.Mode == pmBitmap) {
      for (int I = 0, N = (W + 7) / 8; I < N; ++I) Line[I] = static_cast<uint8_t>(~Row[I]);
      return;
    }
    if (FG.ImageFormat() != ifTrueColor) {
      for (int X = 0; X < W; ++X) Line[X] = Sample(Row, X);
      return;
    }
    if (Channel < 3) {
      uint8_t* P = Line + (2 - Channel);  // red, green, blue into B, G, R order
      for (int X = 0; X < W; ++X, P += 3) *P = Sample(Row, X);
      return;
    }
    // Black of CMYK: every colour so far is an inverted ink, and
    // red = (255 - cyan) * (255 - black) / 255, and so on.
    for (int X = 0; X < W; ++X) {
      const unsigned K = Sample(Row, X);
      for (int C = 0; C < 3; ++C) {
        uint8_t& V = Line[3 * X + C];
        V = static_cast<uint8_t>((V * K + 127) / 255);
      }
    }
  }

 private:
  // An 8-bit value of sample X: 16-bit samples scale to the nearest.
  uint8_t Sample(const uint8_t* Row, int X) const {
    if (FH.Depth == 8) return Row[X];
    return static_cast<uint8_t>((BE16(Row + 2 * X) * 255u + 32767u) / 65535u);
  }

  TDibGraphic& FG;
  const TPsdHeader& FH;
};

size_t RowBytes(const TPsdHeader& H) {
  return static_cast<size_t>((H.Width * H.Depth + 7) / 8);
}

void ReadRawRows(TStream& S, const TPsdHeader& H, const TChannelWriter& W, int Channels,
                 TProgressReporter& P) {
  const size_t Row = RowBytes(H);
  std::vector<uint8_t> Buffer(Row);
  for (int C = 0; C < Channels; ++C)
    for (int Y = 0; Y < H.Height; ++Y) {
      S.ReadBuffer(Buffer.data(), static_cast<int64_t>(Row));
      W.WriteRow(C, Y, Buffer.data());
      P.Report(C * H.Height + Y + 1, 0, Channels * H.Height);
    }
}

// The byte counts of the needed channels' rows, checked against the stream.
std::vector<uint32_t> ReadRleCounts(TStream& S, const TPsdHeader& H, int Channels) {
  const int CountSize = H.Version == 2 ? 4 : 2;
  const std::vector<uint8_t> Table = ReadBytes(S, H.Channels * H.Height * CountSize);
  std::vector<uint32_t> Counts(static_cast<size_t>(Channels * H.Height));
  uint64_t Total = 0;
  for (size_t I = 0; I < Counts.size(); ++I) {
    const uint8_t* E = Table.data() + I * static_cast<size_t>(CountSize);
    Counts[I] = CountSize == 4 ? BE32(E) : BE16(E);
    Total += Counts[I];
  }
  if (Total > static_cast<uint64_t>(S.Remaining())) Fail("PSD file is truncated");
  return Counts;
}

void ReadRleRows(TStream& S, const TPsdHeader& H, const TChannelWriter& W,
                 const std::vector<uint32_t>& Counts, int Channels, TProgressReporter& P) {
  const size_t Row = RowBytes(H);
  std::vector<uint8_t> Packed, Buffer(Row);
  for (int C = 0; C < Channels; ++C)
    for (int Y = 0; Y < H.Height; ++Y) {
      const uint32_t Count = Counts[static_cast<size_t>(C * H.Height + Y)];
      Packed.resize(Count);
      S.ReadBuffer(Packed.data(), Count);
      UnpackBits(Packed.data(), Count, Buffer.data(), Row);
      W.WriteRow(C, Y, Buffer.data());
      P.Report(C * H.Height + Y + 1, 0, Channels * H.Height);
    }
}

}  // namespace

bool TEnPsdGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[6];
  const int64_t N = Stream.Read(B, 6);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 6 && std::memcmp(B, "8BPS", 4) == 0 && (BE16(B + 4) == 1 || BE16(B + 4) == 2);
}

void TEnPsdGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  const TPsdHeader H = ReadHeader(Stream);
  TLogPalette Palette;
  const bool HasPalette = ReadColorModeData(Stream, H, Palette);
  int Dpi[2] = {0, 0};
  ReadResources(Stream, Dpi);
  SkipSection(Stream, ReadLength(Stream, H.Version == 2 ? 8 : 4));
  const uint32_t Compression = BE16(ReadBytes(Stream, 2).data());
  if (Compression > 1) Fail(Format("PSD compression %u is not supported", Compression));
  const int Channels = NeededChannels(H.Mode);
  // Sizes are checked against the stream before the raster is made.
  std::vector<uint32_t> Counts;
  if (Compression == 1)
    Counts = ReadRleCounts(Stream, H, Channels);
  else if (static_cast<uint64_t>(Channels) * static_cast<uint64_t>(H.Height) * RowBytes(H) >
           static_cast<uint64_t>(Stream.Remaining()))
    Fail("PSD file is truncated");
  NewImage(static_cast<int>(H.Width), static_cast<int>(H.Height), FormatOfMode(H.Mode),
           HasPalette ? &Palette : nullptr, Dpi[0], Dpi[1]);
  const TChannelWriter Writer(*this, H);
  if (Compression == 0)
    ReadRawRows(Stream, H, Writer, Channels, P);
  else
    ReadRleRows(Stream, H, Writer, Counts, Channels, P);
  P.Percent(100);
}

void TEnPsdGraphic::LoadFromFile(const std::string& FileName) {
  std::error_code Error;
  if (!std::filesystem::exists(FileName, Error)) return;
  TDibGraphic::LoadFromFile(FileName);
}

void TEnPsdGraphic::SaveToStream(TStream&) {
  Fail("Photoshop files cannot be saved");
}

}  // namespace vev
