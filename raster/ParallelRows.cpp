#include "raster/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vev {

namespace {

std::atomic<int> GWorkers{0};

// The rows still to hand out and the first error any thread met.
struct TRowQueue {
  explicit TRowQueue(int Rows) : Count(Rows) {}
  const int Count;
  std::atomic<int> Next{0};
  std::atomic<int> Done{0};
  std::atomic<bool> Failed{false};
  std::mutex ErrorLock;
  std::exception_ptr Error;

  // Runs rows until none is left or a thread has failed.
  template <class TAfterRow>
  void Work(const std::function<void(int)>& Row, TAfterRow AfterRow) {
    try {
      for (int Y = Next++; Y < Count && !Failed.load(); Y = Next++) {
        Row(Y);
        ++Done;
        AfterRow();
      }
    } catch (...) {
      std::lock_guard<std::mutex> Guard(ErrorLock);
      if (!Error) Error = std::current_exception();
      Failed = true;
    }
  }
};

}  // namespace

int ParallelWorkers() {
  const int Set = GWorkers.load();
  if (Set > 0) return Set;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void SetParallelWorkers(int Count) {
  GWorkers = std::max(0, Count);
}

void ParallelRows(int Count, const std::function<void(int Y)>& Row,
                  const std::function<void(int Done)>& Progress, int MinPerThread) {
  if (Count <= 0) return;
  const int Helpers = std::min(ParallelWorkers(), Count / std::max(1, MinPerThread)) - 1;
  TRowQueue Queue(Count);
  std::vector<std::thread> Threads;
  Threads.reserve(static_cast<size_t>(std::max(0, Helpers)));
  try {
    for (int I = 0; I < Helpers; ++I) Threads.emplace_back([&] { Queue.Work(Row, [] {}); });
  } catch (...) {
    // No thread to be had: the calling thread does the rest alone.
  }
  // Every count is reported once, in order, so that the reports are those of
  // one thread; they come in bursts when the helpers are ahead.
  int Reported = 0;
  auto CatchUp = [&](int Done) {
    if (!Progress) return;
    while (Reported < Done) Progress(++Reported);
  };
  Queue.Work(Row, [&] { CatchUp(Queue.Done.load()); });
  for (std::thread& T : Threads) T.join();
  if (Queue.Error) std::rethrow_exception(Queue.Error);
  CatchUp(Count);
}

std::vector<int> SplitBands(int Count, int MinRows) {
  const int Bands = std::max(1, std::min(ParallelWorkers(), Count / std::max(1, MinRows)));
  std::vector<int> Bounds;
  for (int K = 0; K <= Bands; ++K)
    Bounds.push_back(static_cast<int>(int64_t{std::max(0, Count)} * K / Bands));
  return Bounds;
}

void RunBands(const std::vector<int>& Bounds,
              const std::function<void(int Begin, int End, const TRowDone& RowDone)>& Band,
              const std::function<void(int Done)>& Progress) {
  if (Bounds.size() < 2) return;
  const std::thread::id Caller = std::this_thread::get_id();
  std::atomic<int> Done{0};
  int Reported = 0;
  auto CatchUp = [&](int Finished) {
    if (!Progress) return;
    while (Reported < Finished) Progress(++Reported);
  };
  const TRowDone RowDone = [&] {
    const int Finished = ++Done;
    if (std::this_thread::get_id() == Caller) CatchUp(Finished);
  };
  ParallelRows(
      static_cast<int>(Bounds.size()) - 1,
      [&](int K) {
        Band(Bounds[static_cast<size_t>(K)], Bounds[static_cast<size_t>(K) + 1], RowDone);
      },
      {}, 1);
  CatchUp(Bounds.back() - Bounds.front());
}

}  // namespace vev
