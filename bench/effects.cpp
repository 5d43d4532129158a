// Blend and FeatherBlend on a 6000 x 4000 true-colour image, beside a plain
// copy of the buffers involved for scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "effects/Blender.h"
#include "effects/Feathering.h"

using namespace vev;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

void FillNoise(TBitmap& B, unsigned Seed) {
  std::mt19937 Rng(Seed);
  for (int Y = 0; Y < B.Height(); ++Y) {
    uint8_t* Row = B.ScanLine(Y);
    for (int X = 0; X < B.BytesPerLine(); X += 4) {
      const uint32_t V = Rng();
      std::memcpy(Row + X, &V, std::min(4, B.BytesPerLine() - X));
    }
  }
}

struct Images {
  TBitmap Top{kWidth, kHeight}, Bottom{kWidth, kHeight}, Mask{kWidth, kHeight},
      Dest{kWidth, kHeight};
  Images() {
    FillNoise(Top, 1);
    FillNoise(Bottom, 2);
    FillNoise(Mask, 3);
  }
};

Images& Shared() {
  static Images I;
  return I;
}

void BM_Blend(benchmark::State& State) {
  Images& I = Shared();
  TBlender Blender;
  const auto Mode = static_cast<uint8_t>(State.range(0));
  for (auto _ : State) {
    Blender.Blend(Mode, I.Top, I.Bottom, I.Dest, kNoColor, kNoColor, kAllChannels, 256);
    benchmark::DoNotOptimize(I.Dest.ScanLine(0));
  }
  State.SetBytesProcessed(State.iterations() * int64_t{kWidth} * kHeight * 3);
}
BENCHMARK(BM_Blend)->Arg(2)->Arg(3)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_FeatherBlend(benchmark::State& State) {
  Images& I = Shared();
  for (auto _ : State) {
    TFeathering::FeatherBlend(I.Top, I.Bottom, I.Dest, I.Mask);
    benchmark::DoNotOptimize(I.Dest.ScanLine(0));
  }
  State.SetBytesProcessed(State.iterations() * int64_t{kWidth} * kHeight * 3);
}
BENCHMARK(BM_FeatherBlend)->Unit(benchmark::kMillisecond);

// The yardstick: memcpy of the three buffers a feather blend reads.
void BM_MemcpyThreeBuffers(benchmark::State& State) {
  Images& I = Shared();
  const size_t Size = static_cast<size_t>(I.Top.BytesPerLine()) * kHeight;
  for (auto _ : State) {
    std::memcpy(I.Dest.ScanLine(0), I.Top.ScanLine(0), Size);
    std::memcpy(I.Dest.ScanLine(0), I.Bottom.ScanLine(0), Size);
    std::memcpy(I.Dest.ScanLine(0), I.Mask.ScanLine(0), Size);
    benchmark::DoNotOptimize(I.Dest.ScanLine(0));
  }
}
BENCHMARK(BM_MemcpyThreeBuffers)->Unit(benchmark::kMillisecond);

}  // namespace

// The VEV operation on loaded 6000 x 4000 rasters, one benchmark per method.
#include "effects/EffectProcessor.h"

namespace {

void FillRaster(TDibGraphic& G, unsigned Seed) {
  G.NewImage(kWidth, kHeight, ifTrueColor, nullptr, 0, 0);
  // A smooth picture with some noise, like a photo: gradients plus small noise.
  std::mt19937 Rng(Seed);
  for (int Y = 0; Y < kHeight; ++Y) {
    uint8_t* Row = G.ScanLine(Y);
    for (int X = 0; X < kWidth; ++X) {
      const unsigned N = Rng() & 15;
      Row[3 * X] = static_cast<uint8_t>((X * 255 / kWidth + N) & 255);
      Row[3 * X + 1] = static_cast<uint8_t>((Y * 255 / kHeight + N) & 255);
      Row[3 * X + 2] = static_cast<uint8_t>(((X + Y) * 127 / kHeight + N) & 255);
    }
  }
}

struct VevItems {
  TImageItem Dark, Light, Result;
  VevItems() {
    FillRaster(*Dark.Graphic(), 11);
    FillRaster(*Light.Graphic(), 12);
  }
};

VevItems& SharedItems() {
  static VevItems I;
  return I;
}

void BM_DynamicRange(benchmark::State& State) {
  VevItems& I = SharedItems();
  TEffectProcessor Processor;
  for (auto _ : State) {
    Processor.DynamicRange(I.Result, I.Dark, I.Light, 64, static_cast<uint8_t>(State.range(0)));
    benchmark::DoNotOptimize(I.Result.Graphic()->Bits());
  }
}
BENCHMARK(BM_DynamicRange)
    ->Arg(vmNone)
    ->Arg(vmLight)
    ->Arg(vmHeavy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The effect table: every effect that works on pixels alone, run from a list
// entry on a fresh copy of the 6000 x 4000 picture, beside the plain copy
// (BM_EffectCopyOnly) that each run includes.
#include <string>

#include "effects/EffectList.h"

namespace {

TDibGraphic& EffectSource() {
  static TDibGraphic Source;
  if (Source.IsEmpty()) FillRaster(Source, 21);
  return Source;
}

void BM_EffectCopyOnly(benchmark::State& State) {
  TImageItem Item;
  for (auto _ : State) {
    Item.Graphic()->Assign(&EffectSource());
    benchmark::DoNotOptimize(Item.Graphic()->Bits());
  }
}
BENCHMARK(BM_EffectCopyOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A value that makes the effect do visible work.
double BenchValue(TEffect Effect) {
  switch (Effect) {
    case efGamma:
      return 1.8;
    case efLighten:
    case efSaturate:
      return 2;
    case efRotateFree:
      return 10;
    case efGaussianBlur:
      return 2;
    case efGray:
      return 1;
    case efPolarize:
      return 50;
    case efDenoise:
      return 1;
    default:
      return 30;
  }
}

void BM_Effect(benchmark::State& State, TEffect Effect) {
  TEffectObject Entry;
  Entry.SetEffect(Effect);
  Entry.SetEffectValue(BenchValue(Effect));
  Entry.SetCropRect({100, 100, 5900, 3900});
  Entry.ResizeSettings()->SetWidth(3000);
  Entry.ResizeSettings()->SetHeight(2000);
  for (TAutoLevelColor C : {alcRed, alcGreen, alcBlue}) Entry.AutoLevelColors()->AddValue(C, 90);
  TEffectProcessor Processor;
  TImageItem Item;
  for (auto _ : State) {
    Item.Graphic()->Assign(&EffectSource());
    try {
      Entry.Execute(&Item, &Processor);
    } catch (const std::exception& E) {
      State.SkipWithError(E.what());
      break;
    }
    benchmark::DoNotOptimize(Item.Graphic()->Bits());
  }
}

// File operations and effects without an operation of their own are left out.
const bool kEffectsRegistered = [] {
  for (int E = 1; E < kEffectCount; ++E) {
    const TEffect Effect = TEffect(E);
    if (Effect == efRedEye || (Effect >= efRename && Effect <= efLoad) || Effect == efDynamicRange)
      continue;
    benchmark::RegisterBenchmark(("BM_Effect/" + EffectValueNames()[E].substr(2)).c_str(),
                                 BM_Effect, Effect)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  return true;
}();

}  // namespace

// Picture frames: a three-layer design (a plain border, a rounded border
// filled with a tiled texture, an outer border with a soft drop shadow)
// rendered onto the 6000 x 4000 picture, beside the plain copy above.
#include "effects/FrameDesign.h"

namespace {

void BM_FrameThreeLayersWithShadow(benchmark::State& State) {
  TFrameDesign Design;
  Design.SetFramingStyle(frAdditive);
  TFramer* Plain = Design.AddFramer();
  Plain->SetFrameSize(2);
  Plain->SetFrameColor(0x202020);
  TFramer* Textured = Design.AddFramer();
  Textured->SetFrameSize(4);
  Textured->SetFrameStyle(fsRoundedRectangle);
  Textured->SetFrameFillStyle(ffsTexture);
  Textured->FrameTexture()->Bitmap() = TBitmap(64, 64);
  TFramer* Shadowed = Design.AddFramer();
  Shadowed->SetFrameSize(3);
  Shadowed->SetFrameColor(0xF0F0F0);
  Shadowed->SetDropShadow(true);
  Shadowed->SetShadowSize(3);
  TEffectProcessor Processor;
  TImageItem Item;
  for (auto _ : State) {
    Item.Graphic()->Assign(&EffectSource());
    Processor.Frame(Item, &Design);
    benchmark::DoNotOptimize(Item.Graphic()->Bits());
  }
  State.counters["width"] = Item.Graphic()->Width();
  State.counters["height"] = Item.Graphic()->Height();
}
BENCHMARK(BM_FrameThreeLayersWithShadow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
