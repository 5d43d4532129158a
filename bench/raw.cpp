// Opening a 24-megapixel camera DNG at full size: the converter library alone
// (read_raw writing its pixmap) against the whole road through the image item
// (settings, converter, pixmap read back, post-processing, orientation). The
// difference is our side's share.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "DngFixture.h"
#include "effects/ProgramStartup.h"
#include "formats/RawGraphic.h"
#include "model/ImageItem.h"

namespace {

namespace fs = std::filesystem;
using namespace vev;

using TReadRaw = int32_t (*)(const char*, const char*, int32_t, int32_t, int32_t, int32_t, float,
                             float, float, float, float);

const std::string& Camera24MP() {
  static const std::string File = [] {
    const std::string Name =
        (fs::temp_directory_path() / ("vev-bench-24mp-" + std::to_string(::getpid()) + ".dng"))
            .string();
    test::TDngLayout Layout;
    Layout.Width = 6000;
    Layout.Height = 4000;
    Layout.Bits = 12;
    Layout.Picture = [](int X, int Y) {
      return test::TLinearRgb{(X % 600) / 600.0, (Y % 400) / 400.0, ((X + Y) % 1000) / 1000.0};
    };
    test::WriteDng(Name, Layout);
    std::atexit([] { fs::remove(Camera24MP()); });
    return Name;
  }();
  return File;
}

TProgramUnits& Units() {
  static TProgramUnits U;
  return U;
}

void ConverterAlone(benchmark::State& State) {
  Units();
  void* Library = ::dlopen(RawConverterPath().c_str(), RTLD_NOW | RTLD_NODELETE);
  const auto ReadRaw = reinterpret_cast<TReadRaw>(::dlsym(Library, "read_raw"));
  const std::string Out = fs::temp_directory_path() / "vev-bench-24mp.ppm";
  for (auto _ : State) {
    if (ReadRaw(Camera24MP().c_str(), Out.c_str(), 0, 1, 1, 0, 0.7f, 1, 1, 1, 1) != 0)
      State.SkipWithError("conversion failed");
  }
  fs::remove(Out);
  ::dlclose(Library);
}

void ThroughTheItem(benchmark::State& State) {
  Units();
  for (auto _ : State) {
    TImageItem Item;
    Item.SetFileName(Camera24MP());
    Item.LoadImage(0);
    if (Item.Graphic()->Width() != 6000) State.SkipWithError(Item.LoadProblem().c_str());
  }
}

// What handing the picture over through the temporary pixmap costs: the
// converter writing 72 MB and the pixmap reader reading them back.
void PixmapHandoff(benchmark::State& State) {
  Units();
  const std::string File = fs::temp_directory_path() / "vev-bench-handoff.ppm";
  const std::string Samples(size_t{6000} * 4000 * 3, '\x80');
  for (auto _ : State) {
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    std::fprintf(Out, "P6\n6000 4000\n255\n");
    std::fwrite(Samples.data(), 1, Samples.size(), Out);
    std::fclose(Out);
    TPpmGraphic Picture;
    Picture.LoadFromFile(File);
    fs::remove(File);
    benchmark::DoNotOptimize(Picture.Width());
  }
}

}  // namespace

BENCHMARK(PixmapHandoff)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ConverterAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ThroughTheItem)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
