/*
 * Reduces each pixel colour to one 0-255 value for a chosen plane, counts those values in 256
 * bins, and derives summary statistics from the bins. CountRows walks rows of blue-green-red
 * bytes. It reads the channel and intensity planes straight from the bytes and sends every other
 * plane through PlaneValue, which builds on MulDiv and RgbToHsvInt. GetStatistics reads only the
 * counters, so it reflects whatever was last counted or written through operator[]. GetHistogram
 * is the bitmap entry point, and it checks depth before touching the histogram.
 */
#include "raster/Histogram.h"

#include <cmath>
#include <cstdlib>

#include "platform/Bitmap.h"
#include "raster/RasterRoutines.h"

namespace vev {

int MulDiv(int A, int B, int C) {
  if (C == 0) return -1;
  const int64_t N = int64_t{A} * B;
  const int64_t AbsN = N < 0 ? -N : N, AbsC = C < 0 ? -int64_t{C} : C;
  // Adding half the divisor rounds the magnitude half up: 7 * 1 / 2 gives (14 + 2) / 4 = 4, and
  // the sign is applied afterwards, so -7 / 2 gives -4. A result outside 32 bits gives -1, as
  // division by zero does.
  int64_t Q = (2 * AbsN + AbsC) / (2 * AbsC);
  if ((N < 0) != (C < 0)) Q = -Q;
  if (Q > INT32_MAX || Q < INT32_MIN) return -1;
  return static_cast<int>(Q);
}

void RgbToHsvInt(int R, int G, int B, int& H, int& S, int& V) {
  V = IntMax(R, IntMax(G, B));
  const int M = IntMin(R, IntMin(G, B));
  const int D = V - M;
  // For (200, 100, 50): V 200, D 150, S = 150 * 255 / 200 = 191.25, giving 191.
  S = V == 0 ? 0 : MulDiv(D, 255, V);
  if (S == 0) {
    H = 0;
    return;
  }
  // In that example red is the maximum, so H = (100 - 50) * 60 / 150 = 20.
  if (R == V)
    H = MulDiv(G - B, 60, D);
  else if (G == V)
    H = MulDiv(B - R, 60, D) + 120;
  else
    H = MulDiv(R - G, 60, D) + 240;
  if (H < 0) H += 360;
}

int PlaneValue(uint8_t Plane, uint8_t R, uint8_t G, uint8_t B) {
  switch (Plane) {
    case hpIntensity:
    case hpIntensity2:
      return (R + G + B) / 3;
    case hpRed:
      return R;
    case hpGreen:
      return G;
    case hpBlue:
      return B;
    case hpHsvHue:
    case hpHsvSaturation:
    case hpHsvValue: {
      int H, S, V;
      RgbToHsvInt(R, G, B, H, S, V);
      // Hue 0-359 is stretched onto 0-255, so 359 gives 255 and 180 gives 45900 / 359 = 127.9,
      // rounded to 128.
      return Plane == hpHsvHue ? MulDiv(H, 255, 359) : Plane == hpHsvSaturation ? S : V;
    }
    case hpHslHue:
    case hpHslSaturation: {
      const double Rd = R / 255.0, Gd = G / 255.0, Bd = B / 255.0;
      const double Max = std::fmax(Rd, std::fmax(Gd, Bd)), Min = std::fmin(Rd, std::fmin(Gd, Bd));
      const double D = Max - Min;
      if (Plane == hpHslSaturation) {
        if (Max == Min) return 0;
        const double L = (Max + Min) / 2;
        const double S = L > 0.5 ? D / (2 - Max - Min) : D / (Max + Min);
        return static_cast<int>(std::nearbyint(S * 255));
      }
      // Greys return -1, which CountRows counts in bin 0.
      if (Max == Min) return -1;  // hue undefined
      double H;
      if (Rd == Max)
        H = 60 * (Gd - Bd) / D;
      else if (Gd == Max)
        H = 120 + 60 * (Bd - Rd) / D;
      else
        H = 240 + 60 * (Rd - Gd) / D;
      if (H < 0) H += 360;
      // Rounded degrees are scaled by 255 / 360; 359.6 rounds to 360 and gives 255.
      return MulDiv(static_cast<int>(std::nearbyint(H)), 255, 360);
    }
    case hpLightness:
      return (IntMin(R, IntMin(G, B)) + IntMax(R, IntMax(G, B))) / 2;
    case hpCyan:
    case hpMagenta:
    case hpYellow:
    case hpBlack: {
      const int C = 255 - R, M = 255 - G, Y = 255 - B;
      const int K = IntMin(C, IntMin(M, Y));
      return Plane == hpCyan ? C - K : Plane == hpMagenta ? M - K : Plane == hpYellow ? Y - K : K;
    }
    case hpLuminance:
      // The weights 77, 150 and 29 sum to 256, so the shift is a weighted average and white gives
      // exactly 255.
      return (77 * R + 150 * G + 29 * B) >> 8;
    default:
      return -1;
  }
}

void THistogram::Clear() {
  for (int32_t& C : FCounts) C = 0;
}

int64_t THistogram::Total() const {
  int64_t T = 0;
  for (int32_t C : FCounts) T += C;
  return T;
}

void THistogram::CountRows(const TRows24& Rows, uint8_t Plane) {
  Clear();
  const int W = Rows.Width;
  // Rows from the bottom up, pixels from right to left.
  for (int Y = Rows.Height - 1; Y >= 0; --Y) {
    const uint8_t* Row = Rows[Y];
    switch (Plane) {
      case hpRed:
      case hpGreen:
      case hpBlue: {
        // Red (1) reads byte 2, green (2) byte 1 and blue (3) byte 0.
        const int Offset = 3 - Plane;  // bytes are blue, green, red
        for (int X = W - 1; X >= 0; --X) ++FCounts[Row[X * 3 + Offset]];
        break;
      }
      case hpIntensity:
      case hpIntensity2:
        for (int X = W - 1; X >= 0; --X) {
          const uint8_t* P = Row + X * 3;
          ++FCounts[(P[0] + P[1] + P[2]) / 3];
        }
        break;
      default:
        for (int X = W - 1; X >= 0; --X) {
          const uint8_t* P = Row + X * 3;
          const int V = PlaneValue(Plane, P[2], P[1], P[0]);
          // Any value outside 0-255, such as -1 for an undefined hue or a failed MulDiv, lands in
          // bin 0.
          ++FCounts[V >= 0 && V <= 255 ? V : 0];
        }
        break;
    }
  }
}

void THistogram::GetStatistics(int32_t& Count, uint8_t& Min, uint8_t& Median, uint8_t& Mode,
                               uint8_t& Max, double& Mean, double& StdDev, double& Skewness,
                               double& Kurtosis) const {
  // On an all-zero histogram the scans stop at Lo 255 and Hi 0, so every Lo..Hi loop is skipped:
  // Count and Mean are 0, Min, Mode and Median are 255, and Max is 0.
  int Lo = 0;
  while (Lo < 255 && FCounts[Lo] == 0) ++Lo;
  int Hi = 255;
  while (Hi > 0 && FCounts[Hi] == 0) --Hi;
  Min = static_cast<uint8_t>(Lo);
  Max = static_cast<uint8_t>(Hi);

  // Only a strictly larger count replaces the current mode, so ties keep the lower bin.
  int ModeBin = Lo;
  for (int K = Lo + 1; K <= Hi; ++K)
    if (FCounts[K] > FCounts[ModeBin]) ModeBin = K;
  Mode = static_cast<uint8_t>(ModeBin);

  // Sums in extended precision over Min .. Max.
  long double N = 0, Sum = 0, Sum2 = 0;
  int64_t Total = 0;
  for (int K = Lo; K <= Hi; ++K) {
    Total += FCounts[K];
    N += FCounts[K];
    Sum += static_cast<long double>(K) * FCounts[K];
    Sum2 += static_cast<long double>(K) * K * FCounts[K];
  }
  Count = static_cast<int32_t>(Total);
  const long double M = Total > 0 ? Sum / N : 0;
  Mean = static_cast<double>(M);
  StdDev = Skewness = Kurtosis = 0;
  if (Total > 1) {
    // Rounding may leave a tiny negative variance for equal values: none.
    const long double Variance = std::fmax((Sum2 - M * M * N) / (N - 1), 0.0L);
    const long double Sd = std::sqrt(Variance);
    StdDev = static_cast<double>(Sd);
    // T turns that back into the population variance. Skewness and kurtosis are the third and
    // fourth central moments over T^1.5 and T², and 3 is not subtracted, so a normal spread gives
    // about 3.
    const long double T = Sd * Sd * (N - 1) / N;
    if (T != 0) {
      long double S3 = 0, S4 = 0;
      for (int K = Lo; K <= Hi; ++K) {
        const long double D = K - M;
        S3 += D * D * D * FCounts[K];
        S4 += D * D * D * D * FCounts[K];
      }
      Skewness = static_cast<double>((S3 / N) / std::pow(T, 1.5L));
      Kurtosis = static_cast<double>((S4 / N) / (T * T));
    }
  }

  // The first bin at which the running count reaches half the count.
  const int64_t Half = Total / 2;
  int MedianBin = Lo;
  if (Half > 0) {
    int64_t Running = 0;
    for (int K = Lo; K <= Hi; ++K) {
      Running += FCounts[K];
      if (Running >= Half) {
        MedianBin = K;
        break;
      }
    }
  }
  Median = static_cast<uint8_t>(MedianBin);
}

void GetHistogram(TBitmap& Bitmap, uint8_t Plane, THistogram& Histogram) {
  // The depth is checked before CountRows clears anything, so a failure leaves the counts
  // untouched.
  if (Bitmap.PixelFormat() != TPixelFormat::pf24bit)
    throw EHistogramError("GetHistogram:  Bitmap must be 24-bit.");
  Histogram.CountRows(RowsOf(Bitmap), Plane);
}

}  // namespace vev
