// Histograms of one plane (a channel or a derived value 0-255) of a 24-bit
// image, their statistics, and the small colour-space conversions the planes
// are defined by.
#pragma once

#include <cstdint>

#include "platform/Exception.h"
#include "raster/ImageTransform.h"

namespace vev {

class TBitmap;

class EHistogramError : public Exception {
 public:
  using Exception::Exception;
};

// Planes: 0 and 14 intensity (R + G + B) div 3, 1 red, 2 green, 3 blue, 4 HSV
// hue, 5 HSV saturation, 6 HSV value, 7 HSL hue, 8 lightness, 9 HSL
// saturation, 10-13 cyan, magenta, yellow, black, 15 luminance. Others count
// every pixel in bin 0.
enum : uint8_t {
  hpIntensity = 0,
  hpRed = 1,
  hpGreen = 2,
  hpBlue = 3,
  hpHsvHue = 4,
  hpHsvSaturation = 5,
  hpHsvValue = 6,
  hpHslHue = 7,
  hpLightness = 8,
  hpHslSaturation = 9,
  hpCyan = 10,
  hpMagenta = 11,
  hpYellow = 12,
  hpBlack = 13,
  hpIntensity2 = 14,
  hpLuminance = 15,
};

// A * B / C rounded to the nearest integer, halves away from zero; -1 when C is 0.
int MulDiv(int A, int B, int C);

// Integer HSV: hue 0-359 (0 for greys), saturation and value 0-255.
void RgbToHsvInt(int R, int G, int B, int& H, int& S, int& V);

// The value a pixel counts for in Plane, or -1 (counted in bin 0) when the
// plane has none for it.
int PlaneValue(uint8_t Plane, uint8_t R, uint8_t G, uint8_t B);

class THistogram : public TObject {
 public:
  std::string ClassName() const override { return "THistogram"; }

  int32_t operator[](int Index) const { return FCounts[Index]; }
  int32_t& operator[](int Index) { return FCounts[Index]; }

  void Clear();
  // Sum of all 256 counters.
  int64_t Total() const;

  // Clears the counters and counts Plane of every pixel of the rows.
  void CountRows(const TRows24& Rows, uint8_t Plane);

  // Count, Min, Median, Mode and Max of the counted values, with mean,
  // standard deviation, skewness and kurtosis.
  void GetStatistics(int32_t& Count, uint8_t& Min, uint8_t& Median, uint8_t& Mode, uint8_t& Max,
                     double& Mean, double& StdDev, double& Skewness, double& Kurtosis) const;

 private:
  int32_t FCounts[256] = {};
};

// Counts Plane of a 24-bit bitmap; any other depth raises EHistogramError
// "GetHistogram:  Bitmap must be 24-bit." and leaves Histogram as it was.
void GetHistogram(TBitmap& Bitmap, uint8_t Plane, THistogram& Histogram);

}  // namespace vev
