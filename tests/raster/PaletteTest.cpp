/*
 * Checks the default palettes of the indexed image formats and the nearest-entry lookup of
 * TRgbToPaletteConverter. The palette tests read DefaultPalette for each format and compare its
 * entries with the grey ramps, the sixteen standard colours and the block layout of the 256-colour
 * table. The converter tests build small palettes by hand. They follow the converter's cache
 * through its hit and miss counters, including two colours that compete for one slot.
 */
#include <gtest/gtest.h>

#include "raster/Palettes.h"
#include "raster/RgbToPaletteConverter.h"
#include "raster/ZazuvazaError.h"

using namespace vev;

TEST(Palettes, DefaultPalettesOfTheIndexedFormats) {
  const TLogPalette& Bw = DefaultPalette(ifBlackWhite);
  EXPECT_EQ(Bw.palVersion, 0x300);
  EXPECT_EQ(Bw.palNumEntries, 2);
  EXPECT_EQ(Bw.palPalEntry[0], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(Bw.palPalEntry[1], (TPaletteEntry{255, 255, 255, 0}));
  const TLogPalette& G16 = DefaultPalette(ifGray16);
  ASSERT_EQ(G16.palNumEntries, 16);
  // Steps of 17 spread sixteen greys evenly from 0 to 255, since 17 * 15 = 255.
  for (int I = 0; I < 16; ++I) {
    const auto V = static_cast<uint8_t>(17 * I);
    EXPECT_EQ(G16.palPalEntry[I], (TPaletteEntry{V, V, V, 0}));
  }
  const TLogPalette& G256 = DefaultPalette(ifGray256);
  ASSERT_EQ(G256.palNumEntries, 256);
  for (int I = 0; I < 256; ++I) {
    const auto V = static_cast<uint8_t>(I);
    EXPECT_EQ(G256.palPalEntry[I], (TPaletteEntry{V, V, V, 0}));
  }
  const TLogPalette& C16 = DefaultPalette(ifColor16);
  const TPaletteEntry Standard[16] = {
      {0, 0, 0, 0},     {0, 0, 170, 0},    {0, 170, 0, 0},    {0, 170, 170, 0},
      {170, 0, 0, 0},   {170, 0, 170, 0},  {170, 85, 0, 0},   {170, 170, 170, 0},
      {85, 85, 85, 0},  {85, 85, 255, 0},  {85, 255, 85, 0},  {85, 255, 255, 0},
      {255, 85, 85, 0}, {255, 85, 255, 0}, {255, 255, 85, 0}, {255, 255, 255, 0}};
  ASSERT_EQ(C16.palNumEntries, 16);
  for (int I = 0; I < 16; ++I) EXPECT_EQ(C16.palPalEntry[I], Standard[I]) << I;
  // True colour has no palette, so asking for one throws.
  EXPECT_THROW(DefaultPalette(ifTrueColor), EZazuvazaError);
}

TEST(Palettes, FixedColourTable) {
  const TLogPalette& P = DefaultPalette(ifColor256);
  ASSERT_EQ(P.palNumEntries, 256);
  // The 256-colour table opens with the sixteen standard colours, then greys 0, 20, 32, 44 and 56
  // at entries 16..20, and white at entry 31.
  for (int I = 0; I < 16; ++I) EXPECT_EQ(P.palPalEntry[I], kStandardColors[I]);
  const int Grey[] = {0, 20, 32, 44, 56};
  for (int I = 0; I < 5; ++I) {
    const auto V = static_cast<uint8_t>(Grey[I]);
    EXPECT_EQ(P.palPalEntry[16 + I], (TPaletteEntry{V, V, V, 0}));
  }
  EXPECT_EQ(P.palPalEntry[31], (TPaletteEntry{255, 255, 255, 0}));
  // Entries 32..39 run from blue through magenta towards red, with green 0 and red or blue at full
  // 255.
  const TPaletteEntry Hues[8] = {{0, 0, 255, 0},   {65, 0, 255, 0},  {125, 0, 255, 0},
                                 {190, 0, 255, 0}, {255, 0, 255, 0}, {255, 0, 190, 0},
                                 {255, 0, 125, 0}, {255, 0, 65, 0}};
  for (int I = 0; I < 8; ++I) EXPECT_EQ(P.palPalEntry[32 + I], Hues[I]) << 32 + I;
  // The last eight entries stay black.
  for (int I = 248; I < 256; ++I) EXPECT_EQ(P.palPalEntry[I], (TPaletteEntry{0, 0, 0, 0}));
  // Nine blocks of 24 hues: the maximum component of each block.
  const int Max[9] = {255, 255, 255, 113, 113, 113, 65, 65, 65};
  const int Min[9] = {0, 125, 182, 0, 56, 81, 0, 32, 44};
  // Entries 32..247 form nine blocks of 24 (32 + 9 * 24 = 248), checked only by their largest and
  // smallest component; the maxima fall into three groups of three, and the minima rise within
  // each group.
  for (int B = 0; B < 9; ++B) {
    int Hi = 0, Lo = 255;
    for (int I = 0; I < 24; ++I) {
      const TPaletteEntry& E = P.palPalEntry[32 + 24 * B + I];
      Hi = std::max({Hi, int(E.peRed), int(E.peGreen), int(E.peBlue)});
      Lo = std::min({Lo, int(E.peRed), int(E.peGreen), int(E.peBlue)});
    }
    EXPECT_EQ(Hi, Max[B]) << "block " << B;
    EXPECT_EQ(Lo, Min[B]) << "block " << B;
  }
}

TEST(RgbToPaletteConverter, NearestEntryFirstOnTiesAndCached) {
  TLogPalette P;
  P.palNumEntries = 4;
  P.palPalEntry[0] = {0, 0, 0, 0};
  P.palPalEntry[1] = {100, 100, 100, 0};
  P.palPalEntry[2] = {100, 100, 100, 0};  // same colour: entry 1 wins
  P.palPalEntry[3] = {200, 0, 0, 0};
  // The converter works on P itself, and entry 2 repeats entry 1, so the lookups below show that
  // ties go to the lower index.
  TRgbToPaletteConverter C(P);
  // (90, 100, 110) is 100 + 0 + 100 = 200 away from entry 1 in squared distance, against 30200
  // from black.
  EXPECT_EQ(C.NearestIndex(RgbValue(90, 100, 110)), 1);
  EXPECT_EQ(C.NearestIndex(RgbValue(100, 100, 100)), 1);
  EXPECT_EQ(C.NearestIndex(RgbValue(190, 10, 0)), 3);
  EXPECT_EQ(C.NearestIndex(RgbValue(50, 50, 50)), 0);  // 3 * 50^2 both ways: the first entry
  // Four different colours so far, each a miss; repeating a colour below gives the first hit.
  EXPECT_EQ(C.Misses(), 4u);
  EXPECT_EQ(C.Hits(), 0u);
  EXPECT_EQ(C.NearestIndex(RgbValue(190, 10, 0)), 3);
  EXPECT_EQ(C.Hits(), 1u);
  // Two colours of one slot (equal modulo 1020) replace each other.
  const TColorValue A = 5, B = 5 + 1020;
  EXPECT_EQ(C.NearestIndex(A), 0);
  EXPECT_EQ(C.NearestIndex(B), 0);
  EXPECT_EQ(C.NearestIndex(A), 0);
  EXPECT_EQ(C.Hits(), 1u);
  // A and B share a slot, so each lookup evicts the other: three more misses, 7 in all, and still
  // one hit.
  EXPECT_EQ(C.Misses(), 7u);
  // The converter sees the palette it was made on, not a copy.
  P.palPalEntry[0] = {250, 250, 250, 0};
  // ClearCache drops the stored lookups, so white is searched afresh and finds the edited entry 0.
  C.ClearCache();
  EXPECT_EQ(C.NearestIndex(RgbValue(255, 255, 255)), 0);
}

TEST(RgbToPaletteConverter, EmptyPaletteGivesZero) {
  TLogPalette P;
  // A palette with no entries gives index 0 for any colour.
  TRgbToPaletteConverter C(P);
  EXPECT_EQ(C.NearestIndex(0x123456), 0);
  EXPECT_EQ(C.NearestIndex(0xFFFFFF), 0);
}
