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
  for (const TColorLevel& Item : FItems)
    if (Item.Color == Color) return &Item;
  return nullptr;
}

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
  constexpr float kShift = 8388608.0f;
  return (V + kShift) - kShift;
}

inline uint8_t RoundToByte(float V) {
  V = V >= 0 ? V : 0;  // not a number gives 0 too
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
  typedef float TVec __attribute__((vector_size(32)));
  constexpr size_t kGroup = 8;  // vectors whose sums stay in registers
  const size_t Vectors = Len / 8;
  for (size_t V0 = 0; V0 < Vectors; V0 += kGroup) {
    const size_t Count = Vectors - V0 < kGroup ? Vectors - V0 : kGroup;
    for (int B = 0; B < Rows; ++B) {
      const float* const* RowIn = In + static_cast<size_t>(B) * static_cast<size_t>(Taps);
      TVec Acc[kGroup] = {};
      if (Count == kGroup) {
        for (int I = 0; I < Taps; ++I) {
          const float* Src = RowIn[I] + V0 * 8;
          const float Wi = W[I];
          const TVec Wv = {Wi, Wi, Wi, Wi, Wi, Wi, Wi, Wi};
          for (size_t K = 0; K < kGroup; ++K) {
            TVec S;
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
      std::memcpy(Out + static_cast<size_t>(B) * Stride + V0 * 8, Acc, Count * sizeof(TVec));
    }
  }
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
  float R = static_cast<float>(Radius);
  if (!(R > 0)) R = 1;  // also not a number
  if (R > 99) R = 99;
  const float T = R + 1;
  int N = static_cast<int>(T);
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
  for (int Y = 0; Y < Rows.Height; ++Y) Rows.Rows.push_back(Plane.ScanLine(Y));
  BlurRows(Rows, 1);
}

namespace {

// One band of rows Y0 .. Y1 - 1 of the blur, overwritten in place by one
// thread. The horizontal sums of a row are kept for the 2n + 1 rows the
// vertical sum of the current row needs (a ring of rows): each is computed
// from the original pixels before that row is overwritten, and every value is
// summed in the order -n .. n, so the bytes are those of a full-image buffer.
// The rows of the neighbouring bands that the band reads (n above, n below)
// are copied before any band starts, since their own threads overwrite them.
// A pass that is switched off passes its input through: without the
// horizontal pass the sums are the pixels themselves, without the vertical
// pass each pixel is its rounded horizontal sum.
class TBlurBand {
 public:
  TBlurBand(const TRows24& Rows, const std::vector<float>& Wt, size_t Px, bool HorizontalPass,
            bool VerticalPass, int Y0, int Y1)
      : FRows(Rows),
        FWt(Wt),
        FN(static_cast<int>(Wt.size() / 2)),
        FPx(Px),
        FRowLen(static_cast<size_t>(Rows.Width) * Px),
        FHorizontalPass(HorizontalPass),
        FVerticalPass(VerticalPass),
        FY0(Y0),
        FY1(Y1) {
    // The neighbours' rows this band reads.
    FLow = VerticalPass ? IntMax(0, Y0 - FN) : Y0;
    FHigh = VerticalPass ? IntMin(Rows.Height, Y1 + FN) : Y1;
    for (int Y = FLow; Y < FHigh; ++Y)
      if (Y < Y0 || Y >= Y1) FCopies.insert(FCopies.end(), Rows[Y], Rows[Y] + FRowLen);
  }

  // RowDone is called with the index of every finished row.
  template <class TRowDone>
  void Run(TRowDone RowDone) {
    const int Taps = 2 * FN + 1;
    FRing = FVerticalPass ? 2 * FN + kBand : 1;
    FSums.assign(static_cast<size_t>(FRing) * FRowLen, 0.0f);
    FPadded.assign((static_cast<size_t>(FRows.Width) + 2 * static_cast<size_t>(FN)) * FPx, 0.0f);
    FInputs.assign(static_cast<size_t>(kBand) * static_cast<size_t>(Taps), nullptr);
    if (!FVerticalPass) {
      for (int Y = FY0; Y < FY1; ++Y) {
        Horizontal(Y);
        RoundRow(SumsOf(Y), FRows[Y], FRowLen);
        RowDone(Y);
      }
      return;
    }
    std::vector<float> Acc(static_cast<size_t>(kBand) * FRowLen);
    const int H = FRows.Height;
    int Next = FLow;  // next row whose horizontal sums are due
    for (int B0 = FY0; B0 < FY1; B0 += kBand) {
      const int Count = IntMin(kBand, FY1 - B0);
      // Every row the group reads, before any row of the group is overwritten.
      const int Need = IntMin(H - 1, B0 + Count - 1 + FN);
      while (Next <= Need) Horizontal(Next++);
      for (int B = 0; B < Count; ++B)
        for (int I = -FN; I <= FN; ++I)
          FInputs[static_cast<size_t>(B * Taps + I + FN)] = SumsOf(ClampInt(B0 + B + I, 0, H - 1));
      WeightedRows(FInputs.data(), FWt.data(), Taps, Count, Acc.data(), FRowLen, FRowLen);
      for (int B = 0; B < Count; ++B) {
        RoundRow(Acc.data() + static_cast<size_t>(B) * FRowLen, FRows[B0 + B], FRowLen);
        RowDone(B0 + B);
      }
    }
  }

 private:
  // Output rows are made in groups of kBand; the ring holds the horizontal
  // sums of the 2n + kBand rows a group reads.
  static constexpr int kBand = 16;

  float* SumsOf(int Row) { return FSums.data() + static_cast<size_t>(Row % FRing) * FRowLen; }

  // The original pixels of Row: the band's own, or the copy of a neighbour's.
  const uint8_t* Source(int Row) const {
    if (Row >= FY0 && Row < FY1) return FRows[Row];
    const size_t Index = static_cast<size_t>(Row < FY0 ? Row - FLow : Row - FY1 + (FY0 - FLow));
    return FCopies.data() + Index * FRowLen;
  }

  void Horizontal(int Row) {
    const uint8_t* P = Source(Row);
    float* Out = SumsOf(Row);
    if (!FHorizontalPass) {
      for (size_t J = 0; J < FRowLen; ++J) Out[J] = P[J];
      return;
    }
    // The row with its edge pixels repeated n times on each side.
    const int W = FRows.Width;
    float* Pad = FPadded.data();
    for (int X = -FN; X < W + FN; ++X) {
      const uint8_t* S = P + static_cast<size_t>(ClampInt(X, 0, W - 1)) * FPx;
      float* D = Pad + static_cast<size_t>(X + FN) * FPx;
      for (size_t C = 0; C < FPx; ++C) D[C] = S[C];
    }
    const int Taps = 2 * FN + 1;
    for (int I = 0; I < Taps; ++I)
      FInputs[static_cast<size_t>(I)] = Pad + static_cast<size_t>(I) * FPx;
    WeightedRows(FInputs.data(), FWt.data(), Taps, 1, Out, FRowLen, FRowLen);
  }

  const TRows24& FRows;
  const std::vector<float>& FWt;
  const int FN;
  const size_t FPx, FRowLen;
  const bool FHorizontalPass, FVerticalPass;
  const int FY0, FY1;
  int FLow = 0, FHigh = 0, FRing = 1;
  std::vector<uint8_t> FCopies;
  std::vector<float> FSums, FPadded;
  std::vector<const float*> FInputs;
};

}  // namespace

void TGaussianBlurTransform::BlurRows(const TRows24& Rows, int PixelBytes) {
  if (!FHorizontalPass && !FVerticalPass) return;
  const std::vector<float> Wt = Weights(FRadius);
  const int N = static_cast<int>(Wt.size() / 2);
  const int H = Rows.Height;
  // Bands of at least 4n rows and 32 rows: the copied neighbour rows stay few.
  const std::vector<int> Bounds = SplitBands(H, IntMax(32, 4 * N));
  std::vector<std::unique_ptr<TBlurBand>> Bands;
  for (size_t K = 0; K + 1 < Bounds.size(); ++K)
    Bands.push_back(std::make_unique<TBlurBand>(Rows, Wt, static_cast<size_t>(PixelBytes),
                                                FHorizontalPass, FVerticalPass, Bounds[K],
                                                Bounds[K + 1]));
  BeginProgress();
  RunBands(
      Bounds,
      [&](int Begin, int, const TRowDone& RowDone) {
        const size_t K =
            static_cast<size_t>(std::find(Bounds.begin(), Bounds.end(), Begin) - Bounds.begin());
        Bands[K]->Run([&](int) { RowDone(); });
      },
      [&](int Done) { StepProgress(Done - 1, H); });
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
    StepProgress(Y, 2 * H);
  }
  uint8_t Tables[3][256];
  for (int C = 0; C < 3; ++C)
    for (int V = 0; V < 256; ++V) {
      int Out;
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
    FFactor[P] = B != 0 ? (B + std::nearbyint((255 - B) * FExtent)) / B : 1.0;
  }
  // Channel c (0 blue, 1 green, 2 red in the rows) goes with plane 3 - c.
  uint8_t Tables[3][256];
  const TAutoLevelColor Colors[3] = {alcBlue, alcGreen, alcRed};
  for (int C = 0; C < 3; ++C) {
    const int Plane = 3 - C;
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
  auto Factor = [this](TAutoLevelColor C) {
    const TColorLevel* L = FLevels.FindColor(C);
    return L ? L->Level / 100.0 : 1.0;
  };
  const double F[3] = {Factor(alcBlue), Factor(alcGreen), Factor(alcRed)};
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
      const int64_t G = (Wr * P[2] + Wg * P[1] + Wb * P[0]) / 1000;
      const int Grey = G < 0 ? 0 : G > 255 ? 255 : static_cast<int>(G);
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
  O.Intent = FIntent <= iiAbsolute ? kIntents[FIntent] : TColourIntent::Perceptual;
  O.BlackPointCompensation = FWBCompensation;
  O.Precalculation = FPrecalculation <= pcLowRes ? kPrecalculations[FPrecalculation]
                                                 : TColourPrecalculation::Normal;
  return O;
}

void TICSTransform::Apply(TDibGraphic& Graphic) {
  if (FNoTransForm || Graphic.IsEmpty()) return;
  if (!FSourceProfile && !FTargetProfile && FSourceICSFile == FTargetICSFile) return;
  const TColourProfile Source = FSourceProfile ? *FSourceProfile : ProfileNamed(FSourceICSFile);
  const TColourProfile Target = FTargetProfile ? *FTargetProfile : ProfileNamed(FTargetICSFile);
  if (Source.SameAs(Target)) return;
  const TColourTransform Transform(Source, Target, Options());
  TTrueColorWork Work(Graphic, "Colour profiles convert 24-bit pixels only");
  const TRows24& Rows = Work.Rows();
  const size_t Width = static_cast<size_t>(Rows.Width);
  BeginProgress();
  ParallelRows(
      Rows.Height, [&](int Y) { Transform.Convert(Rows[Y], Rows[Y], Width); },
      [&](int Done) { StepProgress(Done - 1, Rows.Height); });
  EndProgress();
  Work.Commit();
}

}  // namespace vev
