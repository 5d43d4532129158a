// Small images for the transform tests: built from a list of values, read
// back as a list, and a recorder of progress reports.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "raster/DibGraphic.h"

namespace vev::test {

// Fills a W x H image of Format row by row from the top with Values: colour
// values (0x00RRGGBB) for true colour, palette indices otherwise.
inline void MakeImage(TDibGraphic& G, int W, int H, TImageFormat Format,
                      const std::vector<uint32_t>& Values, const TLogPalette* Palette = nullptr,
                      int Dpi = 72) {
  G.NewImage(W, H, Format, Palette, Dpi, Dpi);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const uint32_t V = Values[static_cast<size_t>(Y * W + X)];
      if (Format == ifTrueColor)
        G.SetPixel(X, Y, V);
      else
        G.SetPixelIndex(X, Y, static_cast<int>(V));
    }
}

// A W x H true-colour image of one colour.
inline void MakeUniform(TDibGraphic& G, int W, int H, TColorValue Color) {
  G.NewImage(W, H, ifTrueColor, nullptr, 72, 72);
  G.FillWithColor(Color);
}

// Colour values (true colour) or palette indices of every pixel, row by row.
inline std::vector<uint32_t> Values(const TDibGraphic& G) {
  std::vector<uint32_t> Out;
  for (int Y = 0; Y < G.Height(); ++Y)
    for (int X = 0; X < G.Width(); ++X)
      Out.push_back(G.ImageFormat() == ifTrueColor ? G.GetPixel(X, Y)
                                                   : static_cast<uint32_t>(G.GetPixelIndex(X, Y)));
  return Out;
}

// Colour values of every pixel, whatever the format.
inline std::vector<uint32_t> Colors(const TDibGraphic& G) {
  std::vector<uint32_t> Out;
  for (int Y = 0; Y < G.Height(); ++Y)
    for (int X = 0; X < G.Width(); ++X) Out.push_back(G.GetPixel(X, Y));
  return Out;
}

inline TColorValue Grey(uint8_t V) {
  return RgbValue(V, V, V);
}

// Deterministic pseudo-random bytes (a small linear congruential generator).
class TNoise {
 public:
  explicit TNoise(uint32_t Seed) : FState(Seed) {}
  uint32_t Next() {
    FState = FState * 1664525u + 1013904223u;
    return FState >> 8;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

 private:
  uint32_t FState;
};

inline void MakeNoise(TDibGraphic& G, int W, int H, uint32_t Seed) {
  G.NewImage(W, H, ifTrueColor, nullptr, 72, 72);
  TNoise N(Seed);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W * 3; ++X) G.ScanLine(Y)[X] = N.Byte();
}

// Records every progress report.
struct TProgressLog {
  std::vector<int> Percents;
  TProgressEvent Event() {
    return [this](TObject*, uint8_t Percent) { Percents.push_back(Percent); };
  }
};

}  // namespace vev::test
