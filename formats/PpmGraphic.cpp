/*
 * Reads and writes P1 to P6 files through the buffered TPpmReader and TPpmWriter. ReadImage parses
 * the header and checks the size limit and that the stream holds enough bytes. Only then does it
 * create the raster, filling it from the top row and reporting progress per row. It records in
 * FRawFormat whether the file was a byte form. SaveToStream uses that flag with the image format
 * to pick the kind it writes, always with a maximum of 255.
 */
#include "formats/PpmGraphic.h"

#include <cstring>
#include <vector>

#include "formats/FormatStreams.h"
#include "formats/PpmText.h"
#include "platform/ImageLimits.h"
#include "raster/ZazuvazaError.h"

namespace vev {

// Seeks back by the count actually read, so the stream position is unchanged even when fewer than
// two bytes were there.
bool TPpmGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[2];
  const int64_t N = Stream.Read(B, 2);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 2 && B[0] == 'P' && B[1] >= '1' && B[1] <= '6';
}

void TPpmGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  TPpmReader R(Stream);
  if (R.Byte() != 'P') PpmNotValid();
  const int Kind = R.Byte() - '0';
  if (Kind < 1 || Kind > 6) PpmNotValid();
  const uint32_t W = R.Number();
  const uint32_t H = R.Number();
  // Bitmaps carry no maximum; 1 keeps the scale valid though their bits never pass through it.
  uint32_t MaxValue = 1;
  if (Kind != 1 && Kind != 4) {
    MaxValue = R.Number();
    if (MaxValue < 1 || MaxValue > 65535) PpmNotValid();
  }
  if (!ImageSizeAllowed(W, H))
    throw EZazuvazaError(std::string(kPpmNotValid) + ". " + ImageSizeLimitText(W, H));
  // The raw forms need their bytes in the stream before anything is allocated;
  // the text forms at least one character a sample.
  const int64_t Samples = static_cast<int64_t>(W) * H * (Kind == 3 || Kind == 6 ? 3 : 1);
  const int SampleBytes = MaxValue > 255 ? 2 : 1;
  // For example, P6 at 10 by 2 with maximum 65535 gives 60 samples of 2 bytes, so 120 bytes. P4 at
  // 10 wide needs 2 bytes a row.
  const int64_t Need = Kind == 4  ? int64_t{(W + 7) / 8} * H
                       : Kind > 4 ? Samples * SampleBytes
                                  : Samples;
  // Available counts real bytes only; the added one is the line feed TPpmReader supplies once at
  // the end of the stream.
  if (R.Available() + 1 < Need) PpmNotValid();

  const TImageFormat Format = Kind == 1 || Kind == 4   ? ifBlackWhite
                              : Kind == 2 || Kind == 5 ? ifGray256
                                                       : ifTrueColor;
  NewImage(static_cast<int>(W), static_cast<int>(H), Format, nullptr, 0, 0);
  const TSampleScale Scale(MaxValue);
  const int Width = static_cast<int>(W);
  std::vector<uint8_t> Raw(Kind > 4 ? static_cast<size_t>(W) * (Kind == 6 ? 3 : 1) * SampleBytes
                                    : 0);
  for (int Y = 0; Y < static_cast<int>(H); ++Y) {
    uint8_t* Row = ScanLine(Y);
    switch (Kind) {
      case 1:
        // Cleared first because the loop only sets bits. In the raster a set bit is white, which
        // is a file 0.
        std::memset(Row, 0, static_cast<size_t>(BytesPerLine()));
        for (int X = 0; X < Width; ++X)
          if (!R.Bit()) Row[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
        break;
      case 2:
        for (int X = 0; X < Width; ++X) Row[X] = Scale(R.Number());
        break;
      case 3:
        for (int X = 0; X < Width; ++X) {
          Row[3 * X + 2] = Scale(R.Number());
          Row[3 * X + 1] = Scale(R.Number());
          Row[3 * X] = Scale(R.Number());
        }
        break;
      case 4: {
        const size_t N = (W + 7) / 8;
        R.Read(Row, N);
        // P4 stores 1 as black, so bytes are inverted to match the raster, where a set bit is
        // white, as in P1.
        for (size_t K = 0; K < N; ++K) Row[K] = static_cast<uint8_t>(~Row[K]);
        break;
      }
      default: {
        R.Read(Raw.data(), Raw.size());
        const int Channels = Kind == 6 ? 3 : 1;
        const size_t Count = static_cast<size_t>(W) * Channels;
        uint8_t* Dst = Row;
        // An 8-bit greymap with maximum 255 scales to itself, so the row is copied whole.
        if (Channels == 1 && SampleBytes == 1 && MaxValue == 255) {
          std::memcpy(Dst, Raw.data(), Count);
          break;
        }
        for (size_t K = 0; K < Count; ++K) {
          const uint32_t V = SampleBytes == 2 ? (Raw[2 * K] << 8) | Raw[2 * K + 1] : Raw[K];
          // Pixmaps store red, green, blue; the raster blue, green, red.
          const size_t At = Channels == 3 ? (K / 3) * 3 + (2 - K % 3) : K;
          Dst[At] = Scale(V);
        }
      }
    }
    P.Report(Y, 0, H);
  }
  FRawFormat = Kind >= 4;
  P.Percent(100);
}

void TPpmGraphic::SaveToStream(TStream& Stream) {
  Enforce<EZazuvazaError>(!IsEmpty(), "Cannot save an empty image");
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  const TImageFormat F = ImageFormat();
  // For example, ifGray256 with FRawFormat set gives 2 + 3 = 5. Any format that is neither
  // black-and-white nor grey is written as colour.
  const int Kind = (F == ifBlackWhite                 ? 1
                    : F == ifGray16 || F == ifGray256 ? 2
                                                      : 3) +
                   (FRawFormat ? 3 : 0);
  TPpmWriter Out(Stream);
  Out.Put(Format("P%d\n# Created By Zazuvaza Image Library\n%d %d\n", Kind, Width(), Height()));
  if (Kind != 1 && Kind != 4) Out.Put("255\n");
  const int W = Width(), H = Height();
  const TLogPalette& Pal = LogPalette();
  std::vector<uint8_t> Raw(static_cast<size_t>(W) * 3 + 8);
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = ScanLine(Y);
    switch (Kind) {
      case 1:
        for (int X = 0; X < W; ++X) Out.Number(((Row[X >> 3] >> (7 - (X & 7))) & 1) ^ 1);
        break;
      case 4: {
        const size_t N = (static_cast<size_t>(W) + 7) / 8;
        for (size_t K = 0; K < N; ++K) Raw[K] = static_cast<uint8_t>(~Row[K]);
        // Padding bits of the last byte are zeroed. Width 10 gives W & 7 = 2 and mask 0xC0, which
        // keeps two pixels.
        if (W & 7) Raw[N - 1] &= static_cast<uint8_t>(0xFF00 >> (W & 7));
        Out.Put(reinterpret_cast<const char*>(Raw.data()), N);
        break;
      }
      case 2:
      case 5:
        // Grey images are written as their palette's grey levels.
        for (int X = 0; X < W; ++X) {
          // ifGray16 holds two pixels a byte, with the even X in the high nibble.
          const int Index =
              F == ifGray16 ? ((X & 1) ? Row[X >> 1] & 0x0F : Row[X >> 1] >> 4) : Row[X];
          const uint8_t Grey = Pal.palPalEntry[Index].peGreen;
          if (Kind == 2)
            Out.Number(Grey);
          else
            Raw[X] = Grey;
        }
        if (Kind == 5) Out.Put(reinterpret_cast<const char*>(Raw.data()), static_cast<size_t>(W));
        break;
      default:
        for (int X = 0; X < W; ++X) {
          // True colour is read straight from the B, G, R row; other formats go through GetPixel.
          const TColorValue C = F == ifTrueColor
                                    ? RgbValue(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X])
                                    : GetPixel(X, Y);
          const uint8_t Rgb[3] = {static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8),
                                  static_cast<uint8_t>(C)};
          if (Kind == 3) {
            for (uint8_t V : Rgb) Out.Number(V);
          } else {
            std::memcpy(Raw.data() + 3 * X, Rgb, 3);
          }
        }
        if (Kind == 6)
          Out.Put(reinterpret_cast<const char*>(Raw.data()), static_cast<size_t>(W) * 3);
    }
    P.Report(Y, 0, H);
  }
  // Text forms end with a line feed; Flush then writes what remains in the buffer.
  if (Kind <= 3) Out.Put("\n");
  Out.Flush();
  P.Percent(100);
}

}  // namespace vev
