/*
 * Spreads independent work items over threads. Each job pulls the next index from a shared atomic
 * counter, and results are reported under one mutex. The first exception stops further pulls and
 * is rethrown after every job has ended.
 */
#include "effects/BatchJobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace vev {

int EffectiveJobCount(int Jobs, int Count) {
  if (Jobs <= 0) Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Clamps to the item count: Jobs 8 with Count 3 gives 3. Count 0 still gives 1, and that job
  // takes no item.
  return std::max(1, std::min(Jobs, Count));
}

void RunBatchJobs(int Count, int Jobs, const TBatchWork& Work, const TBatchFinished& Finished) {
  Jobs = EffectiveJobCount(Jobs, Count);
  std::atomic<int> Next{0};
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::exception_ptr Error;
  auto Job = [&](int JobIndex) {
    try {
      for (int Item; !Stop && (Item = Next++) < Count;) {
        const TBatchImageResult Result = Work(JobIndex, Item);
        const std::lock_guard<std::mutex> Guard(Lock);
        if (Finished) Finished(Item, Result);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> Guard(Lock);
      // Only the first exception is kept; later ones from other jobs are dropped.
      if (!Error) Error = std::current_exception();
      Stop = true;
    }
  };
  if (Jobs == 1) {
    Job(0);
  } else {
    std::vector<std::thread> Threads;
    for (int J = 0; J < Jobs; ++J) Threads.emplace_back(Job, J);
    for (std::thread& T : Threads) T.join();
  }
  if (Error) std::rethrow_exception(Error);
}

}  // namespace vev
