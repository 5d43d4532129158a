/*
 * Finds the nearest palette colour for a packed colour value. A hit in the direct-mapped slot
 * Color % kCacheSize returns the stored index at once; a miss scans up to 256 entries by squared
 * RGB distance, then overwrites that slot. Hits and misses are counted for statistics.
 */
#include "raster/RgbToPaletteConverter.h"

namespace vev {

TRgbToPaletteConverter::TRgbToPaletteConverter(const TLogPalette& Palette) : FPalette(Palette) {}

void TRgbToPaletteConverter::ClearCache() {
  FCache.fill(TSlot{});
}

uint16_t TRgbToPaletteConverter::NearestIndex(TColorValue Color) {
  TSlot& Slot = FCache[Color % kCacheSize];
  // Index >= 0 marks a filled slot, because colour 0 alone cannot tell an empty slot from a stored
  // black.
  if (Slot.Index >= 0 && Slot.Color == Color) {
    ++FHits;
    return static_cast<uint16_t>(Slot.Index);
  }
  ++FMisses;
  const int R = (Color >> 16) & 0xFF, G = (Color >> 8) & 0xFF, B = Color & 0xFF;
  const int Count = FPalette.palNumEntries > 256 ? 256 : FPalette.palNumEntries;
  int Best = 0;
  int BestDistance = 0x7FFFFFFF;
  for (int I = 0; I < Count; ++I) {
    const TPaletteEntry& E = FPalette.palPalEntry[I];
    const int Dr = R - E.peRed, Dg = G - E.peGreen, Db = B - E.peBlue;
    const int D = Dr * Dr + Dg * Dg + Db * Db;
    if (D < BestDistance) {
      BestDistance = D;
      Best = I;
      // A distance of 0 cannot be beaten, so the scan stops early.
      if (D == 0) break;
    }
  }
  Slot.Color = Color;
  Slot.Index = Best;
  return static_cast<uint16_t>(Best);
}

}  // namespace vev
