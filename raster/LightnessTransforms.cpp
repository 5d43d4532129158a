/*
 * Converts each pixel to hue, saturation and lightness, replaces the lightness through a
 * subclass's NewLightness, and converts back. Apply first builds a 511-entry table of new
 * lightnesses, because lightness depends only on max plus min. It then either rewrites true-colour
 * rows in parallel or remaps the indices of an indexed image to the nearest palette colour of each
 * adjusted entry. Contrast pulls lightness toward or away from a sine curve around 0.5, and
 * brightness shifts it by a fixed amount.
 */
#include "raster/LightnessTransforms.h"

#include <cmath>
#include <numbers>

#include "raster/DibGraphic.h"
#include "raster/ParallelRows.h"

namespace vev {

THsl RgbToHsl(uint8_t R, uint8_t G, uint8_t B) {
  const int Max = IntMax(R, IntMax(G, B)), Min = IntMin(R, IntMin(G, B));
  THsl Out;
  Out.L = static_cast<float>(Max + Min) / 510.0f;
  if (Max == Min) return Out;  // hue undefined, saturation 0
  const float V = static_cast<float>(Max) / 255.0f, M = static_cast<float>(Min) / 255.0f;
  const float D = V - M;
  Out.S = Out.L > 0.5f ? D / (2.0f - V - M) : D / (V + M);
  const float Rd = (V - static_cast<float>(R) / 255.0f) / D;
  const float Gd = (V - static_cast<float>(G) / 255.0f) / D;
  const float Bd = (V - static_cast<float>(B) / 255.0f) / D;
  float H;
  // For (255, 128, 0): red is the maximum and blue the minimum, so H = 1 - Gd = 1 - 0.498 = 0.502,
  // and dividing by 6 gives 0.0837, about 30 degrees.
  if (R == Max)
    H = G == Min ? 5.0f + Bd : 1.0f - Gd;
  else if (G == Max)
    H = B == Min ? 1.0f + Rd : 3.0f - Bd;
  else
    H = R == Min ? 3.0f + Gd : 5.0f - Rd;
  Out.H = H / 6.0f;
  return Out;
}

namespace {

uint8_t ToByte(float Value) {
  const float V = std::nearbyint(Value * 255.0f);
  return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
}

}  // namespace

void HslToRgb(const THsl& Hsl, uint8_t Out[3]) {
  const float L = Hsl.L, S = Hsl.S;
  // Greys keep no hue and become equal bytes from the rounded lightness; L 0.5 gives 128.
  if (S == 0 || Hsl.H == -1) {
    const int64_t V = SafeTrunc(L * 255.0f + 0.5f);
    Out[0] = Out[1] = Out[2] = static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
    return;
  }
  // V is the largest component and M the smallest. Sextant is the whole part of H * 6, and F
  // spreads the fractional part across V - M.
  const float V = L > 0.5f ? L + S - L * S : L * (S + 1.0f);
  const float M = 2.0f * L - V;
  const float H6 = Hsl.H * 6.0f;
  const int64_t Sextant = SafeTrunc(H6);
  const float F = (V - M) * (H6 - static_cast<float>(Sextant));
  const float Mid1 = M + F, Mid2 = V - F;
  float R, G, B;
  // Tracing the example: L 0.5 and S 1 give V 1 and M 0; H6 0.502 gives Sextant 0, so the default
  // case yields (255, 128, 0) again. H exactly 1 gives Sextant 6, which also falls to the default.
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
    default:
      R = V, G = Mid1, B = M;
      break;
  }
  Out[0] = ToByte(R);
  Out[1] = ToByte(G);
  Out[2] = ToByte(B);
}

void TLightnessTransform::Apply(TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) return;
  // The lightness of a pixel is (max + min) / 510: one new lightness per sum.
  float NewL[511];
  for (int Sum = 0; Sum <= 510; ++Sum) {
    const double L = NewLightness(static_cast<float>(Sum) / 510.0f);
    NewL[Sum] = L > 1 ? 1.0f : (L >= 0 ? static_cast<float>(L) : 0.0f);  // not a number gives 0 too
  }
  auto Adjust = [&NewL](uint8_t R, uint8_t G, uint8_t B, uint8_t Rgb[3]) {
    THsl Hsl = RgbToHsl(R, G, B);
    // Max plus min equals 510 * L, so this is the table entry for the pixel's own lightness.
    Hsl.L = NewL[IntMax(R, IntMax(G, B)) + IntMin(R, IntMin(G, B))];
    HslToRgb(Hsl, Rgb);
  };
  const int W = Graphic.Width(), H = Graphic.Height();
  BeginProgress();
  if (Graphic.ImageFormat() == ifTrueColor) {
    ParallelRows(
        H,
        [&](int Y) {
          uint8_t* P = Graphic.ScanLine(Y);
          for (int X = 0; X < W; ++X, P += 3) {
            uint8_t Rgb[3];
            Adjust(P[2], P[1], P[0], Rgb);
            // Adjust returns red first, while rows store blue first, so the bytes are swapped
            // back.
            P[0] = Rgb[2];
            P[1] = Rgb[1];
            P[2] = Rgb[0];
          }
        },
        [&](int Done) { StepProgress(Done - 1, H); });
  } else {
    // The new colour of each palette entry, stored as its nearest entry.
    const TLogPalette& P = Graphic.LogPalette();
    int NewIndex[256] = {};
    for (int I = 0; I < P.palNumEntries; ++I) {
      uint8_t Rgb[3];
      Adjust(P.palPalEntry[I].peRed, P.palPalEntry[I].peGreen, P.palPalEntry[I].peBlue, Rgb);
      // NearestIndex picks an existing entry and the palette itself is not changed, so the new
      // colour may only be approximated.
      NewIndex[I] = Graphic.NearestIndex(RgbValue(Rgb[0], Rgb[1], Rgb[2]));
    }
    for (int Y = 0; Y < H; ++Y) {
      for (int X = 0; X < W; ++X)
        Graphic.SetPixelIndex(X, Y, NewIndex[Graphic.GetPixelIndex(X, Y)]);
      StepProgress(Y, H);
    }
  }
  EndProgress();
  NotifyChanged(Graphic);
}

double TContrastTransform::NewLightness(float L) const {
  double S = FAmount / 5.0;
  if (!FAddContrast) S = -S;
  // S = Amount / 5, so the default 5 gives 1. The curve (sin((L - 0.5)π) + 1) / 2 passes through
  // 0, 0.5 and 1. L 0.25 gives a curve value of 0.146 and a new L of 0.25 - 0.104 * 0.5 = 0.198. A
  // negative S pushes the other way, and large amounts overshoot into Apply's clamp.
  return L + ((std::sin((L - 0.5) * std::numbers::pi) + 1) * 0.5 - L) * S * 0.5;
}

void TBrightnessTransform::SetBrightnessPercent(double Value) {
  FBrightnessPercent = static_cast<double>(ClampFloat(Value, -100.0L, 100.0L));
}

double TBrightnessTransform::NewLightness(float L) const {
  // The default 5 percent turns L 0.5 into 0.55; results beyond 0 .. 1 are clamped by Apply.
  return L + FBrightnessPercent / 100;
}

}  // namespace vev
