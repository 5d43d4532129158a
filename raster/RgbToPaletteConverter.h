// Nearest palette entry for a colour value, with a small direct-mapped cache
// so that repeated colours cost one division and one comparison.
#pragma once

#include <array>
#include <cstdint>

#include "raster/Palettes.h"
#include "raster/RasterRoutines.h"

namespace vev {

class TRgbToPaletteConverter {
 public:
  static constexpr int kCacheSize = 1020;

  // Keeps a reference to Palette, not a copy: later changes to it are seen
  // (call ClearCache after changing entries).
  explicit TRgbToPaletteConverter(const TLogPalette& Palette);

  // Index of the palette entry nearest to Color by squared distance; the first
  // entry wins ties; 0 for an empty palette.
  uint16_t NearestIndex(TColorValue Color);

  void ClearCache();
  uint64_t Hits() const { return FHits; }
  uint64_t Misses() const { return FMisses; }

 private:
  struct TSlot {
    TColorValue Color = 0;
    int32_t Index = -1;  // -1: empty
  };
  const TLogPalette& FPalette;
  std::array<TSlot, kCacheSize> FCache;
  uint64_t FHits = 0;
  uint64_t FMisses = 0;
};

}  // namespace vev
