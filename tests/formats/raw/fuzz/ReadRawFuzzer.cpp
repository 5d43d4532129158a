// libFuzzer target of the RAW converter: the bytes as a camera file, decoded
// at full and at half size, with small limits so that a declared size cannot
// make the run allocate gigabytes.
#include <cstddef>
#include <cstdint>

#include "formats/raw/RawConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vev::raw::TConversionLimits Limits;
  Limits.MaxPixels = 4u * 1000 * 1000;
  Limits.MaxRawMemoryMb = 64;
  vev::raw::TConversionOptions Options;
  Options.HalfSize = Size > 0 && (Data[Size - 1] & 1) != 0;
  Options.QuickInterpolation = Size > 0 && (Data[Size - 1] & 2) != 0;
  vev::raw::TRgbPicture Picture;
  vev::raw::DecodeRawBuffer(Data, Size, Options, Limits, Picture);
  return 0;
}
