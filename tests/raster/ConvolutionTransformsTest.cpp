#include "raster/ConvolutionTransforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "raster/DespeckleTransform.h"
#include "raster/TransformTestUtil.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

namespace {

// The convolution as written: GetPixel reads, exact sums, the quotient and
// the bias in double precision, truncation, the border copied.
std::vector<uint32_t> Reference(const TDibGraphic& S, const TConvolutionTransformEx& T) {
  const int R = T.FilterSize() + 1, W = S.Width(), H = S.Height();
  const double Divisor = T.KernelDivisor() == 0 ? 1 : T.KernelDivisor();
  std::vector<uint32_t> Out = Colors(S);
  if (W < 2 * R + 1 || H < 2 * R + 1) return Out;
  for (int Y = R; Y <= H - 1 - R; ++Y)
    for (int X = R; X <= W - 1 - R; ++X) {
      uint32_t Result = 0;
      for (int Shift : {16, 8, 0}) {
        double Sum = 0;
        for (int DY = -R; DY <= R; ++DY)
          for (int DX = -R; DX <= R; ++DX)
            Sum += T.Kernel(DX, DY) * double((S.GetPixel(X + DX, Y + DY) >> Shift) & 255);
        const double V = Sum / Divisor + T.Bias();
        const uint32_t C = V < 0 ? 0 : V > 255 ? 255 : static_cast<uint32_t>(std::trunc(V));
        Result |= C << Shift;
      }
      Out[static_cast<size_t>(Y * W + X)] = Result;
    }
  return Out;
}

}  // namespace

TEST(ConvolutionEx, ReadyMadeFilters) {
  TBlurGaussianTransform G;
  EXPECT_EQ(G.FilterName(), "Blur Gaussian");
  EXPECT_EQ(G.FilterSize(), 2);
  EXPECT_EQ(G.KernelDivisor(), 999);
  int Sum = 0;
  for (int DY = -3; DY <= 3; ++DY)
    for (int DX = -3; DX <= 3; ++DX) Sum += G.Kernel(DX, DY);
  EXPECT_EQ(Sum, 999);
  EXPECT_EQ(G.Kernel(0, 0), 67);
  EXPECT_EQ(G.Kernel(-3, 0), 10);
  TBlurTransform B;
  EXPECT_EQ(B.FilterName(), "Blur Standard");
  EXPECT_EQ(B.KernelDivisor(), 16);
  EXPECT_EQ(B.Kernel(1, 1), 1);
  EXPECT_EQ(B.Kernel(2, 0), 0);
  TUnSharpMaskTransform U;
  EXPECT_EQ(U.FilterName(), "UnSharp Mask");
  EXPECT_EQ(U.KernelDivisor(), 4);
  EXPECT_EQ(U.Kernel(0, 0), 16);
  EXPECT_EQ(U.Kernel(0, -1), -2);
  TConvolutionTransformEx E;
  EXPECT_EQ(E.FilterName(), "Base filter");
  EXPECT_EQ(E.KernelDivisor(), 1);
  EXPECT_EQ(E.Bias(), 0);
  EXPECT_EQ(E.Kernel(0, 0), 0);
}

TEST(ConvolutionEx, GaussianOfOneWhitePixel) {
  // 9 x 9 black with a white centre: centre 255 * 67 div 999 = 17, edge
  // neighbours 255 * 58 div 999 = 14, diagonal 255 * 49 div 999 = 12.
  TDibGraphic S, D;
  MakeUniform(S, 9, 9, 0);
  S.SetPixel(4, 4, 0xFFFFFF);
  TBlurGaussianTransform T;
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.GetPixel(4, 4), Grey(17));
  EXPECT_EQ(D.GetPixel(5, 4), Grey(14));
  EXPECT_EQ(D.GetPixel(4, 3), Grey(14));
  EXPECT_EQ(D.GetPixel(3, 3), Grey(12));
  EXPECT_EQ(D.GetPixel(2, 4), 0u);  // border: copied
  EXPECT_EQ(Values(D), Reference(S, T));
}

TEST(ConvolutionEx, GaussianOnlyComputesPixelsThreeFromTheBorder) {
  TDibGraphic S, D;
  MakeNoise(S, 7, 7, 5);
  TBlurGaussianTransform T;
  T.ApplyOnDest(S, D);
  std::vector<uint32_t> Want = Values(S);
  const std::vector<uint32_t> Got = Values(D);
  for (size_t I = 0; I < Want.size(); ++I)
    if (I != 24) {
      EXPECT_EQ(Got[I], Want[I]) << I;
    }
  EXPECT_EQ(Got, Reference(S, T));
  // 6 x 100: too narrow, an identical copy (also of the format).
  MakeImage(S, 6, 100, ifGray16, std::vector<uint32_t>(600, 9));
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifGray16);
  EXPECT_EQ(Values(D), Values(S));
}

TEST(ConvolutionEx, UniformAreasStayUniform) {
  TDibGraphic S, D;
  MakeUniform(S, 10, 9, RgbValue(201, 3, 90));
  TBlurGaussianTransform G;
  TBlurTransform B;
  TUnSharpMaskTransform U;
  for (TConvolutionTransformEx* T : std::initializer_list<TConvolutionTransformEx*>{&G, &B, &U}) {
    T->ApplyOnDest(S, D);
    EXPECT_EQ(Values(D), Values(S)) << T->FilterName();
  }
}

TEST(ConvolutionEx, UnsharpMaskClamps) {
  // Centre 200, neighbours 100: (16 * 200 - 12 * 100) / 4 = 500 -> 255.
  TDibGraphic S, D;
  MakeUniform(S, 3, 3, Grey(100));
  S.SetPixel(1, 1, Grey(200));
  TUnSharpMaskTransform T;
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.GetPixel(1, 1), Grey(255));
  // Centre 0 among 100: -1200 / 4 = -300 -> 0.
  S.SetPixel(1, 1, 0);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.GetPixel(1, 1), 0u);
}

TEST(ConvolutionEx, DivisorBiasAndSign) {
  struct TCase {
    int32_t Divisor, Bias;
    int16_t Centre;
    uint8_t In, Out;
  } Cases[] = {
      {0, 0, 1, 77, 77},               // divisor 0 acts as 1
      {1, -10, 1, 77, 67},             // bias after the division
      {3, 0, 1, 77, 25},               // 25.67 truncated
      {3, 1, -1, 2, 0},                // -0.67 + 1 = 0.33 -> 0
      {-1, 300, 1, 100, 200},          // -100 + 300
      {-1, 300, 1, 10, 255},           // 290 -> 255
      {2, 0, -1, 77, 0},               // negative -> 0
      {7, 250, 1, 255, 255},           // 286.4 -> 255
      {2000000000, 5, 32767, 255, 5},  // huge divisor: 0.004 + 5
      {1, 2000000000, -32768, 255, 255},
      {1, -2000000000, 32767, 255, 0},
  };
  for (const TCase& C : Cases) {
    TDibGraphic S, D;
    MakeUniform(S, 3, 3, Grey(C.In));
    TConvolutionTransformEx T;
    T.SetKernelDivisor(C.Divisor);
    T.SetBias(C.Bias);
    T.SetKernel(0, 0, C.Centre);
    T.ApplyOnDest(S, D);
    EXPECT_EQ(D.GetPixel(1, 1), Grey(C.Out)) << C.Divisor << " " << C.Bias << " " << C.Centre;
    EXPECT_EQ(Values(D), Reference(S, T));
  }
}

TEST(ConvolutionEx, RandomKernelsMatchTheDoubleFormula) {
  // Random kernels of all three sizes, divisors of both signs and biases,
  // on noise of odd sizes; some with repeated rows and coefficients (which
  // the filter groups).
  TNoise N(42);
  for (int Case = 0; Case < 40; ++Case) {
    TConvolutionTransformEx T;
    T.SetFilterSize(static_cast<uint8_t>(Case % 3));
    const int R = Case % 3 + 1;
    for (int DY = -R; DY <= R; ++DY)
      for (int DX = -R; DX <= R; ++DX) {
        int V = static_cast<int>(N.Next() % 41) - 20;
        if (Case % 4 == 1) V = (std::abs(DX) + 1) * (std::abs(DY) + 2) * (Case % 7 == 0 ? -1 : 1);
        if (Case % 5 == 2) V = static_cast<int>(N.Next() % 65536) - 32768;
        T.SetKernel(DX, DY, static_cast<int16_t>(V));
      }
    const int32_t Divisors[] = {1, 0, 9, -7, 999, 1 << 23, -3, 100000};
    T.SetKernelDivisor(Divisors[Case % 8]);
    T.SetBias(static_cast<int32_t>(N.Next() % 101) - 50);
    TDibGraphic S, D;
    MakeNoise(S, 7 + Case % 5, 8 + Case % 3, static_cast<uint32_t>(Case));
    T.ApplyOnDest(S, D);
    EXPECT_EQ(Values(D), Reference(S, T)) << Case;
  }
}

TEST(ConvolutionEx, IncorrectFilterSize) {
  TDibGraphic S, D;
  MakeUniform(S, 9, 9, 0x123456);
  TConvolutionTransformEx T;
  T.SetFilterSize(3);
  try {
    T.ApplyOnDest(S, D);
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Incorrect filter size");
  }
  EXPECT_THROW(T.Apply(S), EZazuvazaError);
  EXPECT_EQ(Values(S), std::vector<uint32_t>(81, 0x123456));
}

TEST(ConvolutionEx, IndexedSourceGivesTrueColor) {
  std::vector<uint32_t> Idx;
  for (int I = 0; I < 8 * 7; ++I) Idx.push_back(static_cast<uint32_t>(I * 37 % 256));
  TDibGraphic S, D;
  MakeImage(S, 8, 7, ifColor256, Idx);
  TBlurTransform T;
  T.SetBias(3);
  TProgressLog Log;
  T.OnProgress = Log.Event();
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Values(D), Reference(S, T));
  EXPECT_EQ(Log.Percents.front(), 0);
  EXPECT_EQ(Log.Percents.back(), 100);
  // Apply in place.
  T.Apply(S);
  EXPECT_EQ(Values(S), Values(D));
}

// --- Despeckle ---

namespace {
// A W x H white black-and-white image with the given black pixels.
void MakeDots(TDibGraphic& G, int W, int H, std::initializer_list<std::pair<int, int>> Black) {
  MakeImage(G, W, H, ifBlackWhite, std::vector<uint32_t>(static_cast<size_t>(W * H), 1));
  for (auto [X, Y] : Black) G.SetPixelIndex(X, Y, 0);
}
}  // namespace

TEST(Despeckle, Rules) {
  TDibGraphic Single, Diagonal, Line;
  MakeDots(Single, 5, 5, {{2, 2}});
  MakeDots(Diagonal, 6, 6, {{2, 2}, {3, 3}});
  MakeDots(Line, 7, 5, {{1, 2}, {2, 2}, {3, 2}, {4, 2}});
  struct TRun {
    TDibGraphic* Image;
    uint8_t Rule;
    int Changed;
  } Runs[] = {
      {&Single, 1, 1},   {&Single, 0, 1},
      {&Single, 2, 1},   {&Diagonal, 0, 0},  // touching at a corner: not alone
      {&Diagonal, 1, 2},                     // no edge neighbour of the same value
      {&Line, 1, 0},     {&Line, 2, 4},  // rule 2: every pixel of a one-pixel line has at most two
  };
  for (const TRun& R : Runs) {
    TDespeckleTransform T;
    T.SetNeighbourRule(R.Rule);
    TDibGraphic D;
    T.ApplyOnDest(*R.Image, D);
    EXPECT_EQ(T.ChangedCount(), R.Changed) << int(R.Rule);
    int Diff = 0;
    const std::vector<uint32_t> A = Values(*R.Image), B = Values(D);
    for (size_t I = 0; I < A.size(); ++I) Diff += A[I] != B[I];
    EXPECT_EQ(Diff, R.Changed);
  }
  TDespeckleTransform T;
  EXPECT_EQ(T.NeighbourRule(), 1);
  TDibGraphic D;
  T.ApplyOnDest(Single, D);
  EXPECT_EQ(D.GetPixelIndex(2, 2), 1);
}

TEST(Despeckle, DecisionsReadTheSourceOnly) {
  // A 2 x 1 black pair inside white: under rule 2 each black pixel has one
  // same edge neighbour and flips; the white pixels around them see the
  // source's black pixels, not the flipped ones (four whites of a 3 x 3
  // block around a black pixel keep three whites each).
  TDibGraphic S, D;
  MakeDots(S, 6, 5, {{2, 2}, {3, 2}});
  TDespeckleTransform T;
  T.SetNeighbourRule(2);
  T.ApplyOnDest(S, D);
  EXPECT_EQ(D.GetPixelIndex(2, 2), 1);
  EXPECT_EQ(D.GetPixelIndex(3, 2), 1);
  EXPECT_EQ(T.ChangedCount(), 2);
}

TEST(Despeckle, TrueColorIsCopied) {
  TDibGraphic S, D;
  MakeNoise(S, 5, 4, 1);
  TDespeckleTransform T;
  TProgressLog Log;
  T.OnProgress = Log.Event();
  T.ApplyOnDest(S, D);
  EXPECT_EQ(Values(D), Values(S));
  EXPECT_EQ(T.ChangedCount(), 0);
  EXPECT_TRUE(Log.Percents.empty());
}
