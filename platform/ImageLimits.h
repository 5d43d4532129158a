// Limits on the size of any image the code base creates. They keep every
// buffer size computation far away from overflow and refuse files that ask for
// absurd sizes before anything is allocated.
#pragma once

#include <cstdint>

namespace vev {

constexpr int kMaxImageSide = 65535;                   // pixels a side
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;  // pixels in all (268 435 456)

// True when a Width x Height image lies within the limits (both at least 1).
constexpr bool ImageSizeAllowed(int64_t Width, int64_t Height) {
  return Width >= 1 && Height >= 1 && Width <= kMaxImageSide && Height <= kMaxImageSide &&
         Width * Height <= kMaxImagePixels;
}

}  // namespace vev
