#include "raster/ConvolutionTransforms.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/DibGraphic.h"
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

std::vector<TRowGroup> GroupKernel(const int32_t* K, int R) {
  const int N = 2 * R + 1;
  std::vector<TRowGroup> Groups;
  std::vector<const int32_t*> Patterns;
  for (int DY = -R; DY <= R; ++DY) {
    const int32_t* Row = K + (DY + R) * N;
    bool Zero = true;
    for (int I = 0; I < N; ++I) Zero = Zero && Row[I] == 0;
    if (Zero) continue;
    size_t G = 0;
    while (G < Patterns.size() && std::memcmp(Patterns[G], Row, sizeof(int32_t) * static_cast<size_t>(N)) != 0) ++G;
    if (G == Patterns.size()) {
      Patterns.push_back(Row);
      TRowGroup Group;
      for (int DX = -R; DX <= R; ++DX) {
        const int32_t C = Row[DX + R];
        if (C == 0) continue;
        size_t T = 0;
        while (T < Group.Taps.size() && Group.Taps[T].Coeff != C) ++T;
        if (T == Group.Taps.size()) Group.Taps.push_back({C, {}});
        Group.Taps[T].Offsets.push_back(DX * 3);
      }
      Groups.push_back(std::move(Group));
    }
    Groups[G].Rows.push_back(DY);
  }
  return Groups;
}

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
  TDibGraphic Copy;
  const TDibGraphic* In = &Source;
  if (Source.ImageFormat() != ifTrueColor) {
    Copy.Assign(&Dest);
    In = &Copy;
  }

  int64_t D = FKernelDivisor == 0 ? 1 : FKernelDivisor;
  const int Sign = D < 0 ? -1 : 1;
  D *= Sign;
  const int N = 2 * R + 1;
  int32_t K[49];
  int64_t AbsSum = 0;
  for (int DY = -R; DY <= R; ++DY)
    for (int DX = -R; DX <= R; ++DX) {
      const int32_t C = Sign * Kernel(DX, DY);
      K[(DY + R) * N + (DX + R)] = C;
      AbsSum += std::abs(C);
    }
  const std::vector<TRowGroup> Groups = GroupKernel(K, R);
  const int64_t BiasD = int64_t{FBias} * D;
  const int64_t Top = 255 * D;
  // Small enough for 32-bit arithmetic and the single-precision quotient
  // estimate (corrected to the exact quotient below).
  const bool Fast = D <= (1 << 22) && AbsSum * 255 + (BiasD < 0 ? -BiasD : BiasD) < (int64_t{1} << 30);

  const int Len = (W - 2 * R) * 3;  // inner bytes of a row
  std::vector<uint16_t> RowSum(static_cast<size_t>(W) * 3), Tmp(static_cast<size_t>(Len));
  std::vector<int32_t> Acc(static_cast<size_t>(Len));
  BeginProgress();
  for (int Y = R; Y <= H - 1 - R; ++Y) {
    int32_t* A = Acc.data();
    std::fill(Acc.begin(), Acc.end(), 0);
    for (const TRowGroup& G : Groups) {
      uint16_t* S = RowSum.data();
      const size_t RowBytes = static_cast<size_t>(W) * 3;
      const uint8_t* First = In->ScanLine(Y + G.Rows[0]);
      for (size_t I = 0; I < RowBytes; ++I) S[I] = First[I];
      for (size_t K2 = 1; K2 < G.Rows.size(); ++K2) {
        const uint8_t* Row = In->ScanLine(Y + G.Rows[K2]);
        for (size_t I = 0; I < RowBytes; ++I) S[I] = static_cast<uint16_t>(S[I] + Row[I]);
      }
      const uint16_t* Centre = S + R * 3;  // byte of the first inner pixel
      for (const TTapSet& T : G.Taps) {
        uint16_t* U = Tmp.data();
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
    uint8_t* Out = Dest.ScanLine(Y) + R * 3;
    if (Fast) {
      const int32_t D32 = static_cast<int32_t>(D), B32 = static_cast<int32_t>(BiasD), Top32 = static_cast<int32_t>(Top);
      const float Inv = 1.0f / static_cast<float>(D32);
      for (int J = 0; J < Len; ++J) {
        int32_t V = A[J] + B32;
        V = V < 0 ? 0 : V > Top32 ? Top32 : V;
        int32_t Q = static_cast<int32_t>(static_cast<float>(V) * Inv);
        Q += (Q + 1) * D32 <= V ? 1 : 0;
        Q -= Q * D32 > V ? 1 : 0;
        Out[J] = static_cast<uint8_t>(Q);
      }
    } else {
      for (int J = 0; J < Len; ++J) {
        const int64_t V = A[J] + BiasD;
        Out[J] = static_cast<uint8_t>(V < 0 ? 0 : V > Top ? 255 : V / D);
      }
    }
    StepProgress(Y, H);
  }
  EndProgress();
}

}  // namespace vev
