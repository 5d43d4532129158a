/*
 * Tone and colour transforms on 24-bit blue-green-red rows. Most edit the rows of a TTrueColorWork
 * in place and call Commit last, or they work on a true-colour copy that they then Assign back.
 * Per-pixel changes are usually precomputed as one 256-byte table per channel and applied with
 * MapChannels. The blur runs horizontal float sums row by row into a ring buffer, then vertical
 * sums in bands of rows. WeightedRows sums the taps in a fixed order, so every byte is
 * reproducible. Progress is reported through BeginProgress, StepProgress and EndProgress.
 */
#include "raster/ToneTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "raster/DibGraphic.h"
#include "raster/Histogram.h"
#include "raster/ParallelRows.h"
#include "raster/ZazuvazaError.h"

namespace vev {

// --- Levels ---

const TColorLevel* TColorLevels::FindColor(TAutoLevelColor Color) const {
  // Linear scan; Add can create repeated colours, and only the first one is ever found.
  for (const TColorLevel& Item : FItems)
    if (Item.Color == Color) return &Item;
  return nullptr;
}

// Only the first item of Color is changed; any later duplicates keep their old levels.
void TColorLevels::SetLevel(TAutoLevelColor Color, int32_t Level) {
  for (TColorLevel& Item : FItems)
    if (Item.Color == Color) {
      Item.Level = Level;
      return;
    }
  FItems.push_back({Color, Level});
}

int32_t TColorLevels::LevelOf(TAutoLevelColor Color, int32_t Default) const {
  const TColorLevel* Item = FindColor(Color);
  return Item ? Item->Level : Default;
}

// Both branches equal X * (1 + L / 100). Examples: L = 20, X = 200 gives 240; L = -50, X = 200
// gives 100; L = 50, X = 200 gives 300, which is clamped to 255.
double LevelAdjust(int32_t L, double X) {
  double V = X;
  if (L > 0)
    V = X + X / 100 * L;
  else if (L < 0)
    V = X - X / 100 * -static_cast<double>(L);
  return V < 0 ? 0 : V > 255 ? 255 : V;
}

namespace {

// Round to nearest, ties to even, of 0 <= V < 2^23 without a library call.
inline float RoundSmall(float V) {
  // From 2^23 up, floats are spaced 1 apart, so the addition drops the fraction under the default
  // round-to-nearest mode: 2.5 becomes 8388610 and then 2; 3.5 becomes 8388612 and then 4.
  constexpr float kShift = 8388608.0f;
  return (V + kShift) - kShift;
}

inline uint8_t RoundToByte(float V) {
  V = V >= 0 ? V : 0;  // not a number gives 0 too
  // After both clamps, RoundSmall only sees 0 .. 255, well inside its range.
  V = V < 255 ? V : 255;
  return static_cast<uint8_t>(static_cast<int32_t>(RoundSmall(V)));
}

// For each of Rows output rows b: Out[b * Stride + j] = the sum over the taps
// i, in order from the first, of W[i] * In[b * Taps + i][j]. Each value is
// summed on its own (eight at a time in a vector, the rest one by one), so
// the vector width does not change a bit of the result. The rows of one
// column block are done together: their inputs overlap and stay in the cache.
__attribute__((target_clones("avx2", "default"))) void WeightedRows(const float* const* In,
                                                                    const float* W, int Taps,
                                                                    int Rows, float* Out,
                                                                    size_t Stride, size_t Len) {
  // Eight floats per vector, 32 bytes.
  typedef float TVec __attribute__((vector_size(32)));
  constexpr size_t kGroup = 8;  // vectors whose sums stay in registers
  const size_t Vectors = Len / 8;
  // Columns go in blocks of up to 8 vectors (64 floats). For Len = 150 there are 18 vectors, so
  // the blocks hold 8, 8 and 2 vectors, and floats 144 .. 149 are left for the scalar loop below.
  for (size_t V0 = 0; V0 < Vectors; V0 += kGroup) {
    const size_t Count = Vectors - V0 < kGroup ? Vectors - V0 : kGroup;
    for (int B = 0; B < Rows; ++B) {
      const float* const* RowIn = In + static_cast<size_t>(B) * static_cast<size_t>(Taps);
      TVec Acc[kGroup] = {};
      // The full block has a fixed trip count, so all eight accumulators can stay in registers;
      // only the last block takes the partial path.
      if (Count == kGroup) {
        for (int I = 0; I < Taps; ++I) {
          const float* Src = RowIn[I] + V0 * 8;
          const float Wi = W[I];
          const TVec Wv = {Wi, Wi, Wi, Wi, Wi, Wi, Wi, Wi};
          for (size_t K = 0; K < kGroup; ++K) {
            TVec S;
            // memcpy loads need no 32-byte alignment, which the row pointers do not guarantee.
            std::memcpy(&S, Src + K * 8, sizeof S);
            Acc[K] += Wv * S;
          }
        }
      } else {
        for (int I = 0; I < Taps; ++I) {
          const float* Src = RowIn[I] + V0 * 8;
          const float Wi = W[I];
          const TVec Wv = {Wi, Wi, Wi, Wi, Wi, Wi, Wi, Wi};
          for (size_t K = 0; K < Count; ++K) {
            TVec S;
            std::memcpy(&S, Src + K * 8, sizeof S);
            Acc[K] += Wv * S;
          }
        }
      }
      // Only the Count vectors that were summed are stored; the rest of Acc is never written out.
      std::memcpy(Out + static_cast<size_t>(B) * Stride + V0 * 8, Acc, Count * sizeof(TVec));
    }
  }
  // The leftover columns, summed over the taps in the same order as the vector lanes.
  for (int B = 0; B < Rows; ++B) {
    const float* const* RowIn = In + static_cast<size_t>(B) * static_cast<size_t>(Taps);
    for (size_t J = Vectors * 8; J < Len; ++J) {
      float Sum = 0;
      for (int I = 0; I < Taps; ++I) Sum += W[I] * RowIn[I][J];
      Out[static_cast<size_t>(B) * Stride + J] = Sum;
    }
  }
}

__attribute__((target_clones("avx2", "default"))) void RoundRow(const float* __restrict In,
                                                                uint8_t* __restrict Out,
                                                                size_t Len) {
  for (size_t J = 0; J < Len; ++J) Out[J] = RoundToByte(In[J]);
}

// Maps every byte of the pixel rows through the table of its channel.
void MapChannels(const TRows24& Rows, const uint8_t Tables[3][256]) {
  // Three bytes per pixel; table 0 serves byte 0 (blue), table 2 byte 2 (red).
  for (int Y = 0; Y < Rows.Height; ++Y) {
    uint8_t* P = Rows[Y];
    for (int X = 0; X < Rows.Width; ++X, P += 3) {
      P[0] = Tables[0][P[0]];
      P[1] = Tables[1][P[1]];
      P[2] = Tables[2][P[2]];
    }
  }
}

}  // namespace

// --- Mask ---

void TMaskTransform::Apply(TDibGraphic& Graphic) {
  // The cast selects the TGraphic overload; without it this call would recurse into itself.
  Apply(static_cast<TGraphic&>(Graphic));
}

void TMaskTransform::Apply(TGraphic& Graphic) {
  if (Graphic.Empty()) return;
  TTrueColorWork Work(Graphic, "Masking only works for 24-bit bitmaps");
  const int W = Work.Width(), H = Work.Height();
  const uint8_t T = FThreshold;
  FLastPercent = 0;  // no report of 0 % before the first row
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* P = Work.Rows()[Y];
    for (int X = 0; X < W; ++X, P += 3)
      if (P[2] > T) P[0] = P[1] = P[2] = 255;
    StepProgress(Y, H);
  }
  EndProgress();
  Work.Commit();
}

// --- Separable blur ---

std::vector<float> TGaussianBlurTransform::Weights(double Radius) {
  // N ends up as ceil(R), the largest integer below T = R + 1. For R = 2: T = 3 and N = 2, giving
  // weights 1, 2, 3, 2, 1 over 9. For R = 1.5: N = 2, giving 0.5, 1.5, 2.5, 1.5, 0.5 over 6.5.
  float R = static_cast<float>(Radius);
  if (!(R > 0)) R = 1;  // also not a number
  // The cap bounds the kernel at 199 taps.
  if (R > 99) R = 99;
  const float T = R + 1;
  int N = static_cast<int>(T);
  // The decrement keeps the outermost weight, T - N, above zero.
  if (static_cast<float>(N) == T) --N;
  std::vector<float> W(static_cast<size_t>(2 * N + 1));
  float Sum = 0;
  for (int I = -N; I <= N; ++I) {
    W[static_cast<size_t>(I + N)] = T - static_cast<float>(I < 0 ? -I : I);
    Sum += W[static_cast<size_t>(I + N)];
  }
  for (float& V : W) V /= Sum;
  return W;
}

void TGaussianBlurTransform::Apply(TDibGraphic& Graphic) {
  Apply(static_cast<TGraphic&>(Graphic));
}

void TGaussianBlurTransform::Apply(TGraphic& Graphic) {
  if (Graphic.Empty()) return;
  TTrueColorWork Work(Graphic, "GBlur only works for 24-bit bitmaps");
  BlurRows(Work.Rows(), 3);
  Work.Commit();
}

void TGaussianBlurTransform::ApplyToPlane(TDibGraphic& Plane) {
  if (Plane.IsEmpty()) return;
  if (Plane.ImageFormat() != ifGray256)
    throw EZazuvazaError("The plane blur needs a 256 shades of gray image");
  TRows24 Rows;
  Rows.Width = Plane.Width();
  Rows.Height = Plane.Height();
  // The plane's own scanlines serve as rows of one byte per pixel, so the blur writes straight
  // into the plane.
  for (int Y = 0; Y < Rows.Height; ++Y) Rows.Rows.push_back(Plane.ScanLine(Y));
  BlurRows(Rows, 1);
}

TSeparableBlurRows::TSeparableBlurRows(double Radius, bool HorizontalPass, int Width,
                                       int PixelBytes)
    : FWeights(TGaussianBlurTransform::Weights(Radius)),
      FHorizontalPass(HorizontalPass),
      FWidth(Width),
      FPixelBytes(static_cast<size_t>(PixelBytes)),
      FRowLen(static_cast<size_t>(Width) * static_cast<size_t>(PixelBytes)) {
  const size_t N = static_cast<size_t>(Extent());
  // FPadded holds a row widened by n pixels on each side. FAcc holds the vertical sums of one
  // band. FInputs holds one pointer per tap.
  FPadded.resize((static_cast<size_t>(Width) + 2 * N) * FPixelBytes);
  FAcc.resize(static_cast<size_t>(kBand) * FRowLen);
  FInputs.resize(static_cast<size_t>(Taps()));
}

void TSeparableBlurRows::Horizontal(const uint8_t* P, float* Out) {
  if (!FHorizontalPass) {
    // The row is copied as floats, so the vertical pass sees the same input type either way.
    for (size_t J = 0; J < FRowLen; ++J) Out[J] = P[J];
    return;
  }
  // The row with its edge pixels repeated n times on each side.
  const int N = Extent(), W = FWidth;
  const size_t Px = FPixelBytes;
  float* Pad = FPadded.data();
  for (int X = -N; X < W + N; ++X) {
    const uint8_t* S = P + static_cast<size_t>(ClampInt(X, 0, W - 1)) * Px;
    float* D = Pad + static_cast<size_t>(X + N) * Px;
    for (size_t C = 0; C < Px; ++C) D[C] = S[C];
  }
  for (int I = 0; I < Taps(); ++I)
    FInputs[static_cast<size_t>(I)] = Pad + static_cast<size_t>(I) * Px;
  WeightedRows(FInputs.data(), FWeights.data(), Taps(), 1, Out, FRowLen, FRowLen);
}

void TSeparableBlurRows::Vertical(const float* const* Inputs, int Count, uint8_t* const* Out) {
  // All Count rows are summed before any is rounded into Out.
  WeightedRows(Inputs, FWeights.data(), Taps(), Count, FAcc.data(), FRowLen, FRowLen);
  for (int B = 0; B < Count; ++B)
    RoundRow(FAcc.data() + static_cast<size_t>(B) * FRowLen, Out[B], FRowLen);
}

void TSeparableBlurRows::Round(const float* Sums, uint8_t* Out) const {
  RoundRow(Sums, Out, FRowLen);
}

void TGaussianBlurTransform::BlurRows(const TRows24& Rows, int PixelBytes) {
  if (!FHorizontalPass && !FVerticalPass) return;
  const int W = Rows.Width, H = Rows.Height;
  TSeparableBlurRows Blur(FRadius, FHorizontalPass, W, PixelBytes);
  const int N = Blur.Extent(), Taps = Blur.Taps();
  const size_t RowLen = Blur.RowLength();
  // Output rows are made in bands; the ring holds the horizontal sums of the
  // 2n + kBand rows a band reads.
  constexpr int kBand = TSeparableBlurRows::kBand;
  // A band reads rows Y0 - n .. Y0 + Count - 1 + n, at most 2n + kBand distinct rows. So no two
  // rows needed at once share a slot Row % Ring. With n = 2 the ring has 20 slots.
  const int Ring = FVerticalPass ? 2 * N + kBand : 1;
  std::vector<float> Sums(static_cast<size_t>(Ring) * RowLen);
  std::vector<const float*> Inputs(static_cast<size_t>(kBand) * static_cast<size_t>(Taps));
  auto SumsOf = [&](int Row) { return Sums.data() + static_cast<size_t>(Row % Ring) * RowLen; };

  BeginProgress();
  if (!FVerticalPass) {
    for (int Y = 0; Y < H; ++Y) {
      Blur.Horizontal(Rows[Y], SumsOf(Y));
      // The sums are in floats, so writing the rounded bytes back over the same row loses nothing.
      Blur.Round(SumsOf(Y), Rows[Y]);
      StepProgress(Y, H);
    }
  } else {
    int Next = 0;  // next row whose horizontal sums are due
    uint8_t* Out[kBand];
    for (int Y0 = 0; Y0 < H; Y0 += kBand) {
      const int Count = IntMin(kBand, H - Y0);
      // Every row the band reads, before any row of the band is overwritten.
      const int Need = IntMin(H - 1, Y0 + Count - 1 + N);
      for (; Next <= Need; ++Next) Blur.Horizontal(Rows[Next], SumsOf(Next));
      for (int B = 0; B < Count; ++B) {
        for (int I = -N; I <= N; ++I)
          Inputs[static_cast<size_t>(B * Taps + I + N)] = SumsOf(ClampInt(Y0 + B + I, 0, H - 1));
        Out[B] = Rows[Y0 + B];
      }
      Blur.Vertical(Inputs.data(), Count, Out);
      for (int B = 0; B < Count; ++B) StepProgress(Y0 + B, H);
    }
  }
  EndProgress();
}

// --- Auto contrast ---

void TAutoContrastTransform::Apply(TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) return;
  BeginProgress();
  TTrueColorWork Work(Graphic, "");
  const TRows24& Rows = Work.Rows();
  const int W = Work.Width(), H = Work.Height();
  int Min[3] = {255, 255, 255}, Max[3] = {0, 0, 0};
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* P = Rows[Y];
    for (int X = 0; X < W; ++X, P += 3)
      for (int C = 0; C < 3; ++C) {
        Min[C] = IntMin(Min[C], P[C]);
        Max[C] = IntMax(Max[C], P[C]);
      }
    // Scanning reports only the first half of the progress range; the mapping reports none, and
    // EndProgress closes it.
    StepProgress(Y, 2 * H);
  }
  uint8_t Tables[3][256];
  for (int C = 0; C < 3; ++C)
    for (int V = 0; V < 256; ++V) {
      int Out;
      // 0 stays 0, and a flat channel maps every other value to 255. Otherwise the stretch is
      // linear with integer division: for min 50 and max 200, V = 125 gives 75 * 255 / 150 = 127.
      if (V == 0)
        Out = 0;
      else if (Min[C] == Max[C])
        Out = 255;
      else
        Out = ClampInt((V - Min[C]) * 255 / (Max[C] - Min[C]), 0,
                       255);  // only values in min .. max occur
      Tables[C][V] = static_cast<uint8_t>(Out);
    }
  MapChannels(Rows, Tables);
  EndProgress();
  Work.Commit();
}

// --- Auto levels ---

namespace {

// Returns the first bucket where the cumulative share reaches Percent, or 254 at the latest, so a
// high point never reaches 255.
int Percentile(const THistogram& Histogram, double Percent) {
  const double Total = static_cast<double>(Histogram.Total());
  int64_t Running = 0;
  for (int K = 0;; ++K) {
    Running += Histogram[K];
    if (static_cast<double>(Running) / Total >= Percent / 100 || K == 254) return K;
  }
}

}  // namespace

void TAutoLevelTransform::Apply(TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) return;
  BeginProgress();
  TTrueColorWork Work(Graphic, "");
  THistogram Histogram;
  for (int P = 0; P < 4; ++P) {
    Histogram.CountRows(Work.Rows(), static_cast<uint8_t>(P));
    FLow[P] = Percentile(Histogram, FLowPercent);
    const int High = Percentile(Histogram, FHighPercent);
    const int B = High - FLow[P];
    // B is the spread between the two percentiles. Extent 1 gives 255 / B, and Extent 0 gives 1.
    // For low 10 and high 210 (B = 200) with Extent 0.5: (200 + 28) / 200 = 1.14.
    FFactor[P] = B != 0 ? (B + std::nearbyint((255 - B) * FExtent)) / B : 1.0;
  }
  // Channel c (0 blue, 1 green, 2 red in the rows) goes with plane 3 - c.
  uint8_t Tables[3][256];
  const TAutoLevelColor Colors[3] = {alcBlue, alcGreen, alcRed};
  for (int C = 0; C < 3; ++C) {
    const int Plane = 3 - C;
    // The intensity factor, changed by the channel's level, is averaged with the channel's own
    // factor, and the two low points are averaged too. Factors 1.275 and 1.5 with lows 10 and 20
    // map V = 100 to round(1.3875 * 85) = 118.
    const double A = LevelAdjust(FLevels.LevelOf(Colors[C], FDefaultLevel), FFactor[0]);
    const double Scale = (A + FFactor[Plane]) / 2;
    const double Offset = (FLow[0] + FLow[Plane]) / 2.0;
    for (int V = 0; V < 256; ++V) {
      const double Out = std::nearbyint(Scale * (V - Offset));
      Tables[C][V] = static_cast<uint8_t>(Out < 0 ? 0 : Out > 255 ? 255 : Out);
    }
  }
  MapChannels(Work.Rows(), Tables);
  EndProgress();
  Work.Commit();
}

// --- Sepia and colour balance ---

void TSephiaTransform::Apply(TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) return;
  // A colour without a level keeps the grey unchanged, with a factor of 1.
  auto Factor = [this](TAutoLevelColor C) {
    const TColorLevel* L = FLevels.FindColor(C);
    return L ? L->Level / 100.0 : 1.0;
  };
  const double F[3] = {Factor(alcBlue), Factor(alcGreen), Factor(alcRed)};
  // The weights become integer thousandths. The defaults 299, 587 and 114 add up to 1000, so white
  // stays 255.
  const int64_t Wr = SafeTrunc(std::nearbyint(FRedWeight * 1000));
  const int64_t Wg = SafeTrunc(std::nearbyint(FGreenWeight * 1000));
  const int64_t Wb = SafeTrunc(std::nearbyint(FBlueWeight * 1000));
  // Toned bytes of each grey, per channel.
  uint8_t Tone[256][3];
  for (int G = 0; G < 256; ++G)
    for (int C = 0; C < 3; ++C) {
      const double V = std::nearbyint(G * F[C]);
      Tone[G][C] = static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
    }
  TDibGraphic Temporary;
  ExpandToTrueColor(Graphic, Temporary);
  const int W = Temporary.Width(), H = Temporary.Height();
  BeginProgress();
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* P = Temporary.ScanLine(Y);
    for (int X = 0; X < W; ++X, P += 3) {
      // Integer grey, truncated. For red 200, green 100, blue 50: (59800 + 58700 + 5700) / 1000 =
      // 124, which the default levels tone to 149 red, 124 green and 87 blue.
      const int64_t G = (Wr * P[2] + Wg * P[1] + Wb * P[0]) / 1000;
      const int Grey = G < 0 ? 0 : G > 255 ? 255 : static_cast<int>(G);
      // Tone rows follow the pixel byte order of blue, green, red.
      std::memcpy(P, Tone[Grey], 3);
    }
    StepProgress(Y, H);
  }
  EndProgress();
  Graphic.Assign(&Temporary);
}

void TColorBalanceTransform::Apply(TDibGraphic& Graphic) {
  const int32_t L[3] = {FLevels.LevelOf(alcBlue, 0), FLevels.LevelOf(alcGreen, 0),
                        FLevels.LevelOf(alcRed, 0)};
  // A colour without a level counts as 0. When all three are 0 it returns before making the
  // true-colour copy, so an indexed image stays indexed.
  if (Graphic.IsEmpty() || (L[0] == 0 && L[1] == 0 && L[2] == 0)) return;
  uint8_t Tables[3][256];
  for (int C = 0; C < 3; ++C)
    for (int V = 0; V < 256; ++V)
      Tables[C][V] = static_cast<uint8_t>(std::trunc(LevelAdjust(L[C], V)));
  TDibGraphic Temporary;
  ExpandToTrueColor(Graphic, Temporary);
  BeginProgress();
  MapChannels(RowsOf(Temporary), Tables);
  EndProgress();
  Graphic.Assign(&Temporary);
}

namespace {

TColourProfile ProfileNamed(const std::string& FileName) {
  return FileName.empty() ? TColourProfile::SRGB() : TColourProfile::FromFile(FileName);
}

}  // namespace

TColourTransformOptions TICSTransform::Options() const {
  static constexpr TColourIntent kIntents[] = {TColourIntent::Perceptual,
                                               TColourIntent::RelativeColorimetric,
                                               TColourIntent::Saturation, TColourIntent::Absolute};
  static constexpr TColourPrecalculation kPrecalculations[] = {
      TColourPrecalculation::None, TColourPrecalculation::Normal,
      TColourPrecalculation::HighResolution, TColourPrecalculation::LowResolution};
  TColourTransformOptions O;
  // The enums map by position; values beyond the last one fall back to Perceptual and Normal.
  O.Intent = FIntent <= iiAbsolute ? kIntents[FIntent] : TColourIntent::Perceptual;
  O.BlackPointCompensation = FWBCompensation;
  O.Precalculation = FPrecalculation <= pcLowRes ? kPrecalculations[FPrecalculation]
                                                 : TColourPrecalculation::Normal;
  return O;
}

void TICSTransform::Apply(TDibGraphic& Graphic) {
  if (FNoTransForm || Graphic.IsEmpty()) return;
  // With no profile objects set, equal names mean identical profiles, so it returns before any
  // profile file is read.
  if (!FSourceProfile && !FTargetProfile && FSourceICSFile == FTargetICSFile) return;
  const TColourProfile Source = FSourceProfile ? *FSourceProfile : ProfileNamed(FSourceICSFile);
  const TColourProfile Target = FTargetProfile ? *FTargetProfile : ProfileNamed(FTargetICSFile);
  // Returns before the image is converted to 24 bits, so an unchanged image also keeps its format.
  if (Source.SameAs(Target)) return;
  const TColourTransform Transform(Source, Target, Options());
  TTrueColorWork Work(Graphic, "Colour profiles convert 24-bit pixels only");
  const TRows24& Rows = Work.Rows();
  const size_t Width = static_cast<size_t>(Rows.Width);
  BeginProgress();
  // Each row is converted in place, with the same buffer as input and output. Progress passes Done
  // - 1 so that Done finished rows are reported as the index of the last of them.
  ParallelRows(
      Rows.Height, [&](int Y) { Transform.Convert(Rows[Y], Rows[Y], Width); },
      [&](int Done) { StepProgress(Done - 1, Rows.Height); });
  EndProgress();
  Work.Commit();
}

}  // namespace vev
