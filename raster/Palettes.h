// Pixel formats and palettes of the raster image.
#pragma once

#include <cstdint>

namespace vev {

// The six pixel formats, in their stored order. Gray and colour formats of the
// same depth differ only in their default palette.
enum TImageFormat : uint8_t {
  ifBlackWhite = 0,  // 1 bit, 8 pixels a byte, most significant bit first
  ifGray16 = 1,      // 4 bits, even x in the high nibble
  ifGray256 = 2,     // 8 bits
  ifColor16 = 3,     // 4 bits
  ifColor256 = 4,    // 8 bits
  ifTrueColor = 5,   // 24 bits: blue, green, red
};

// True for the five formats that keep palette indices.
constexpr bool IsIndexedFormat(TImageFormat Format) {
  return Format <= ifColor256;
}

struct TPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// The logical palette record: version ($300), number of entries (0 to 256),
// then 256 entries of which only the first palNumEntries count.
struct TLogPalette {
  uint16_t palVersion = 0;
  uint16_t palNumEntries = 0;
  TPaletteEntry palPalEntry[256] = {};
};
static_assert(sizeof(TLogPalette) == 4 + 256 * 4, "palette record layout");

constexpr uint16_t kPaletteVersion = 0x300;

// The 16 standard colours (index: red, green, blue).
extern const TPaletteEntry kStandardColors[16];

// The default palette NewImage gives an indexed format when it gets none:
// 2 entries black/white, 16 greys (17*i), 256 greys, the 16 standard colours,
// the fixed 256-colour table. Fails with "Internal error: Invalid image format"
// for true colour and invalid values.
const TLogPalette& DefaultPalette(TImageFormat Format);

// The fixed 256-colour table: the 16 standard colours, a grey ramp, nine
// blocks of 24 hues at three intensities and three saturations, then black.
const TLogPalette& FixedColorPalette();

}  // namespace vev
