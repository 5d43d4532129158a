/*
 * Splits one band of rows between the caller and a helper thread. Run publishes the work and the
 * first half's end under FLock, does the second half itself, then waits on FChanged for FBusy to
 * clear. Serve runs the published half outside the lock and stores its exception. The destructor
 * sets FStop and joins the helper.
 */
#include "effects/BandSplit.h"

namespace vev {

TBandSplit::TBandSplit() : FHelper([this] { Serve(); }) {}

TBandSplit::~TBandSplit() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FHelper.join();
}

void TBandSplit::Serve() {
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    FChanged.wait(Guard, [this] { return FStop || FBusy; });
    if (FStop) return;
    const std::function<void(int, int)>& Work = *FWork;
    const int End = FEnd;
    Guard.unlock();
    std::exception_ptr Error;
    try {
      Work(0, End);
    } catch (...) {
      Error = std::current_exception();
    }
    Guard.lock();
    FError = Error;
    FBusy = false;
    FChanged.notify_all();
  }
}

void TBandSplit::Run(int Count, int MinRows, const std::function<void(int, int)>& Work) {
  // For Count 9 and MinRows 5, 9 < 10, so the caller does every row.
  if (Count < 2 * MinRows) {
    Work(0, Count);
    return;
  }
  const int Half = Count / 2;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FWork = &Work;
    FEnd = Half;
    FBusy = true;
    FError = nullptr;
  }
  FChanged.notify_all();
  std::exception_ptr Mine;
  try {
    Work(Half, Count);
  } catch (...) {
    Mine = std::current_exception();
  }
  std::unique_lock<std::mutex> Guard(FLock);
  FChanged.wait(Guard, [this] { return !FBusy; });
  // When both halves fail, the helper's error wins.
  if (FError) std::rethrow_exception(FError);
  if (Mine) std::rethrow_exception(Mine);
}

}  // namespace vev
