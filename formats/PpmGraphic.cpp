#include "formats/PpmGraphic.h"

#include <cstring>
#include <vector>

#include "formats/FormatStreams.h"
#include "platform/ImageLimits.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

const char* const kNotValid = "Not a valid PPM file";

[[noreturn]] void NotValid() {
  throw EZazuvazaError(kNotValid);
}

// Reading through a 4096-byte buffer. The first time the stream is exhausted
// the reader gives one line feed (so a number that ends the file is complete);
// reading again after that is an error.
class TPpmReader {
 public:
  explicit TPpmReader(TStream& Stream) : FStream(Stream) {}

  uint8_t Byte() {
    if (FPos == FLen) Fill();
    return FBuffer[FPos++];
  }
  // A character of the header or text data: "#" comments skipped, carriage
  // return and line feed read as a space.
  char Char() {
    char C = static_cast<char>(Byte());
    if (C == '#') {
      do C = static_cast<char>(Byte());
      while (C != '\r' && C != '\n');
    }
    return (C == '\r' || C == '\n') ? ' ' : C;
  }
  // Skips to the first decimal digit and takes digits up to the first
  // non-digit, which is consumed.
  uint32_t Number() {
    char C = Char();
    while (C < '0' || C > '9') {
      if (C != ' ' && C != '\t' && C != '\v' && C != '\f') NotValid();
      C = Char();
    }
    uint64_t V = 0;
    while (C >= '0' && C <= '9') {
      V = V * 10 + static_cast<uint64_t>(C - '0');
      if (V > 0xFFFFFFFFu) NotValid();
      C = Char();
    }
    return static_cast<uint32_t>(V);
  }
  // One plain-PBM digit: digits need no white space between them.
  uint8_t Bit() {
    char C = Char();
    while (C == ' ' || C == '\t' || C == '\v' || C == '\f') C = Char();
    if (C != '0' && C != '1') NotValid();
    return static_cast<uint8_t>(C - '0');
  }
  // Bytes not read yet: those in the buffer and those left in the stream.
  int64_t Available() { return static_cast<int64_t>(FLen - FPos) + FStream.Remaining(); }
  void Read(uint8_t* Dst, size_t Count) {
    while (Count > 0) {
      if (FPos == FLen) Fill();
      const size_t N = std::min(Count, FLen - FPos);
      std::memcpy(Dst, FBuffer + FPos, N);
      FPos += N;
      Dst += N;
      Count -= N;
    }
  }

 private:
  void Fill() {
    if (FEnded) NotValid();
    const int64_t N = FStream.Read(FBuffer, sizeof(FBuffer));
    FPos = 0;
    if (N > 0) {
      FLen = static_cast<size_t>(N);
    } else {
      FBuffer[0] = '\n';
      FLen = 1;
      FEnded = true;
    }
  }

  TStream& FStream;
  uint8_t FBuffer[4096];
  size_t FPos = 0;
  size_t FLen = 0;
  bool FEnded = false;
};

// Output through a 4096-byte buffer.
class TPpmWriter {
 public:
  explicit TPpmWriter(TStream& Stream) : FStream(Stream) {}
  void Put(const char* P, size_t N) {
    while (N > 0) {
      const size_t K = std::min(N, sizeof(FBuffer) - FLen);
      std::memcpy(FBuffer + FLen, P, K);
      FLen += K;
      P += K;
      N -= K;
      if (FLen == sizeof(FBuffer)) Flush();
    }
  }
  void Put(const std::string& S) { Put(S.data(), S.size()); }
  void Byte(uint8_t B) { Put(reinterpret_cast<const char*>(&B), 1); }
  // A decimal number on lines of at most 70 characters.
  void Number(unsigned V) {
    char Text[16];
    const int N = std::snprintf(Text, sizeof(Text), "%u", V);
    if (FLine > 0 && FLine + N > 69) {
      Put("\n", 1);
      FLine = 0;
    } else if (FLine > 0) {
      Put(" ", 1);
      ++FLine;
    }
    Put(Text, static_cast<size_t>(N));
    FLine += N;
  }
  void Flush() {
    FStream.WriteBuffer(FBuffer, static_cast<int64_t>(FLen));
    FLen = 0;
  }

 private:
  TStream& FStream;
  char FBuffer[4096];
  size_t FLen = 0;
  int FLine = 0;
};

// Scales a sample of 0..MaxValue to 0..255 (a table for the usual maxima).
class TSampleScale {
 public:
  explicit TSampleScale(uint32_t MaxValue) : FMax(MaxValue) {}
  uint8_t operator()(uint32_t V) const {
    if (V > FMax) NotValid();
    if (FMax == 255) return static_cast<uint8_t>(V);
    return static_cast<uint8_t>((static_cast<uint64_t>(V) * 255 + FMax / 2) / FMax);
  }

 private:
  uint32_t FMax;
};

}  // namespace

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
  if (R.Byte() != 'P') NotValid();
  const int Kind = R.Byte() - '0';
  if (Kind < 1 || Kind > 6) NotValid();
  const uint32_t W = R.Number();
  const uint32_t H = R.Number();
  uint32_t MaxValue = 1;
  if (Kind != 1 && Kind != 4) {
    MaxValue = R.Number();
    if (MaxValue < 1 || MaxValue > 65535) NotValid();
  }
  if (!ImageSizeAllowed(W, H))
    throw EZazuvazaError(std::string(kNotValid) + ". " + ImageSizeLimitText(W, H));
  // The raw forms need their bytes in the stream before anything is allocated;
  // the text forms at least one character a sample.
  const int64_t Samples = static_cast<int64_t>(W) * H * (Kind == 3 || Kind == 6 ? 3 : 1);
  const int SampleBytes = MaxValue > 255 ? 2 : 1;
  const int64_t Need = Kind == 4  ? int64_t{(W + 7) / 8} * H
                       : Kind > 4 ? Samples * SampleBytes
                                  : Samples;
  if (R.Available() + 1 < Need) NotValid();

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
        for (size_t K = 0; K < N; ++K) Row[K] = static_cast<uint8_t>(~Row[K]);
        break;
      }
      default: {
        R.Read(Raw.data(), Raw.size());
        const int Channels = Kind == 6 ? 3 : 1;
        const size_t Count = static_cast<size_t>(W) * Channels;
        uint8_t* Dst = Row;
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
        if (W & 7) Raw[N - 1] &= static_cast<uint8_t>(0xFF00 >> (W & 7));
        Out.Put(reinterpret_cast<const char*>(Raw.data()), N);
        break;
      }
      case 2:
      case 5:
        // Grey images are written as their palette's grey levels.
        for (int X = 0; X < W; ++X) {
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
  if (Kind <= 3) Out.Put("\n");
  Out.Flush();
  P.Percent(100);
}

}  // namespace vev
