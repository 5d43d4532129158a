/*
 * Helpers for the format tests. A scratch folder is made on first use and deleted at program exit.
 * ImageMagick and netpbm are run through the shell, and their PPM output is read back by a small
 * PNM parser. Our rasters are turned into plain RGB for comparison. Every peer failure comes back
 * as an empty image, which MaxDifference reports as kNotComparable.
 */
#include "FormatTestUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vev::test {

namespace {

// mkdtemp fills in the XXXXXX and creates the folder. If that fails, Dir falls back to /tmp, which
// the destructor leaves in place instead of deleting.
struct TScratch {
  std::string Dir;
  TScratch() {
    char Template[] = "/tmp/vev-formats-XXXXXX";
    const char* D = mkdtemp(Template);
    Dir = D ? D : "/tmp";
  }
  ~TScratch() {
    std::error_code Ignored;
    if (Dir != "/tmp") std::filesystem::remove_all(Dir, Ignored);
  }
};

}  // namespace

const std::string& ScratchDir() {
  // As a function-local static, the folder is created on the first call and removed when the
  // program exits.
  static TScratch Scratch;
  return Scratch.Dir;
}

std::string ScratchPath(const std::string& Name) {
  return ScratchDir() + "/" + Name;
}

bool RunShell(const std::string& Command) {
  // Appending 2>/dev/null throws away the command's error output; only an exit status of 0 counts
  // as success.
  return std::system((Command + " 2>/dev/null").c_str()) == 0;
}

bool HaveProgram(const std::string& Program) {
  // Absolute paths are checked for execute permission directly; bare names are looked up on PATH
  // with the shell's command -v.
  if (!Program.empty() && Program[0] == '/') return access(Program.c_str(), X_OK) == 0;
  return RunShell("command -v " + Program + " >/dev/null");
}

const std::string& Convert() {
  // The path is chosen once and cached for all later calls.
  static const std::string Path =
      HaveProgram("/usr/bin/convert-im6.q16") ? "/usr/bin/convert-im6.q16" : "/usr/bin/convert";
  return Path;
}

TRgbImage ReadPnmFile(const std::string& FileName) {
  const std::vector<uint8_t> B = ReadAll(FileName);
  TRgbImage Out;
  size_t Pos = 0;
  // Skips whitespace and any # comment up to the end of its line, repeating, because PNM headers
  // may put comments between fields.
  auto Skip = [&]() {
    for (;;) {
      while (Pos < B.size() && std::isspace(B[Pos])) ++Pos;
      if (Pos < B.size() && B[Pos] == '#')
        while (Pos < B.size() && B[Pos] != '\n') ++Pos;
      else
        break;
    }
  };
  auto Number = [&]() {
    Skip();
    int V = 0;
    while (Pos < B.size() && std::isdigit(B[Pos])) V = V * 10 + (B[Pos++] - '0');
    return V;
  };
  // Anything but binary P5 or P6 returns an empty image, with Width 0.
  if (B.size() < 2 || B[0] != 'P' || (B[1] != '5' && B[1] != '6')) return Out;
  const bool Colour = B[1] == '6';
  Pos = 2;
  const int W = Number(), H = Number(), Max = Number();
  // Skips the single whitespace byte that ends the header.
  ++Pos;
  const int Channels = Colour ? 3 : 1;
  const int SampleBytes = Max > 255 ? 2 : 1;
  // Truncated pixel data gives an empty image instead of reading past the end of the buffer.
  if (B.size() < Pos + static_cast<size_t>(W) * H * Channels * SampleBytes) return Out;
  Out.Width = W;
  Out.Height = H;
  Out.Rgb.resize(static_cast<size_t>(W) * H * 3);
  for (size_t I = 0; I < static_cast<size_t>(W) * H; ++I)
    for (int C = 0; C < 3; ++C) {
      // Grey files use their one sample for all three channels. For a colour file with one-byte
      // samples, pixel 2 channel 1 is at offset 7.
      const size_t S = (I * Channels + (Colour ? C : 0)) * SampleBytes;
      const unsigned V = SampleBytes == 2 ? (B[Pos + S] << 8 | B[Pos + S + 1]) : B[Pos + S];
      // Rescales to 0..255 with rounding; for example, with Max 65535 a value of 32768 becomes
      // 128.
      Out.Rgb[I * 3 + C] = static_cast<uint8_t>((V * 255 + Max / 2) / Max);
    }
  return Out;
}

TRgbImage PeerDecode(const std::string& FileName, const std::string& Options) {
  static int Counter = 0;
  const std::string Out = ScratchPath("peer-" + std::to_string(++Counter) + ".ppm");
  // [0] picks the first page, and -depth 8 makes the PPM samples one byte each; the counter gives
  // every call its own output file.
  if (!RunShell(Convert() + " '" + FileName + "[0]' " + Options + " -depth 8 ppm:" + Out))
    return {};
  return ReadPnmFile(Out);
}

TRgbImage NetpbmDecode(const std::string& FileName, const std::string& Tool) {
  static int Counter = 0;
  const std::string Out = ScratchPath("netpbm-" + std::to_string(++Counter) + ".ppm");
  // ppmtoppm turns whatever PNM the tool writes into PPM for ReadPnmFile.
  if (!RunShell(Tool + " '" + FileName + "' | ppmtoppm > " + Out)) return {};
  return ReadPnmFile(Out);
}

TRgbImage Pixels(const TDibGraphic& Graphic) {
  TRgbImage Out;
  Out.Width = Graphic.Width();
  Out.Height = Graphic.Height();
  Out.Rgb.resize(static_cast<size_t>(Out.Width) * Out.Height * 3);
  for (int Y = 0; Y < Out.Height; ++Y)
    for (int X = 0; X < Out.Width; ++X) {
      const TColorValue C = Graphic.GetPixel(X, Y);
      uint8_t* P = &Out.Rgb[(static_cast<size_t>(Y) * Out.Width + X) * 3];
      // Colours are packed as 0xRRGGBB.
      P[0] = static_cast<uint8_t>(C >> 16);
      P[1] = static_cast<uint8_t>(C >> 8);
      P[2] = static_cast<uint8_t>(C);
    }
  return Out;
}

int MaxDifference(const TRgbImage& A, const TRgbImage& B) {
  // The Width check makes two empty images, such as two failed decodes, compare as not comparable.
  if (A.Width != B.Width || A.Height != B.Height || A.Rgb.size() != B.Rgb.size() || A.Width == 0)
    return kNotComparable;
  int Max = 0;
  for (size_t I = 0; I < A.Rgb.size(); ++I)
    Max = std::max(Max, std::abs(int(A.Rgb[I]) - int(B.Rgb[I])));
  return Max;
}

void WritePpmFile(const std::string& FileName, const TRgbImage& Image) {
  std::string Head =
      "P6\n" + std::to_string(Image.Width) + " " + std::to_string(Image.Height) + "\n255\n";
  std::vector<uint8_t> B(Head.begin(), Head.end());
  B.insert(B.end(), Image.Rgb.begin(), Image.Rgb.end());
  WriteAll(FileName, B);
}

void FillPattern(TDibGraphic& G, TImageFormat Format, int Width, int Height) {
  G.NewImage(Width, Height, Format, nullptr, 72, 72);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      if (Format == ifTrueColor) {
        // The casts wrap; for example, x 7, y 0 gives red 259, which wraps to 3.
        G.SetPixel(X, Y,
                   RgbValue(static_cast<uint8_t>(X * 37 + Y * 3), static_cast<uint8_t>(Y * 53 + X),
                            static_cast<uint8_t>((X ^ Y) * 29)));
      } else {
        const int Colors = FormatColorCount(Format);
        // For example, x 1, y 1 gives 21, which is index 5 when there are 16 colours.
        G.SetPixelIndex(X, Y, (X * 7 + Y * 13 + X * Y) % Colors);
      }
    }
}

std::unique_ptr<TDibGraphic> MakePattern(TImageFormat Format, int Width, int Height) {
  auto G = std::make_unique<TDibGraphic>();
  FillPattern(*G, Format, Width, Height);
  return G;
}

TRgbImage SmoothRgb(int Width, int Height) {
  TRgbImage Out{Width, Height, std::vector<uint8_t>(static_cast<size_t>(Width) * Height * 3)};
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      uint8_t* P = &Out.Rgb[(static_cast<size_t>(Y) * Width + X) * 3];
      // The max with 1 avoids division by zero when the picture is one pixel wide or high.
      P[0] = static_cast<uint8_t>(X * 255 / std::max(1, Width - 1));
      P[1] = static_cast<uint8_t>(Y * 255 / std::max(1, Height - 1));
      // Blue swings between about 28 and 228 along the diagonals.
      P[2] = static_cast<uint8_t>(128 + 100 * std::sin((X + Y) / 9.0));
    }
  return Out;
}

void SaveFile(TDibGraphic& Graphic, const std::string& FileName) {
  TFileStream S(FileName, TFileStream::fmCreate);
  Graphic.SaveToStream(S);
  // Flushing makes sure the file is complete before anything reads it.
  S.Flush();
}

std::vector<uint8_t> SaveBytes(TDibGraphic& Graphic) {
  TMemoryStream S;
  Graphic.SaveToStream(S);
  return S.Data();
}

std::vector<uint8_t> ReadAll(const std::string& FileName) {
  std::ifstream F(FileName, std::ios::binary);
  // A missing file gives an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(F)),
                              std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& FileName, const std::vector<uint8_t>& Bytes) {
  // Overwrites any existing file.
  std::ofstream F(FileName, std::ios::binary);
  F.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace vev::test
