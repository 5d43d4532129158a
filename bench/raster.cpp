// The raster transforms on a 6000 x 4000 true-colour image: the 7 x 7
// Gaussian and the separable blur of the VEV operation, the threshold mask,
// the conversion to grey and the two resizes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "raster/BasicTransforms.h"
#include "raster/ConvolutionTransforms.h"
#include "raster/DibGraphic.h"
#include "raster/ResizeTransform.h"
#include "raster/ToneTransforms.h"

using namespace vev;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A noisy photo-like source: smooth gradients plus noise, made once.
const TDibGraphic& Source() {
  static const TDibGraphic* Image = [] {
    auto* G = new TDibGraphic;
    G->NewImage(kWidth, kHeight, ifTrueColor, nullptr, 72, 72);
    std::mt19937 Rng(7);
    for (int Y = 0; Y < kHeight; ++Y) {
      uint8_t* Row = G->ScanLine(Y);
      for (int X = 0; X < kWidth; ++X) {
        const uint32_t N = Rng();
        Row[X * 3] = static_cast<uint8_t>(X * 255 / kWidth + (N & 15));
        Row[X * 3 + 1] = static_cast<uint8_t>(Y * 255 / kHeight + ((N >> 4) & 15));
        Row[X * 3 + 2] = static_cast<uint8_t>((X + Y) * 255 / (kWidth + kHeight) + ((N >> 8) & 31));
      }
    }
    return G;
  }();
  return *Image;
}

// Source -> a result image, the result kept between runs.
void RunOnDest(benchmark::State& State, TImageTransform& T) {
  Source();  // made before the timing
  TDibGraphic Dest;
  for (auto _ : State) {
    T.ApplyOnDest(Source(), Dest);
    benchmark::DoNotOptimize(Dest.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kWidth} * kHeight);
}

// In place, as the VEV operation applies it: on a fresh copy each time (the
// copy is outside the timing).
void RunInPlace(benchmark::State& State, TImageTransform& T) {
  TDibGraphic Work;
  for (auto _ : State) {
    State.PauseTiming();
    Work.Assign(&Source());
    State.ResumeTiming();
    T.Apply(Work);
    benchmark::DoNotOptimize(Work.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kWidth} * kHeight);
}

void BM_BlurGaussian7x7(benchmark::State& State) {
  TBlurGaussianTransform T;
  RunOnDest(State, T);
}
BENCHMARK(BM_BlurGaussian7x7)->Unit(benchmark::kMillisecond);

void BM_GaussianBlurRadius8(benchmark::State& State) {
  TGaussianBlurTransform T;
  T.SetRadius(8);
  RunInPlace(State, T);
}
BENCHMARK(BM_GaussianBlurRadius8)->Unit(benchmark::kMillisecond);

// The VEV "Heavy" blur of a 6000-pixel-wide image: radius 6000 / 640 * 4.
void BM_GaussianBlurHeavyVev(benchmark::State& State) {
  TGaussianBlurTransform T;
  T.SetRadius(6000.0 / 640 * 4);
  RunInPlace(State, T);
}
BENCHMARK(BM_GaussianBlurHeavyVev)->Unit(benchmark::kMillisecond);

void BM_Mask(benchmark::State& State) {
  TMaskTransform T;
  T.SetThreshold(128);
  RunInPlace(State, T);
}
BENCHMARK(BM_Mask)->Unit(benchmark::kMillisecond);

void BM_ConvertToGray(benchmark::State& State) {
  TConvertToGrayTransform T;
  RunOnDest(State, T);
}
BENCHMARK(BM_ConvertToGray)->Unit(benchmark::kMillisecond);

void BM_ResizeStretch(benchmark::State& State) {
  TResizeTransform T;
  T.SetWidth(298);
  T.SetHeight(199);
  RunOnDest(State, T);
}
BENCHMARK(BM_ResizeStretch)->Unit(benchmark::kMillisecond);

void BM_ResizeTriangle(benchmark::State& State) {
  TResizeTransform T;
  T.SetInterpolated(true);
  T.SetFilter(ifTriangle);
  T.SetWidth(3000);
  T.SetHeight(2000);
  RunOnDest(State, T);
}
BENCHMARK(BM_ResizeTriangle)->Unit(benchmark::kMillisecond);

}  // namespace
