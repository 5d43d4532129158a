// The device-independent bitmaps inside metafile records: a 40-byte (or
// longer) information header, an optional colour table or bit masks, and
// rows of 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed or with bit
// masks, bottom-up unless the height is negative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vev {

struct TMetaDib {
  int Width = 0;
  int Height = 0;
  bool TopDown = false;
  int BitCount = 0;
  uint32_t Masks[3] = {0, 0, 0};     // red, green, blue for 16 and 32 bits
  const uint8_t* Palette = nullptr;  // blue, green, red, reserved entries
  int Colors = 0;
  const uint8_t* Bits = nullptr;
  size_t Stride = 0;

  // Blue, green, red of pixel (X, Y), Y counted from the top; both in range.
  void Pixel(int X, int Y, uint8_t* Out) const;
};

// The bitmap whose header and colour table lie in Info[0 .. InfoSize) and
// whose rows lie in Bits[0 .. BitsSize); nothing when a size or count does
// not fit or the kind is not one of those above.
std::optional<TMetaDib> ParseMetaDib(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits,
                                     size_t BitsSize);
// A packed bitmap: header, colour table and rows one after the other.
std::optional<TMetaDib> ParsePackedMetaDib(const uint8_t* Data, size_t Size);

}  // namespace vev
