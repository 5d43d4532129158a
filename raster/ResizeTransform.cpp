#include "raster/ResizeTransform.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "raster/DibGraphic.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// Round to nearest, ties to even, of 0 <= V < 2^23: adding and removing 2^23
// leaves the rounded value in the default rounding mode (the same result as
// std::nearbyint, without a library call in the pixel loops).
inline float RoundSmall(float V) {
  constexpr float kShift = 8388608.0f;
  return (V + kShift) - kShift;
}

// A weighted sum of components to a byte: above 255 gives 255, 0 or more the
// rounded sum, anything else (negative, not a number) 0.
inline uint8_t SumToByte(float Sum) {
  if (Sum > 255.0f) return 255;
  if (Sum >= 0.0f) return static_cast<uint8_t>(RoundSmall(Sum));
  return 0;
}

float Sinc(float U) {
  if (U == 0) return 1;
  U *= std::numbers::pi_v<float>;
  return std::sin(U) / U;
}

// One contributing source pixel and its weight.
struct TContributor {
  int Pixel;
  float Weight;
};

// Contributors of each destination position: Start[i] .. Start[i + 1] - 1 of List.
struct TContributors {
  std::vector<int> Start;
  std::vector<TContributor> List;
};

TContributors MakeContributors(int SrcSize, int DstSize, TInterpolationFilter Filter) {
  const float Support = FilterSupport(Filter);
  const float Scale = SrcSize == 1
                          ? static_cast<float>(DstSize) / static_cast<float>(SrcSize)
                          : static_cast<float>(DstSize - 1) / static_cast<float>(SrcSize - 1);
  float Width = Support, FScale = 1.0f;
  if (Scale < 1.0f) {
    Width = Support / Scale;
    FScale = 1.0f / Scale;
  }
  TContributors C;
  C.Start.reserve(static_cast<size_t>(DstSize) + 1);
  C.List.reserve(static_cast<size_t>(DstSize) * static_cast<size_t>(SafeTrunc(2 * Width + 1)));
  for (int I = 0; I < DstSize; ++I) {
    C.Start.push_back(static_cast<int>(C.List.size()));
    const float Center = static_cast<float>(I) / Scale;
    const int64_t First = SafeFloor(Center - Width), Last = SafeCeil(Center + Width);
    for (int64_t J = First; J <= Last; ++J) {
      const float Weight = FilterValue(Filter, (Center - static_cast<float>(J)) / FScale) / FScale;
      if (Weight == 0) continue;
      // Mirrored at the edges; what still lies outside weighs nothing.
      const int64_t P = J < 0 ? -J : J >= SrcSize ? 2 * int64_t{SrcSize} - 1 - J : J;
      if (P < 0 || P >= SrcSize) continue;
      C.List.push_back({static_cast<int>(P), Weight});
    }
  }
  C.Start.push_back(static_cast<int>(C.List.size()));
  return C;
}

// Area weights of a box stretch of SrcSize pixels onto DstSize: destination
// pixel i covers source positions [i * Src, (i + 1) * Src) in units of 1/Dst
// of a source pixel; each source pixel weighs its overlap, so the weights of
// one destination pixel add up to SrcSize.
struct TBoxWeights {
  std::vector<int> First;  // first source pixel of destination pixel i
  std::vector<int> Start;  // its weights: Weights[Start[i] .. Start[i + 1] - 1]
  std::vector<int32_t> Weights;
};

TBoxWeights MakeBoxWeights(int SrcSize, int DstSize) {
  TBoxWeights B;
  const int64_t S = SrcSize, D = DstSize;
  for (int64_t I = 0; I < D; ++I) {
    const int64_t Lo = I * S, Hi = (I + 1) * S;
    const int64_t First = Lo / D, Last = (Hi - 1) / D;
    B.First.push_back(static_cast<int>(First));
    B.Start.push_back(static_cast<int>(B.Weights.size()));
    for (int64_t P = First; P <= Last; ++P) {
      const int64_t A = P * D > Lo ? P * D : Lo;
      const int64_t E = (P + 1) * D < Hi ? (P + 1) * D : Hi;
      B.Weights.push_back(static_cast<int32_t>(E - A));
    }
  }
  B.Start.push_back(static_cast<int>(B.Weights.size()));
  return B;
}

}  // namespace

float FilterSupport(TInterpolationFilter Filter) {
  switch (Filter) {
    case ifBell:
      return 1.5f;
    case ifBSpline:
      return 2.0f;
    case ifLanczos3:
      return 3.0f;
    case ifMitchell:
      return 2.0f;
    default:
      return 1.0f;
  }
}

float FilterValue(TInterpolationFilter Filter, float X) {
  const float T = std::fabs(X);
  switch (Filter) {
    case ifHermite:
      return T < 1.0f ? (2.0f * T - 3.0f) * (T * T) + 1.0f : 0.0f;
    case ifBell:
      if (T < 0.5f) return 0.75f - T * T;
      if (T < 1.5f) {
        const float U = T - 1.5f;
        return 0.5f * (U * U);
      }
      return 0.0f;
    case ifBSpline:
      if (T < 1.0f) {
        const float TT = T * T;
        return 0.5f * TT * T - TT + 2.0f / 3.0f;
      }
      if (T < 2.0f) {
        const float U = 2.0f - T;
        return U * U * U / 6.0f;
      }
      return 0.0f;
    case ifLanczos3:
      return T < 3.0f ? Sinc(T) * Sinc(T / 3.0f) : 0.0f;
    case ifMitchell: {
      const float TT = T * T;
      if (T < 1.0f) return (7.0f * (T * TT) - 12.0f * TT + 16.0f / 3.0f) / 6.0f;
      if (T < 2.0f) return (-7.0f / 3.0f * (T * TT) + 12.0f * TT - 20.0f * T + 32.0f / 3.0f) / 6.0f;
      return 0.0f;
    }
    default:
      return T < 1.0f ? 1.0f - T : 0.0f;
  }
}

void TResizeTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (FInterpolated) {
    if (Source.Width() < 1 || Source.Height() < 1) throw EZazuvazaError("Source graphic too small");
    if (FWidth < 2 || FHeight < 2) throw EZazuvazaError("Destination graphic too small");
  }
  if (EmptySource(Source, Dest)) return;
  const TImageFormat F = FForceFormat ? FFormat : Source.ImageFormat();
  Dest.NewImage(FWidth, FHeight, F, F == Source.ImageFormat() ? &Source.LogPalette() : nullptr,
                Source.HorizontalDpi(), Source.VerticalDpi());
  BeginProgress();
  if (FInterpolated) {
    Resample(Source, Dest);
  } else {
    ReportAt(50, 100);
    Stretch(Source, Dest);
  }
  EndProgress();
}

// Without interpolation: a large true-colour source is area-averaged, anything
// else point-sampled (destination pixel x takes source pixel Ws * x div Wd).
void TResizeTransform::Stretch(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int SW = Source.Width(), SH = Source.Height(), DW = Dest.Width(), DH = Dest.Height();
  if (Source.ImageFormat() == ifTrueColor && int64_t{SW} * SH > kAveragingMinPixels) {
    AreaAverage(Source, Dest);
    return;
  }
  std::vector<int> SrcX(static_cast<size_t>(DW));
  for (int X = 0; X < DW; ++X)
    SrcX[static_cast<size_t>(X)] = static_cast<int>(int64_t{SW} * X / DW);
  const bool SameFormat = Source.ImageFormat() == Dest.ImageFormat();
  const bool Indexed = Source.ImageFormat() != ifTrueColor;
  for (int Y = 0; Y < DH; ++Y) {
    const int SY = static_cast<int>(int64_t{SH} * Y / DH);
    for (int X = 0; X < DW; ++X) {
      const int SX = SrcX[static_cast<size_t>(X)];
      if (SameFormat && Indexed)
        Dest.SetPixelIndex(X, Y, Source.GetPixelIndex(SX, SY));
      else
        Dest.SetPixel(X, Y, Source.GetPixel(SX, SY));
    }
  }
}

// Box (area) averaging: every destination pixel is the mean of the source
// area it covers, each source pixel weighted by the part of it inside that
// area; integer sums, rounded half up at the end.
void TResizeTransform::AreaAverage(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int SW = Source.Width(), SH = Source.Height(), DW = Dest.Width(), DH = Dest.Height();
  const TBoxWeights XW = MakeBoxWeights(SW, DW), YW = MakeBoxWeights(SH, DH);
  const int64_t Divisor = int64_t{SW} * SH;
  const size_t N = static_cast<size_t>(DW) * 3;
  std::vector<int32_t> RowSum(N);
  std::vector<int64_t> Acc(N);
  const bool Direct = Dest.ImageFormat() == ifTrueColor;
  for (int DY = 0; DY < DH; ++DY) {
    std::fill(Acc.begin(), Acc.end(), 0);
    const size_t Y0 = static_cast<size_t>(YW.Start[static_cast<size_t>(DY)]);
    const size_t Y1 = static_cast<size_t>(YW.Start[static_cast<size_t>(DY) + 1]);
    for (size_t K = Y0; K < Y1; ++K) {
      const uint8_t* Row =
          Source.ScanLine(YW.First[static_cast<size_t>(DY)] + static_cast<int>(K - Y0));
      for (int DX = 0; DX < DW; ++DX) {
        const uint8_t* P = Row + XW.First[static_cast<size_t>(DX)] * 3;
        int32_t B = 0, G = 0, R = 0;
        const int32_t* W = XW.Weights.data() + XW.Start[static_cast<size_t>(DX)];
        const int Count = XW.Start[static_cast<size_t>(DX) + 1] - XW.Start[static_cast<size_t>(DX)];
        for (int I = 0; I < Count; ++I, P += 3) {
          B += W[I] * P[0];
          G += W[I] * P[1];
          R += W[I] * P[2];
        }
        int32_t* S = RowSum.data() + DX * 3;
        S[0] = B;
        S[1] = G;
        S[2] = R;
      }
      const int64_t WY = YW.Weights[K];
      for (size_t J = 0; J < N; ++J) Acc[J] += WY * RowSum[J];
    }
    if (Direct) {
      uint8_t* Out = Dest.ScanLine(DY);
      for (size_t J = 0; J < N; ++J)
        Out[J] = static_cast<uint8_t>((Acc[J] + Divisor / 2) / Divisor);
    } else {
      for (int DX = 0; DX < DW; ++DX) {
        const int64_t* A = Acc.data() + DX * 3;
        Dest.SetPixel(DX, DY,
                      RgbValue(static_cast<uint8_t>((A[2] + Divisor / 2) / Divisor),
                               static_cast<uint8_t>((A[1] + Divisor / 2) / Divisor),
                               static_cast<uint8_t>((A[0] + Divisor / 2) / Divisor)));
      }
    }
    ReportAt(DY, DH - 1);
  }
}

void TResizeTransform::Resample(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int SW = Source.Width(), SH = Source.Height(), DW = Dest.Width(), DH = Dest.Height();
  // Other formats are read through their palette, as colour values.
  TDibGraphic Holder;
  const TDibGraphic& In = TrueColorOf(Source, Holder);
  TDibGraphic Work;
  Work.NewImage(DW, SH, ifTrueColor, nullptr, 0, 0);

  const int64_t Steps = int64_t{SH} + DH;
  // Horizontal pass into the work image.
  const TContributors CX = MakeContributors(SW, DW, FFilter);
  for (int Y = 0; Y < SH; ++Y) {
    const uint8_t* Row = In.ScanLine(Y);
    uint8_t* Out = Work.ScanLine(Y);
    for (int I = 0; I < DW; ++I, Out += 3) {
      float B = 0, G = 0, R = 0;
      for (int K = CX.Start[static_cast<size_t>(I)]; K < CX.Start[static_cast<size_t>(I) + 1];
           ++K) {
        const TContributor& C = CX.List[static_cast<size_t>(K)];
        const uint8_t* P = Row + C.Pixel * 3;
        B += C.Weight * static_cast<float>(P[0]);
        G += C.Weight * static_cast<float>(P[1]);
        R += C.Weight * static_cast<float>(P[2]);
      }
      Out[0] = SumToByte(B);
      Out[1] = SumToByte(G);
      Out[2] = SumToByte(R);
    }
    ReportAt(Y, Steps);
  }

  // Vertical pass, one destination row at a time (each pixel sums its
  // contributors in their order, as a column-by-column pass would).
  const TContributors CY = MakeContributors(SH, DH, FFilter);
  const size_t N = static_cast<size_t>(DW) * 3;
  std::vector<float> Acc(N);
  std::vector<uint8_t> Line(N);
  const bool Direct = Dest.ImageFormat() == ifTrueColor;
  for (int J = 0; J < DH; ++J) {
    std::fill(Acc.begin(), Acc.end(), 0.0f);
    for (int K = CY.Start[static_cast<size_t>(J)]; K < CY.Start[static_cast<size_t>(J) + 1]; ++K) {
      const TContributor& C = CY.List[static_cast<size_t>(K)];
      const uint8_t* Row = Work.ScanLine(C.Pixel);
      const float W = C.Weight;
      for (size_t X = 0; X < N; ++X) Acc[X] += W * static_cast<float>(Row[X]);
    }
    uint8_t* Out = Direct ? Dest.ScanLine(J) : Line.data();
    for (size_t X = 0; X < N; ++X) Out[X] = SumToByte(Acc[X]);
    if (!Direct)
      for (int X = 0; X < DW; ++X)
        Dest.SetPixel(X, J, RgbValue(Out[X * 3 + 2], Out[X * 3 + 1], Out[X * 3]));
    ReportAt(SH + J, Steps);
  }
}

}  // namespace vev
