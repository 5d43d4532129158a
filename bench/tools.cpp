// vev-cli batch over 40 photos with one job and with two: the throughput
// (photos per second) and the peak memory of the run. Each run is a child
// process of its own, so its peak resident size (getrusage of the child) is
// the run's alone; what a second job adds is the difference of the two runs'.
//
// The photos are VEV_BENCH_MP megapixels (default 3; 12 for the full size)
// with a 3:2 aspect, written once as JPEGs into a temporary folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "effects/ProgramStartup.h"
#include "model/ImageItem.h"
#include "raster/DibGraphic.h"
#include "tools/Cli.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 40;

double Megapixels() {
  const char* Text = std::getenv("VEV_BENCH_MP");
  const double Mp = Text ? std::atof(Text) : 3.0;
  return Mp > 0 ? Mp : 3.0;
}

// The units start once, in the benchmark process; the runs inherit them.
void StartUnits() {
  static const TProgramUnits Units;
}

fs::path PhotoFolder() {
  static const fs::path Folder = [] {
    StartUnits();
    const fs::path Dir =
        fs::temp_directory_path() / ("vev-bench-batch-" + std::to_string(::getpid()));
    fs::create_directories(Dir / "in");
    const int Height = static_cast<int>(std::lround(std::sqrt(Megapixels() * 1e6 / 1.5)));
    const int Width = Height * 3 / 2;
    TDibGraphic G;
    G.NewImage(Width, Height, ifTrueColor, nullptr, 0, 0);
    for (int I = 0; I < kPhotos; ++I) {
      for (int Y = 0; Y < Height; ++Y) {
        uint8_t* Row = G.ScanLine(Y);
        for (int X = 0; X < Width * 3; ++X)
          Row[X] = static_cast<uint8_t>((X * 5 + Y * 3 + I * 17) ^ (X * Y >> 9));
      }
      std::ostringstream Name;
      Name << "p" << 100 + I << ".jpg";
      TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 0, 90, false, false,
                              (Dir / "in" / Name.str()).string());
    }
    // Kept apart from the static, which is gone by the time atexit handlers run.
    static const std::string* const Removed = new std::string(Dir.string());
    std::atexit([] {
      std::error_code Ec;
      fs::remove_all(*Removed, Ec);
    });
    return Dir;
  }();
  return Folder;
}

// One batch in a child process; gives its wall time and peak resident size.
void RunBatch(int Jobs, double& Seconds, long& PeakKiB) {
  const fs::path Dir = PhotoFolder();
  fs::remove_all(Dir / "out");
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Child = ::fork();
  if (Child == 0) {
    std::ostringstream Out, Err;
    const int Code = RunCli(
        {"batch", (Dir / "in").string(), "--effect", "auto-levels=-10", "--effect", "sharpen=10",
         "--effect", "saturate=2", "-o", (Dir / "out").string(), "--jobs", std::to_string(Jobs)},
        Out, Err);
    if (Code != 0) std::cerr << Err.str();
    ::_exit(Code);
  }
  int Status = 0;
  rusage Usage{};
  ::wait4(Child, &Status, 0, &Usage);
  Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  PeakKiB = Usage.ru_maxrss;
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) PeakKiB = -1;
}

void BM_Batch(benchmark::State& State) {
  const int Jobs = static_cast<int>(State.range(0));
  long Peak = 0;
  for (auto _ : State) {
    double Seconds = 0;
    RunBatch(Jobs, Seconds, Peak);
    if (Peak < 0) State.SkipWithError("the batch failed");
    State.SetIterationTime(Seconds);
  }
  State.SetItemsProcessed(State.iterations() * kPhotos);
  State.counters["megapixels"] = Megapixels();
  State.counters["peak_MiB"] = double(Peak) / 1024;
}

BENCHMARK(BM_Batch)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
