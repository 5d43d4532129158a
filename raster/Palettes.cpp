/*
 * Builds fixed palettes once and serves them by image format. The black-white and grey formats get
 * evenly spaced greys, the 16-colour format gets kStandardColors, and the 256-colour format gets
 * the fixed colour palette. That palette holds the 16 standard colours, then 16 greys, then nine
 * blocks of colours around the hue circle. Each palette is a function-local static, built on first
 * call and returned by reference.
 */
#include "raster/Palettes.h"

#include "raster/ZazuvazaError.h"

namespace vev {

const TPaletteEntry kStandardColors[16] = {
    {0, 0, 0, 0},     {0, 0, 170, 0},    {0, 170, 0, 0},    {0, 170, 170, 0},
    {170, 0, 0, 0},   {170, 0, 170, 0},  {170, 85, 0, 0},   {170, 170, 170, 0},
    {85, 85, 85, 0},  {85, 85, 255, 0},  {85, 255, 85, 0},  {85, 255, 255, 0},
    {255, 85, 85, 0}, {255, 85, 255, 0}, {255, 255, 85, 0}, {255, 255, 255, 0},
};

namespace {

// The table is built from 6-bit levels widened to 8 bits as (v << 2) | (v >> 4),
// which gives 63 -> 255, 47 -> 190, 31 -> 125, 16 -> 65, 28 -> 113.
constexpr uint8_t Widen(int V) {
  return static_cast<uint8_t>((V << 2) | (V >> 4));
}

TLogPalette MakeFixedColorPalette() {
  TLogPalette P;
  P.palVersion = kPaletteVersion;
  P.palNumEntries = 256;
  for (int I = 0; I < 16; ++I) P.palPalEntry[I] = kStandardColors[I];
  static const int Grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int I = 0; I < 16; ++I) {
    const uint8_t G = Widen(Grey[I]);
    P.palPalEntry[16 + I] = {G, G, G, 0};
  }
  // Five levels from the block's minimum to its maximum component.
  static const int Levels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  int Index = 32;
  // Each block adds six runs of four, 24 entries, so nine blocks fill entries 32 to 247.
  for (const auto& L : Levels) {
    // Round the colour circle from blue over magenta, red, yellow, green and cyan.
    const int Lo = L[0], Hi = L[4];
    // Each block starts at the blue corner (Lo, Lo, Hi); for the first block red walks 0, 16, 31
    // and 47 while blue stays at 63.
    int R = Lo, G = Lo, B = Hi;
    auto Put = [&] { P.palPalEntry[Index++] = {Widen(R), Widen(G), Widen(B), 0}; };
    for (int K = 0; K < 4; ++K) {
      R = L[K];
      Put();
    }  // red rises
    // Each run starts at a corner the previous run stopped short of, so here K = 4 puts magenta
    // (Hi, Lo, Hi) and every corner appears once.
    for (int K = 4; K > 0; --K) {
      B = L[K];
      R = Hi;
      Put();
    }  // blue falls
    B = Lo;
    for (int K = 0; K < 4; ++K) {
      G = L[K];
      Put();
    }  // green rises
    for (int K = 4; K > 0; --K) {
      R = L[K];
      G = Hi;
      Put();
    }  // red falls
    R = Lo;
    for (int K = 0; K < 4; ++K) {
      B = L[K];
      Put();
    }  // blue rises
    for (int K = 4; K > 0; --K) {
      G = L[K];
      B = Hi;
      Put();
    }  // green falls
  }
  // 248 .. 255 stay black.
  return P;
}

TLogPalette MakeGreyPalette(int Count) {
  TLogPalette P;
  P.palVersion = kPaletteVersion;
  P.palNumEntries = static_cast<uint16_t>(Count);
  // Two entries give step 255 (0 and 255), sixteen give 17 (15 * 17 = 255), and 256 give 1.
  const int Step = 255 / (Count - 1);
  for (int I = 0; I < Count; ++I) {
    const uint8_t V = static_cast<uint8_t>(I * Step);
    P.palPalEntry[I] = {V, V, V, 0};
  }
  return P;
}

TLogPalette MakeStandardPalette() {
  TLogPalette P;
  P.palVersion = kPaletteVersion;
  P.palNumEntries = 16;
  for (int I = 0; I < 16; ++I) P.palPalEntry[I] = kStandardColors[I];
  return P;
}

}  // namespace

const TLogPalette& FixedColorPalette() {
  static const TLogPalette Palette = MakeFixedColorPalette();
  return Palette;
}

const TLogPalette& DefaultPalette(TImageFormat Format) {
  static const TLogPalette BlackWhite = MakeGreyPalette(2);
  static const TLogPalette Gray16 = MakeGreyPalette(16);
  static const TLogPalette Gray256 = MakeGreyPalette(256);
  static const TLogPalette Color16 = MakeStandardPalette();
  switch (Format) {
    case ifBlackWhite:
      return BlackWhite;
    case ifGray16:
      return Gray16;
    case ifGray256:
      return Gray256;
    case ifColor16:
      return Color16;
    case ifColor256:
      return FixedColorPalette();
    default:
      break;
  }
  // Formats outside these five, true colour among them, have no default palette.
  throw EZazuvazaError("Internal error: Invalid image format");
}

}  // namespace vev
