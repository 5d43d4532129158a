// The work behind read_raw: a camera RAW file decoded by LibRaw (demosaiced,
// white balanced, turned into linear sRGB at 16 bits), then put through the
// caller's tone curve into 8 bits per sample and written as a P6 pixmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vev::raw {

struct TConversionOptions {
  bool HalfSize = false;
  bool AutoWB = false;
  bool CameraWB = false;
  bool QuickInterpolation = false;
  float Gamma = 0.7f;
  float Brightness = 1.0f;
  float Scale[3] = {1.0f, 1.0f, 1.0f};  // red, green, blue
};

// What a file may ask for before anything large is allocated.
struct TConversionLimits {
  uint64_t MaxPixels = 400ull * 1000 * 1000;  // of the sensor and of the picture
  unsigned MaxRawMemoryMb = 2048;
};

// read_raw's answers.
enum TConversionResult : int32_t {
  crOk = 0,
  crBadArguments = 1,  // a missing path, a gamma or factor that is not a positive number
  crCannotOpen = 2,    // no such file, or not a RAW file LibRaw knows
  crTooLarge = 3,      // the declared size passes the limits
  crCannotDecode = 4,  // the sensor data is damaged or cut short
  crCannotWrite = 5,   // the PPM file could not be written
};

// An 8-bit RGB picture, rows from the top, no padding.
struct TRgbPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

// Decodes a RAW file (or the Size bytes at Data) into Picture.
TConversionResult DecodeRawFile(const std::string& Path, const TConversionOptions& Options,
                                const TConversionLimits& Limits, TRgbPicture& Picture);
TConversionResult DecodeRawBuffer(const void* Data, size_t Size, const TConversionOptions& Options,
                                  const TConversionLimits& Limits, TRgbPicture& Picture);

// Writes Picture as "P6 W H 255" and the samples; no file is left on failure.
TConversionResult WritePpm(const std::string& Path, const TRgbPicture& Picture);

// DecodeRawFile with the default limits, then WritePpm.
TConversionResult ConvertRawToPpm(const char* RawPath, const char* PpmPath,
                                  const TConversionOptions& Options);

}  // namespace vev::raw
