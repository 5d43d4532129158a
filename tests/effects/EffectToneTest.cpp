// The tone and colour operations against small reference computations of
// their pixel formulas, on odd-sized pictures in every pixel format, with
// the events each operation fires.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "effects/EffectProcessor.h"
#include "model/RawSettings.h"
#include "raster/DibGraphic.h"
#include "raster/RasterRoutines.h"

using namespace vev;

namespace {

// One pixel as separate 0 to 255 channel values; the defaulted == lets whole pictures be compared
// with EXPECT_EQ.
struct Px {
  int R = 0, G = 0, B = 0;
  friend bool operator==(const Px&, const Px&) = default;
};

struct Img {
  int W = 0, H = 0;
  std::vector<Px> P;
  // Pixels are stored row by row, so (X, Y) is at index Y * W + X.
  Px& At(int X, int Y) { return P[static_cast<size_t>(Y * W + X)]; }
  const Px& At(int X, int Y) const { return P[static_cast<size_t>(Y * W + X)]; }
  friend bool operator==(const Img&, const Img&) = default;
};

// Prints every pixel so that a failing comparison shows both pictures in full.
std::ostream& operator<<(std::ostream& Os, const Img& I) {
  Os << I.W << "x" << I.H << ":";
  for (const Px& P : I.P) Os << " (" << P.R << "," << P.G << "," << P.B << ")";
  return Os;
}

Img Colours(const TDibGraphic& G) {
  Img I{G.Width(), G.Height(), {}};
  for (int Y = 0; Y < I.H; ++Y)
    for (int X = 0; X < I.W; ++X) {
      const TColorValue C = G.GetPixel(X, Y);
      // Unpacks the packed colour: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
      I.P.push_back({int(C >> 16 & 255), int(C >> 8 & 255), int(C & 255)});
    }
  return I;
}

// A picture of pseudo-random colours with the extremes 0 and 255 in it.
void Fill(TImageItem& Item, TImageFormat Format, int W, int H, unsigned Seed) {
  // Fills a picture of the given format with seeded pseudo-random colours, so every format case
  // starts from the same kind of content.
  TDibGraphic& G = *Item.Graphic();
  G.NewImage(W, H, Format, nullptr, 0, 0);
  std::mt19937 Rng(Seed);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint32_t V = Rng() & 0xFFFFFF;
      // The first two pixels are forced to black and white so that each picture contains both
      // extremes.
      if (X == 0 && Y == 0) V = 0;
      if (X == 1 && Y == 0) V = 0xFFFFFF;
      // A 256-level grey picture is set by index from the low byte; the other formats take the
      // colour directly.
      if (Format == ifGray256)
        G.SetPixelIndex(X, Y, static_cast<int>(V & 255));
      else
        G.SetPixel(X, Y, V);
    }
}

int Clamp(double V) {
  // Clamps to 0 to 255 and then truncates toward zero, which is how the convolution reference
  // converts its result.
  return V < 0 ? 0 : V > 255 ? 255 : static_cast<int>(V);
}
int Round(double V) {
  // std::nearbyint under the default rounding mode rounds halves to even, so 2.5 gives 2 and 3.5
  // gives 4.
  return static_cast<int>(std::nearbyint(V));
}
template <class F>
Img PerPixel(const Img& In, F Fn) {
  Img Out = In;
  // Works on a copy, so the input picture stays as it was.
  for (Px& P : Out.P) P = Fn(P);
  return Out;
}
template <class F>
Img PerComponent(const Img& In, F Fn) {
  return PerPixel(In, [&](Px P) { return Px{Fn(P.R), Fn(P.G), Fn(P.B)}; });
}

// --- The colour model of brightness and contrast (hexcone HSL, single precision) ---

struct Hsl {
  // H is a fraction of a full turn from 0 to 1, with -1 for a grey that has no hue; S and L run
  // from 0 to 1.
  float H, S, L;
};

Hsl ToHsl(const Px& P) {
  const int Max = std::max({P.R, P.G, P.B}), Min = std::min({P.R, P.G, P.B});
  // Lightness is the mean of the largest and smallest channel over 255; for (255, 0, 0) it is 255
  // / 510 = 0.5.
  const float L = (Max + Min) / 510.0f;
  // When all channels are equal the hue is -1 and the saturation 0, which ToRgb turns back into a
  // plain grey.
  if (Max == Min) return {-1, 0, L};
  const float V = Max / 255.0f, M = Min / 255.0f, D = V - M;
  // Above half lightness the saturation is scaled against the distance to white, otherwise against
  // the distance to black.
  const float S = L > 0.5f ? D / (2 - V - M) : D / (V + M);
  const float R = (V - P.R / 255.0f) / D, G = (V - P.G / 255.0f) / D, B = (V - P.B / 255.0f) / D;
  float H;
  // The sextant is picked from which channel is largest and which is smallest, and the H / 6 at
  // the end maps it to 0 to 1.
  if (P.R == Max)
    H = P.G == Min ? 5 + B : 1 - G;
  else if (P.G == Max)
    H = P.B == Min ? 1 + R : 3 - B;
  else
    H = P.R == Min ? 3 + G : 5 - R;
  return {H / 6, S, L};
}

Px ToRgb(const Hsl& C) {
  if (C.S == 0 || C.H == -1) {
    // A grey comes back as L * 255 rounded half up in single precision.
    const int V = static_cast<int>(C.L * 255 + 0.5f);
    return {V, V, V};
  }
  // V and M are the largest and smallest channel levels for this lightness and saturation.
  const float V = C.L > 0.5f ? C.L + C.S - C.L * C.S : C.L * (C.S + 1);
  const float M = 2 * C.L - V;
  const float H6 = C.H * 6;
  // The integer part of H * 6 picks one of six sectors, and the fraction places the middle channel
  // between M and V.
  const int Sextant = static_cast<int>(H6);
  const float F = (V - M) * (H6 - Sextant), Mid1 = M + F, Mid2 = V - F;
  float R, G, B;
  switch (Sextant) {
    case 1:
      R = Mid2, G = V, B = M;
      break;
    case 2:
      R = M, G = V, B = Mid1;
      break;
    case 3:
      R = M, G = Mid2, B = V;
      break;
    case 4:
      R = Mid1, G = M, B = V;
      break;
    case 5:
      R = V, G = M, B = Mid2;
      break;
    // Sector 0 is the default branch, as is a hue of exactly 1, which gives 6.
    default:
      R = V, G = Mid1, B = M;
      break;
  }
  return {Round(R * 255), Round(G * 255), Round(B * 255)};
}

Img NewLightness(const Img& In, const std::function<double(float)>& Fn) {
  return PerPixel(In, [&](const Px& P) {
    Hsl C = ToHsl(P);
    double L = Fn(C.L);
    // The negated test also catches NaN, which becomes 0; values above 1 are cut to 1.
    if (!(L >= 0)) L = 0;
    if (L > 1) L = 1;
    C.L = static_cast<float>(L);
    return ToRgb(C);
  });
}

Img RefBrightness(const Img& In, int Percent) {
  // Brightness moves the HSL lightness by Percent / 100; for 30 every pixel's L goes up by 0.3.
  return NewLightness(In, [&](float L) { return L + Percent / 100.0; });
}

Img RefContrast(const Img& In, int Amount) {
  // Amount / 5 with its sign kept; for 40 it is 8 and for -25 it is -5.
  const double S = std::abs(Amount) / 5.0 * (Amount < 0 ? -1 : 1);
  return NewLightness(
      In, [&](float L) { return L + ((std::sin((L - 0.5) * M_PI) + 1) * 0.5 - L) * S * 0.5; });
}

Img RefGamma(const Img& In, double Gamma) {
  int T[256] = {};
  // T[0] stays 0 because the loop starts at 1; for gamma 2.2, value 128 maps to round(255 * (128 /
  // 255)^(1 / 2.2)) = 186.
  for (int I = 1; I < 256; ++I) T[I] = Round(std::pow(I / 255.0, 1 / Gamma) * 255);
  return PerComponent(In, [&](int C) { return T[C]; });
}

Img RefAutoContrast(const Img& In) {
  Px Lo{255, 255, 255}, Hi{0, 0, 0};
  for (const Px& P : In.P) {
    Lo = {std::min(Lo.R, P.R), std::min(Lo.G, P.G), std::min(Lo.B, P.B)};
    Hi = {std::max(Hi.R, P.R), std::max(Hi.G, P.G), std::max(Hi.B, P.B)};
  }
  auto Stretch = [](int V, int Min, int Max) {
    // Stretches each channel from its own minimum and maximum to 0 to 255; 0 always stays 0, and a
    // flat channel gives 255 for any other value.
    return V == 0 ? 0 : Min == Max ? 255 : (V - Min) * 255 / (Max - Min);
  };
  return PerPixel(In, [&](const Px& P) {
    return Px{Stretch(P.R, Lo.R, Hi.R), Stretch(P.G, Lo.G, Hi.G), Stretch(P.B, Lo.B, Hi.B)};
  });
}

// The fixed adjustments: saturation (modes 1, 2), lighter (5), darker (6).
Img RefVarenne(const Img& In, int Mode, int Strength) {
  // The strength is capped at 5, so -9 acts as 5 in the saturation cases.
  const int S = std::min(std::abs(Strength), 5);
  return PerPixel(In, [&](const Px& P) {
    const int K = (std::max({P.R, P.G, P.B}) + std::min({P.R, P.G, P.B})) / 2;
    auto F = [&](int C) {
      switch (Mode) {
        case 1:
          // Worked: S = 3, C = 200 and K = 100 give 200 + (3 * 100 * 16) / 128 = 200 + 37 = 237.
          return std::clamp(C + (S * (C - K) * 16) / 128, 0, 255);
        case 2:
          return std::clamp(C - (S * (C - K) * 16) / 128, 0, 255);
        case 5:
          // Lighter maps 0 to 62 and 255 to (765 + 250) / 4 = 253.
          return std::min((3 * C + 250) / 4, 255);
        default:
          // Darker maps 255 to 15 * 255 / 16 = 239.
          return std::min(15 * C / 16, 255);
      }
    };
    return Px{F(P.R), F(P.G), F(P.B)};
  });
}

Img RefConvolve3(const Img& In, const int K[3][3], int Divisor, int Bias) {
  Img Out = In;
  // Pictures narrower or shorter than 3 are returned as they are, and on larger ones the border
  // pixels keep their values.
  if (In.W < 3 || In.H < 3) return Out;
  for (int Y = 1; Y < In.H - 1; ++Y)
    for (int X = 1; X < In.W - 1; ++X) {
      double R = 0, G = 0, B = 0;
      for (int DY = -1; DY <= 1; ++DY)
        for (int DX = -1; DX <= 1; ++DX) {
          const Px& N = In.At(X + DX, Y + DY);
          R += K[DY + 1][DX + 1] * N.R, G += K[DY + 1][DX + 1] * N.G, B += K[DY + 1][DX + 1] * N.B;
        }
      // Each channel sum is divided by the kernel divisor and then the bias is added before
      // clamping.
      Out.At(X, Y) = {Clamp(R / Divisor + Bias), Clamp(G / Divisor + Bias),
                      Clamp(B / Divisor + Bias)};
    }
  return Out;
}

double LevelAdjust(int L, double X) {
  // Level L moves X by L percent of itself; L = 20 turns 100 into 120 and L = -30 turns it into
  // 70, then the result is clamped to 0 to 255.
  const double V = L > 0 ? X + X / 100 * L : L < 0 ? X - X / 100 * -L : X;
  return std::clamp(V, 0.0, 255.0);
}

int Grey(const Px& P) {
  // Weighted grey with weights summing to 1000; for (100, 100, 100) it is 100.
  return std::min((299 * P.R + 587 * P.G + 114 * P.B) / 1000, 255);
}

Img RefSepia(const Img& In, int LR, int LG, int LB) {
  return PerPixel(In, [&](const Px& P) {
    const int G = Grey(P);
    // Each channel is the grey times its level percent; grey 100 with levels 130, 95, 60 gives
    // (130, 95, 60).
    return Px{std::min(Round(G * (LR / 100.0)), 255), std::min(Round(G * (LG / 100.0)), 255),
              std::min(Round(G * (LB / 100.0)), 255)};
  });
}

Img RefColorBalance(const Img& In, int LR, int LG, int LB) {
  // All-zero levels return the picture untouched, without any per-pixel work.
  if (LR == 0 && LG == 0 && LB == 0) return In;
  return PerPixel(In, [&](const Px& P) {
    return Px{int(LevelAdjust(LR, P.R)), int(LevelAdjust(LG, P.G)), int(LevelAdjust(LB, P.B))};
  });
}

// Auto levels with percentiles 1 and 99 and extent 1; levels red, green, blue.
Img RefAutoLevels(const Img& In, const int Level[3]) {
  // Plane 0 is the channel mean; planes 1 to 3 are red, green and blue.
  int Low[4];
  double Factor[4];
  for (int Plane = 0; Plane < 4; ++Plane) {
    int Hist[256] = {};
    for (const Px& P : In.P)
      ++Hist[Plane == 0 ? (P.R + P.G + P.B) / 3 : Plane == 1 ? P.R : Plane == 2 ? P.G : P.B];
    auto Percentile = [&](double Percent) {
      double Sum = 0;
      int K = 0;
      for (;; ++K) {
        Sum += Hist[K];
        // The scan stops at the first value whose running share reaches the percentile, and never
        // goes past 254.
        if (Sum / static_cast<double>(In.P.size()) >= Percent / 100 || K == 254) return K;
      }
    };
    Low[Plane] = Percentile(1);
    const int B = Percentile(99) - Low[Plane];
    // The factor equals 255 / B; for a low of 3 and a high of 250, B = 247 and the factor is 255 /
    // 247.
    Factor[Plane] = B != 0 ? (B + Round(255 - B)) / double(B) : 1.0;
  }
  return PerPixel(In, [&](const Px& P) {
    const int V[3] = {P.R, P.G, P.B};
    int Out[3];
    for (int C = 0; C < 3; ++C) {
      // The level percent is applied to the factor of the mean plane and then averaged with the
      // channel's own factor.
      const double A = LevelAdjust(Level[C], Factor[0]);
      Out[C] =
          std::clamp(Round((A + Factor[C + 1]) / 2 * (V[C] - (Low[0] + Low[C + 1]) / 2.0)), 0, 255);
    }
    return Px{Out[0], Out[1], Out[2]};
  });
}

// One blend mode mixed into A at Strength.
int Mix(int A, int F, int Strength) {
  // Strength 256 gives F fully and 0 keeps A; 128 is an even mix, and the division truncates
  // toward zero.
  return A + (F - A) * Strength / 256;
}
int Overlay(int A, int B) {
  // Multiply below 128 and screen from 128 up; A = 100 with B = 200 gives 20000 >> 7 = 156.
  return A < 128 ? (A * B) >> 7 : 255 - (((255 - A) * (255 - B)) >> 7);
}

int Median(const Img& In, int Px::*Channel) {
  int Hist[256] = {};
  for (const Px& P : In.P) ++Hist[P.*Channel];
  int Min = 0;
  while (Hist[Min] == 0) ++Min;
  const int Half = static_cast<int>(In.P.size()) / 2;
  // With fewer than two pixels, half the count is 0 and the smallest value is returned.
  if (Half == 0) return Min;
  int Sum = 0;
  for (int K = Min;; ++K)
    if ((Sum += Hist[K]) >= Half) return K;
}

Img RefAutoColorCorrection(const Img& In, int Strength) {
  int C[3] = {Median(In, &Px::R), Median(In, &Px::G), Median(In, &Px::B)};
  // The complement modulo 255: a median of 100 gives 155, and both 0 and 255 give 255.
  for (int& V : C) V = 255 - V % 255;
  // Gray is the gap between the largest complement and 255, added to every channel so that the
  // largest reaches 255.
  const int Gray = 255 - std::max({C[0], C[1], C[2]});
  for (int& V : C) V = std::min(V + Gray, 255);
  return PerPixel(In, [&](const Px& P) {
    return Px{Mix(P.R, Overlay(P.R, C[0]), Strength), Mix(P.G, Overlay(P.G, C[1]), Strength),
              Mix(P.B, Overlay(P.B, C[2]), Strength)};
  });
}

// The picture blended with its own sepia copy toned at Level on every channel.
Img RefOwnSepia(const Img& In, int Level, bool Screen) {
  const Img Toned = RefSepia(In, Level, Level, Level);
  Img Out = In;
  for (size_t I = 0; I < In.P.size(); ++I) {
    auto F = [&](int A, int B) {
      // Screen when Screen is set, multiply otherwise, each normalised by >> 8.
      return Screen ? 255 - (((255 - A) * (255 - B)) >> 8) : (A * B) >> 8;
    };
    Out.P[I] = {F(In.P[I].R, Toned.P[I].R), F(In.P[I].G, Toned.P[I].G), F(In.P[I].B, Toned.P[I].B)};
  }
  return Out;
}

// The separable tent blur in single precision, the radius scaled to the
// picture (larger side / 640 * Radius): weights t - |i| for |i| <= n over
// their sum, with t = r + 1 and n = ceil(r); edges repeat the border pixels;
// the horizontal sums stay unrounded, the vertical ones round to even.
Img RefGaussianBlur(const Img& In, double Radius) {
  // On a 7 x 5 picture at radius 30 this is 7 / 640 * 30 = 0.33, giving t = 1.33 and n = 1, so the
  // weights are 0.33, 1.33 and 0.33 over their sum.
  double Scaled = std::max(In.W, In.H) / 640.0 * Radius;
  // A scaled radius of exactly 0 becomes 0.01; negative or NaN radii become 1 in the next steps,
  // and the radius is capped at 99.
  if (Scaled == 0) Scaled = 0.01;
  float R = static_cast<float>(Scaled);
  if (!(R > 0)) R = 1;
  if (R > 99) R = 99;
  const float T = R + 1;
  // When t is whole the outer weight t - n would be 0, so n is one less; for r = 1, t = 2 and n =
  // 1.
  const int N = static_cast<int>(T) - (T == std::trunc(T) ? 1 : 0);
  std::vector<float> W;
  float Sum = 0;
  for (int I = -N; I <= N; ++I) W.push_back(T - static_cast<float>(std::abs(I)));
  for (float V : W) Sum += V;
  for (float& V : W) V /= Sum;
  auto Index = [](int V, int Count) { return std::clamp(V, 0, Count - 1); };
  // The horizontal pass keeps float sums, so the vertical pass works on unrounded values and
  // rounds only once.
  std::vector<std::array<float, 3>> Buffer(In.P.size());
  for (int Y = 0; Y < In.H; ++Y)
    for (int X = 0; X < In.W; ++X) {
      std::array<float, 3> Acc{0, 0, 0};
      for (int I = -N; I <= N; ++I) {
        const Px& P = In.At(Index(X + I, In.W), Y);
        const float Wi = W[static_cast<size_t>(I + N)];
        Acc[0] += Wi * static_cast<float>(P.R);
        Acc[1] += Wi * static_cast<float>(P.G);
        Acc[2] += Wi * static_cast<float>(P.B);
      }
      Buffer[static_cast<size_t>(Y * In.W + X)] = Acc;
    }
  Img Out = In;
  for (int Y = 0; Y < In.H; ++Y)
    for (int X = 0; X < In.W; ++X) {
      std::array<float, 3> Acc{0, 0, 0};
      for (int I = -N; I <= N; ++I) {
        // Rows beyond the top or bottom are clamped to the edge rows, as columns are in the
        // horizontal pass.
        const std::array<float, 3>& B = Buffer[static_cast<size_t>(Index(Y + I, In.H) * In.W + X)];
        for (int C = 0; C < 3; ++C)
          Acc[static_cast<size_t>(C)] += W[static_cast<size_t>(I + N)] * B[static_cast<size_t>(C)];
      }
      Out.At(X, Y) = {std::clamp(Round(Acc[0]), 0, 255), std::clamp(Round(Acc[1]), 0, 255),
                      std::clamp(Round(Acc[2]), 0, 255)};
    }
  return Out;
}

// The picture overlaid at Amount percent with its copy blurred (radius
// Amount div 5), brightened by gamma 2 and softened by contrast
// -(Amount div 10). Amounts whose 256 * Amount / 100 is whole.
Img RefGlamour(const Img& In, int Amount) {
  // For Amount 50: blur radius 10, gamma 2, contrast -5; the integer divisions truncate, so 75
  // gives radius 15 and contrast -7.
  const Img Soft = RefContrast(RefGamma(RefGaussianBlur(In, Amount / 5), 2.0), -Amount / 10);
  // 50 gives 128 and 75 gives 192; for amounts where this is not whole the truncation would make
  // the reference differ.
  const int Strength = 256 * Amount / 100;
  Img Out = In;
  for (size_t I = 0; I < In.P.size(); ++I) {
    const Px& A = In.P[I];
    const Px& B = Soft.P[I];
    Out.P[I] = {Mix(A.R, Overlay(A.R, B.R), Strength), Mix(A.G, Overlay(A.G, B.G), Strength),
                Mix(A.B, Overlay(A.B, B.B), Strength)};
  }
  return Out;
}

TAutoLevelColorValues& Levels(TAutoLevelColorValues& L, int R, int G, int B) {
  // Adds one level for each of red, green and blue to L and returns the same list so it can be
  // passed inline.
  L.AddValue(alcRed, R);
  L.AddValue(alcGreen, G);
  L.AddValue(alcBlue, B);
  return L;
}

// The sharpen kernel sums to 4, matching its divisor; the blur kernel sums to 16.
const int kSharpen[3][3] = {{-1, -2, -1}, {-2, 16, -2}, {-1, -2, -1}};
const int kBlur[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};

struct ToneCase {
  std::string Name;
  std::function<void(TEffectProcessor&, TImageItem&)> Run;
  std::function<Img(const Img&)> Reference;
  // How many OnEffectApplied calls the operation must make.
  int Events;
  // Brightness and contrast keep an indexed picture's palette: each pixel
  // takes the entry nearest (least squared distance, first of equals) to
  // its new colour. The others give true colour.
  bool KeepsPalette = false;
};

Img NearestInPalette(const Img& In, const TLogPalette& Palette) {
  return PerPixel(In, [&](const Px& P) {
    // Starts with a distance above any real one (the largest is 3 * 255^2), so the first entry is
    // always taken.
    int Best = 0, BestDistance = 1 << 30;
    for (int I = 0; I < Palette.palNumEntries; ++I) {
      const TPaletteEntry& E = Palette.palPalEntry[I];
      const int D = (P.R - E.peRed) * (P.R - E.peRed) + (P.G - E.peGreen) * (P.G - E.peGreen) +
                    (P.B - E.peBlue) * (P.B - E.peBlue);
      // The strict < keeps the first of equal distances.
      if (D < BestDistance) BestDistance = D, Best = I;
    }
    const TPaletteEntry& E = Palette.palPalEntry[Best];
    return Px{E.peRed, E.peGreen, E.peBlue};
  });
}

std::vector<ToneCase> ToneCases() {
  // Every case is run on every format shape in the table below and again on an empty item.
  return {
      {"Brightness30", [](auto& P, auto& I) { P.Brightness(I, 30); },
       [](const Img& In) { return RefBrightness(In, 30); }, 1, true},
      {"BrightnessMinus45", [](auto& P, auto& I) { P.Brightness(I, -45); },
       [](const Img& In) { return RefBrightness(In, -45); }, 1, true},
      {"BrightnessZero", [](auto& P, auto& I) { P.Brightness(I, 0); },
       [](const Img& In) { return In; }, 0, true},
      {"Contrast40", [](auto& P, auto& I) { P.Contrast(I, 40); },
       [](const Img& In) { return RefContrast(In, 40); }, 1, true},
      {"ContrastMinus25", [](auto& P, auto& I) { P.Contrast(I, -25); },
       [](const Img& In) { return RefContrast(In, -25); }, 1, true},
      {"ContrastZero", [](auto& P, auto& I) { P.Contrast(I, 0); },
       [](const Img& In) { return RefContrast(In, 0); }, 1, true},
      {"Gamma", [](auto& P, auto& I) { P.Gamma(I, 2.2); },
       [](const Img& In) { return RefGamma(In, 2.2); }, 1},
      {"Lighten2", [](auto& P, auto& I) { P.Lighten(I, 2); },
       [](const Img& In) { return RefVarenne(RefAutoContrast(In), 5, 2); }, 1},
      {"LightenMinus3", [](auto& P, auto& I) { P.Lighten(I, -3); },
       [](const Img& In) { return RefVarenne(RefAutoContrast(In), 6, -3); }, 1},
      {"LightenZero", [](auto& P, auto& I) { P.Lighten(I, 0); }, [](const Img& In) { return In; },
       0},
      {"Saturate3", [](auto& P, auto& I) { P.Saturate(I, 3); },
       [](const Img& In) { return RefVarenne(In, 1, 3); }, 1},
      {"SaturateMinus9", [](auto& P, auto& I) { P.Saturate(I, -9); },
       [](const Img& In) { return RefVarenne(In, 2, 5); }, 1},
      {"SaturateZero", [](auto& P, auto& I) { P.Saturate(I, 0); }, [](const Img& In) { return In; },
       0},
      {"EnhContrast", [](auto& P, auto& I) { P.EnhContrast(I); },
       [](const Img& In) { return RefAutoContrast(In); }, 1},
      {"Sharpen", [](auto& P, auto& I) { P.Sharpen(I, 7); },
       [](const Img& In) { return RefConvolve3(In, kSharpen, 4, 7); }, 1},
      {"Smooth", [](auto& P, auto& I) { P.Smooth(I, -3); },
       [](const Img& In) { return RefConvolve3(In, kBlur, 16, -3); }, 1},
      {"Negative", [](auto& P, auto& I) { P.Negative(I); },
       [](const Img& In) { return PerComponent(In, [](int C) { return 255 - C; }); }, 1},
      {"Sephia",
       [](auto& P, auto& I) {
         TAutoLevelColorValues L(nullptr, "L");
         P.Sephia(I, Levels(L, 130, 95, 60));
       },
       [](const Img& In) { return RefSepia(In, 130, 95, 60); }, 1},
      {"ColorCorrection",
       [](auto& P, auto& I) {
         TAutoLevelColorValues L(nullptr, "L");
         P.ColorCorrection(I, Levels(L, 20, -30, 0));
       },
       [](const Img& In) { return RefColorBalance(In, 20, -30, 0); }, 1},
      {"AutoLevels",
       [](auto& P, auto& I) {
         TAutoLevelColorValues L(nullptr, "L");
         L.AddValue(alcGreen, 15);
         P.AutoLevels(I, -10, &L);
       },
       [](const Img& In) {
         const int Level[3] = {-10, 15, -10};
         return RefAutoLevels(In, Level);
       },
       1},
      {"AutoLevelsWithoutList", [](auto& P, auto& I) { P.AutoLevels(I, 5, nullptr); },
       [](const Img& In) {
         const int Level[3] = {5, 5, 5};
         return RefAutoLevels(In, Level);
       },
       1},
      {"AutoColorCorrection", [](auto& P, auto& I) { P.AutoColorCorrection(I, 150, 0); },
       [](const Img& In) { return RefAutoColorCorrection(In, 150); }, 1},
      {"EnrichShadow", [](auto& P, auto& I) { P.EnrichShadow(I, 100); },
       [](const Img& In) { return RefOwnSepia(In, 155, false); }, 1},
      {"HighKey", [](auto& P, auto& I) { P.HighKey(I, 80); },
       [](const Img& In) { return RefOwnSepia(In, 80, true); }, 1},
      {"GaussianBlur", [](auto& P, auto& I) { P.GaussianBlur(I, true, 30, true); },
       [](const Img& In) { return RefGaussianBlur(In, 30); }, 1},
      {"GaussianBlurWide", [](auto& P, auto& I) { P.GaussianBlur(I, true, 150, true); },
       [](const Img& In) { return RefGaussianBlur(In, 150); }, 1},
      {"Glamour50", [](auto& P, auto& I) { P.Glamour(I, 50); },
       [](const Img& In) { return RefGlamour(In, 50); }, 1},
      {"Glamour75", [](auto& P, auto& I) { P.Glamour(I, 75); },
       [](const Img& In) { return RefGlamour(In, 75); }, 1},
      {"GlamourZero", [](auto& P, auto& I) { P.Glamour(I, 0); }, [](const Img& In) { return In; },
       1},
      {"AutoFix", [](auto& P, auto& I) { P.AutoFix(I); },
       [](const Img& In) {
         const int Level[3] = {-10, -10, -10};
         // The reference chains auto contrast, lightening at strength 1, auto levels at -10 and
         // auto colour correction at 60, and the case expects four events.
         return RefAutoColorCorrection(RefAutoLevels(RefVarenne(RefAutoContrast(In), 5, 1), Level),
                                       60);
       },
       4},
  };
}

struct FormatCase {
  TImageFormat Format;
  // Odd sizes, including heights of 3, give rows whose length is no multiple of four and pictures
  // with only one interior row for the 3 x 3 kernels.
  int W, H;
};

class ToneOperation : public testing::TestWithParam<std::tuple<ToneCase, FormatCase>> {};

TEST_P(ToneOperation, GivesTheReferencePixelsAndItsEvents) {
  const auto& [Case, Shape] = GetParam();
  TImageItem Item;
  // The fixed seed gives every case the same content for a given format and size.
  Fill(Item, Shape.Format, Shape.W, Shape.H, 17);
  const Img In = Colours(*Item.Graphic());
  TEffectProcessor P;
  int Events = 0;
  P.OnEffectApplied = [&](TImageItem* Changed) {
    EXPECT_EQ(Changed, &Item);
    ++Events;
  };
  int LastPercent = -1;
  P.OnProgress = [&](TObject*, uint8_t Percent) {
    EXPECT_LE(Percent, 100);
    // Only the last report is kept, so the check below needs the final report to be 100.
    LastPercent = Percent;
  };
  Case.Run(P, Item);
  // Every format other than true colour counts as indexed.
  const bool Indexed = Shape.Format != ifTrueColor;
  // For cases that keep the palette, the reference colours are snapped to the palette the result
  // carries.
  if (Case.KeepsPalette && Indexed) {
    EXPECT_EQ(Item.Graphic()->ImageFormat(), Shape.Format);
    EXPECT_EQ(Colours(*Item.Graphic()),
              NearestInPalette(Case.Reference(In), Item.Graphic()->LogPalette()));
  } else {
    EXPECT_EQ(Colours(*Item.Graphic()), Case.Reference(In));
  }
  EXPECT_EQ(Events, Case.Events);
  // Operations that fire no event are not required to report progress.
  if (Case.Events > 0) {
    EXPECT_EQ(LastPercent, 100);
  }
}

std::string CaseName(const testing::TestParamInfo<ToneOperation::ParamType>& Info) {
  const auto& [Case, Shape] = Info.param;
  static const char* const kFormats[] = {"BlackWhite", "Gray16",   "Gray256",
                                         "Color16",    "Color256", "TrueColor"};
  // The name array is indexed by the format's numeric value.
  return Case.Name + "_" + kFormats[Shape.Format] + "_" + std::to_string(Shape.W) + "x" +
         std::to_string(Shape.H);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToneOperation,
    testing::Combine(testing::ValuesIn(ToneCases()),
                     testing::Values(FormatCase{ifTrueColor, 7, 5}, FormatCase{ifTrueColor, 13, 3},
                                     FormatCase{ifGray256, 11, 3}, FormatCase{ifBlackWhite, 11, 5},
                                     FormatCase{ifGray16, 7, 3}, FormatCase{ifColor16, 5, 7},
                                     FormatCase{ifColor256, 13, 5})),
    CaseName);

TEST(ToneOperations, AnEmptyLevelListTonesNothingAndTheDefaultsApplyPerChannel) {
  // Colour balance without levels leaves the picture as it is.
  TImageItem Item;
  Fill(Item, ifTrueColor, 5, 3, 3);
  const Img In = Colours(*Item.Graphic());
  TAutoLevelColorValues Empty(nullptr, "L");
  TEffectProcessor P;
  // An empty list gives all levels 0, which leaves the picture unchanged.
  P.ColorCorrection(Item, Empty);
  EXPECT_EQ(Colours(*Item.Graphic()), In);
  // Sepia with the defaults: a grey of 100 becomes (120, 100, 70).
  Item.Graphic()->NewImage(3, 1, ifTrueColor, nullptr, 0, 0);
  Item.Graphic()->FillWithColor(RgbValue(100, 100, 100));
  TAutoLevelColorValues Defaults(nullptr, "L");
  P.Sephia(Item, Levels(Defaults, 120, 100, 70));
  EXPECT_EQ(Item.Graphic()->GetPixel(2, 0), RgbValue(120, 100, 70));
}

TEST(ToneOperations, GlamourOverlaysItsSoftenedCopy) {
  // A uniform picture stays uniform through blur, gamma and contrast; the
  // overlay then mixes at 256 * Amount / 100.
  TImageItem Item;
  Item.Graphic()->NewImage(9, 7, ifTrueColor, nullptr, 0, 0);
  Item.Graphic()->FillWithColor(RgbValue(100, 100, 100));
  TImageItem Copy;
  // The copy goes through gamma 2 and contrast -5 (Glamour at 50 uses -(50 div 10)); the blur is
  // skipped because it leaves a uniform picture unchanged.
  Copy.Graphic()->Assign(Item.Graphic());
  TEffectProcessor P;
  P.Gamma(Copy, 2.0);
  P.Contrast(Copy, -5);
  // Keeps the blue channel of the softened grey as the overlay's second input.
  const int B = static_cast<int>(Copy.Graphic()->GetPixel(4, 3) & 255);
  P.Glamour(Item, 50);
  // 50 percent is a mix strength of 128 in the overlay.
  EXPECT_EQ(Item.Graphic()->GetPixel(4, 3) & 255, Mix(100, Overlay(100, B), 128));
}

}  // namespace

TEST(ToneOperations, AnItemWithoutPixelsStaysWithoutPixels) {
  // An item with no pixels must come through every case without an exception and still be empty
  // afterwards.
  for (const ToneCase& Case : ToneCases()) {
    TImageItem Item;
    TEffectProcessor P;
    try {
      // Exceptions are caught so that one failing case does not stop the others from being
      // checked.
      Case.Run(P, Item);
    } catch (const std::exception& E) {
      ADD_FAILURE() << Case.Name << ": " << E.what();
    }
    EXPECT_TRUE(Item.Graphic()->IsEmpty()) << Case.Name;
  }
}
