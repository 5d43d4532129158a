#include "raster/ConvolutionTransforms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/DibGraphic.h"
#include "raster/ParallelRows.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// Kernel positions that share one coefficient, as byte offsets in a row.
struct TTapSet {
  int32_t Coeff;
  std::vector<int> Offsets;
};

// Kernel rows with identical coefficients: their source rows are added first,
// and the sum is filtered once.
struct TRowGroup {
  std::vector<int> Rows;  // DY of each row
  std::vector<TTapSet> Taps;
};

std::vector<TRowGroup> GroupKernel(const int32_t* K, int R, int PixelBytes) {
  const int N = 2 * R + 1;
  std::vector<TRowGroup> Groups;
  std::vector<const int32_t*> Patterns;
  for (int DY = -R; DY <= R; ++DY) {
    const int32_t* Row = K + (DY + R) * N;
    bool Zero = true;
    for (int I = 0; I < N; ++I) Zero = Zero && Row[I] == 0;
    if (Zero) continue;
    size_t G = 0;
    while (G < Patterns.size() &&
           std::memcmp(Patterns[G], Row, sizeof(int32_t) * static_cast<size_t>(N)) != 0)
      ++G;
    if (G == Patterns.size()) {
      Patterns.push_back(Row);
      TRowGroup Group;
      for (int DX = -R; DX <= R; ++DX) {
        const int32_t C = Row[DX + R];
        if (C == 0) continue;
        size_t T = 0;
        while (T < Group.Taps.size() && Group.Taps[T].Coeff != C) ++T;
        if (T == Group.Taps.size()) Group.Taps.push_back({C, {}});
        Group.Taps[T].Offsets.push_back(DX * PixelBytes);
      }
      Groups.push_back(std::move(Group));
    }
    Groups[G].Rows.push_back(DY);
  }
  return Groups;
}

// A kernel symmetric in both directions (K(dx, dy) = K(-dx, dy) = K(dx, -dy))
// of radius R, on rows of whole numbers held as floats: every partial sum is
// an integer below 2^24, so single precision is exact here and the order of
// the additions does not matter. T[i] is the sum of the rows i above and i
// below (T[0] the row itself); K[i][k] the coefficient at distance i, k.
// Each result byte is N div D of N = S + Bias * D limited to 0 .. 255 D,
// from a single-precision estimate corrected by one step either way.
template <int R, int S>
inline __attribute__((always_inline)) void SymmetricRow(const float* const* T, const float (*K)[4],
                                                        float BiasD, float D, float Top,
                                                        uint8_t* Out, int Len) {
  // Local copies: the byte stores below cannot then change them, which lets
  // the compiler keep them in registers and vectorise the loop.
  const float* Rows[R + 1];
  float Coeff[R + 1][R + 1];
  for (int I = 0; I <= R; ++I) {
    Rows[I] = T[I];
    for (int C = 0; C <= R; ++C) Coeff[I][C] = K[I][C];
  }
  const float Inv = 1.0f / D;
  uint8_t* __restrict Dst = Out;
  for (int J = 0; J < Len; ++J) {
    float Acc = 0;
    for (int I = 0; I <= R; ++I) {
      const float* Row = Rows[I] + J;
      Acc += Coeff[I][0] * Row[0];
      for (int C = 1; C <= R; ++C) Acc += Coeff[I][C] * (Row[-S * C] + Row[S * C]);
    }
    float N = Acc + BiasD;
    N = N < 0 ? 0 : N;
    N = N > Top ? Top : N;
    // The estimate is the quotient or one off it either way; both tests use
    // the estimate (written without branches, so that the loop vectorises).
    int32_t Q = static_cast<int32_t>(N * Inv);
    const float QF = static_cast<float>(Q);
    Q += static_cast<int32_t>((QF + 1) * D <= N);
    Q -= static_cast<int32_t>(QF * D > N);
    Dst[J] = static_cast<uint8_t>(Q);
  }
}

// One copy per radius and pixel size (3 bytes, or 1 for a grey plane), each
// also built for AVX2 and chosen at run time (the same exact arithmetic, so
// the same bytes, on wider vectors).
#define VEV_SYMMETRIC_ROW(R, S)                                                                 \
  __attribute__((target_clones("avx2", "default"))) void SymmetricRow##R##_##S(                 \
      const float* const* T, const float(*K)[4], float BiasD, float D, float Top, uint8_t* Out, \
      int Len) {                                                                                \
    SymmetricRow<R, S>(T, K, BiasD, D, Top, Out, Len);                                          \
  }
VEV_SYMMETRIC_ROW(1, 3)
VEV_SYMMETRIC_ROW(2, 3)
VEV_SYMMETRIC_ROW(3, 3)
VEV_SYMMETRIC_ROW(1, 1)
VEV_SYMMETRIC_ROW(2, 1)
VEV_SYMMETRIC_ROW(3, 1)
#undef VEV_SYMMETRIC_ROW

using TSymmetricRowFunc = void (*)(const float* const*, const float (*)[4], float, float, float,
                                   uint8_t*, int);

}  // namespace

TConvolutionTransformEx::TConvolutionTransformEx() = default;

void TConvolutionTransformEx::SetKernelBlock(int Size, const int16_t* Rows) {
  std::memset(FKernel, 0, sizeof FKernel);
  const int R = Size / 2;
  for (int DY = -R; DY <= R; ++DY)
    for (int DX = -R; DX <= R; ++DX) SetKernel(DX, DY, Rows[(DY + R) * Size + (DX + R)]);
}

TBlurGaussianTransform::TBlurGaussianTransform() {
  static const int16_t K[49] = {1,  4,  8,  10, 8,  4,  1,  4,  12, 25, 29, 25, 12, 4,  8,  25, 49,
                                58, 49, 25, 8,  10, 29, 58, 67, 58, 29, 10, 8,  25, 49, 58, 49, 25,
                                8,  4,  12, 25, 29, 25, 12, 4,  1,  4,  8,  10, 8,  4,  1};
  SetKernelBlock(7, K);
  FFilterName = "Blur Gaussian";
  FFilterSize = 2;
  FKernelDivisor = 999;
  FBias = 0;
}

TBlurTransform::TBlurTransform() {
  static const int16_t K[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  SetKernelBlock(3, K);
  FFilterName = "Blur Standard";
  FFilterSize = 0;
  FKernelDivisor = 16;
  FBias = 0;
}

TUnSharpMaskTransform::TUnSharpMaskTransform() {
  static const int16_t K[9] = {-1, -2, -1, -2, 16, -2, -1, -2, -1};
  SetKernelBlock(3, K);
  FFilterName = "UnSharp Mask";
  FFilterSize = 0;
  FKernelDivisor = 4;
  FBias = 0;
}

// Each component is trunc(S / KernelDivisor + Bias), limited to 0 .. 255,
// with S the exact integer sum. Computed here in integers: with D > 0 (the
// signs of S and D turned when D < 0) and N = S + Bias * D, the value is 0
// for N < 0, 255 for N > 255 D and N div D otherwise. This is exactly what
// the double-precision quotient gives, because |S| < 2^31 keeps its rounding
// error far below the 1 / D that separates N / D from the next integer.
void TConvolutionTransformEx::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (FFilterSize > 2) throw EZazuvazaError("Incorrect filter size");
  if (EmptySource(Source, Dest)) return;
  const int R = FFilterSize + 1;
  const int W = Source.Width(), H = Source.Height();
  if (W < 2 * R + 1 || H < 2 * R + 1) {
    Dest.Assign(&Source);
    return;
  }
  // The border keeps the source's colours: the whole image is copied as
  // colour values first and the inner pixels replaced below.
  ExpandToTrueColor(Source, Dest);
  TDibGraphic Holder;
  const TDibGraphic& In = TrueColorOf(Source, Holder);
  Convolve(In, Dest, 3);
}

void TConvolutionTransformEx::ApplyToPlane(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (FFilterSize > 2) throw EZazuvazaError("Incorrect filter size");
  if (Source.IsEmpty() || Source.ImageFormat() != ifGray256)
    throw EZazuvazaError("The plane convolution needs a 256 shades of gray image");
  Dest.Assign(&Source);
  const int R = FFilterSize + 1;
  if (Source.Width() < 2 * R + 1 || Source.Height() < 2 * R + 1) return;
  Convolve(Source, Dest, 1);
}

namespace {

// The exact integer sums of the inner pixels of row Y into Acc.
void IntegerRow(const TDibGraphic& In, const std::vector<TRowGroup>& Groups, int Y, int R,
                int PixelBytes, uint16_t* S, uint16_t* U, std::vector<int32_t>& Acc) {
  const size_t RowBytes = static_cast<size_t>(In.Width()) * static_cast<size_t>(PixelBytes);
  const int Len = static_cast<int>(Acc.size());
  int32_t* A = Acc.data();
  std::fill(Acc.begin(), Acc.end(), 0);
  for (const TRowGroup& G : Groups) {
    const uint8_t* First = In.ScanLine(Y + G.Rows[0]);
    for (size_t I = 0; I < RowBytes; ++I) S[I] = First[I];
    for (size_t K2 = 1; K2 < G.Rows.size(); ++K2) {
      const uint8_t* Row = In.ScanLine(Y + G.Rows[K2]);
      for (size_t I = 0; I < RowBytes; ++I) S[I] = static_cast<uint16_t>(S[I] + Row[I]);
    }
    const uint16_t* Centre = S + R * PixelBytes;  // byte of the first inner pixel
    for (const TTapSet& T : G.Taps) {
      const uint16_t* P0 = Centre + T.Offsets[0];
      for (int J = 0; J < Len; ++J) U[J] = P0[J];
      for (size_t O = 1; O < T.Offsets.size(); ++O) {
        const uint16_t* P = Centre + T.Offsets[O];
        for (int J = 0; J < Len; ++J) U[J] = static_cast<uint16_t>(U[J] + P[J]);
      }
      const int32_t C = T.Coeff;
      for (int J = 0; J < Len; ++J) A[J] += C * U[J];
    }
  }
}

}  // namespace

TConvolutionRows::TConvolutionRows(const TConvolutionTransformEx& Filter, int Width, int PixelBytes)
    : FR(Filter.FilterSize() + 1), FPixelBytes(PixelBytes) {
  const int R = FR, N = 2 * R + 1;
  int64_t D = Filter.KernelDivisor() == 0 ? 1 : Filter.KernelDivisor();
  const int Sign = D < 0 ? -1 : 1;
  D *= Sign;
  int32_t K[49];
  int64_t AbsSum = 0;
  for (int DY = -R; DY <= R; ++DY)
    for (int DX = -R; DX <= R; ++DX) {
      const int32_t C = Sign * Filter.Kernel(DX, DY);
      K[(DY + R) * N + (DX + R)] = C;
      AbsSum += std::abs(C);
    }
  const int64_t BiasD = int64_t{Filter.Bias()} * D;
  bool Symmetric = true;
  for (int DY = -R; DY <= R; ++DY)
    for (int DX = -R; DX <= R; ++DX)
      Symmetric = Symmetric && K[(DY + R) * N + (DX + R)] == K[(DY + R) * N + (R - DX)] &&
                  K[(DY + R) * N + (DX + R)] == K[(R - DY) * N + (DX + R)];
  // Whole numbers up to 2^24 are exact in single precision.
  FExact =
      Symmetric && D <= 65535 && AbsSum * 255 + (BiasD < 0 ? -BiasD : BiasD) < (int64_t{1} << 24);
  for (int I = 0; I <= R; ++I)
    for (int C = 0; C <= R; ++C) FKF[I][C] = static_cast<float>(K[(R + I) * N + (R + C)]);
  FBiasD = static_cast<float>(BiasD);
  FD = static_cast<float>(D);
  FTop = static_cast<float>(255 * D);
  FLen = Width > 2 * R ? (Width - 2 * R) * PixelBytes : 0;
  FRowBytes = static_cast<size_t>(Width) * static_cast<size_t>(PixelBytes);
  if (!FExact) return;
  FRows.resize(static_cast<size_t>(N) * FRowBytes);
  FPairs.resize(static_cast<size_t>(R) * FRowBytes);
}

void TConvolutionRows::Put(int Y, const uint8_t* Row) {
  float* Dst = RowOf(Y);
  for (size_t I = 0; I < FRowBytes; ++I) Dst[I] = Row[I];
}

void TConvolutionRows::Filter(int Y, uint8_t* Out) {
  const int R = FR;
  const float* T[4] = {RowOf(Y) + R * FPixelBytes, nullptr, nullptr, nullptr};
  for (int I = 1; I <= R; ++I) {
    float* P = FPairs.data() + static_cast<size_t>(I - 1) * FRowBytes;
    const float* Up = RowOf(Y - I);
    const float* Down = RowOf(Y + I);
    for (size_t J = 0; J < FRowBytes; ++J) P[J] = Up[J] + Down[J];
    T[I] = P + R * FPixelBytes;
  }
  static const TSymmetricRowFunc Funcs3[3] = {SymmetricRow1_3, SymmetricRow2_3, SymmetricRow3_3};
  static const TSymmetricRowFunc Funcs1[3] = {SymmetricRow1_1, SymmetricRow2_1, SymmetricRow3_1};
  const TSymmetricRowFunc* Funcs = FPixelBytes == 3 ? Funcs3 : Funcs1;
  Funcs[R - 1](T, FKF, FBiasD, FD, FTop, Out + R * FPixelBytes, FLen);
}

void TConvolutionTransformEx::Convolve(const TDibGraphic& In, TDibGraphic& Dest, int PixelBytes) {
  const int R = FFilterSize + 1;
  const int W = In.Width(), H = In.Height();

  int64_t D = FKernelDivisor == 0 ? 1 : FKernelDivisor;
  const int Sign = D < 0 ? -1 : 1;
  D *= Sign;
  const int N = 2 * R + 1;
  int32_t K[49];
  for (int DY = -R; DY <= R; ++DY)
    for (int DX = -R; DX <= R; ++DX) {
      const int32_t C = Sign * Kernel(DX, DY);
      K[(DY + R) * N + (DX + R)] = C;
    }
  const int64_t BiasD = int64_t{FBias} * D;
  const int64_t Top = 255 * D;
  const int Len = (W - 2 * R) * PixelBytes;  // inner bytes of a row
  const size_t RowBytes = static_cast<size_t>(W) * static_cast<size_t>(PixelBytes);

  // Contiguous bands of the inner rows, one per thread, each with its own
  // buffers; every row comes out of the same arithmetic as in one band.
  const std::vector<int> Bounds = SplitBands(H - 2 * R, 16);
  auto Progress = [&](int Done) { StepProgress(R + Done - 1, H); };
  BeginProgress();
  // At width 0 the row filter only tells whether the float road is exact.
  if (TConvolutionRows(*this, 0, PixelBytes).Exact()) {
    RunBands(
        Bounds,
        [&](int Begin, int End, const TRowDone& RowDone) {
          TConvolutionRows Rows(*this, W, PixelBytes);
          for (int Y = Begin; Y < Begin + 2 * R; ++Y) Rows.Put(Y, In.ScanLine(Y));
          for (int Y = Begin + R; Y < End + R; ++Y) {
            Rows.Put(Y + R, In.ScanLine(Y + R));
            Rows.Filter(Y, Dest.ScanLine(Y));
            RowDone();
          }
        },
        Progress);
    EndProgress();
    return;
  }

  // Any other kernel: exact integer sums, grouped by equal kernel rows and
  // equal coefficients.
  const std::vector<TRowGroup> Groups = GroupKernel(K, R, PixelBytes);
  RunBands(
      Bounds,
      [&](int Begin, int End, const TRowDone& RowDone) {
        std::vector<uint16_t> RowSum(RowBytes), Tmp(static_cast<size_t>(Len));
        std::vector<int32_t> Acc(static_cast<size_t>(Len));
        for (int Y = Begin + R; Y < End + R; ++Y) {
          IntegerRow(In, Groups, Y, R, PixelBytes, RowSum.data(), Tmp.data(), Acc);
          uint8_t* Out = Dest.ScanLine(Y) + R * PixelBytes;
          for (int J = 0; J < Len; ++J) {
            const int64_t V = Acc[static_cast<size_t>(J)] + BiasD;
            Out[J] = static_cast<uint8_t>(V < 0 ? 0 : V > Top ? 255 : V / D);
          }
          RowDone();
        }
      },
      Progress);
  EndProgress();
}

}  // namespace vev
