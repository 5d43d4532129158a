// The rows of a band shared between two cores: one helper thread, started
// once, takes the first half of each band's rows while the calling thread
// does the rest. For work whose rows are independent (each row's bytes
// depend only on its inputs), so the split changes no byte.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vev {

class TBandSplit {
 public:
  TBandSplit();
  ~TBandSplit();
  TBandSplit(const TBandSplit&) = delete;
  TBandSplit& operator=(const TBandSplit&) = delete;

  // Work(First, End) for rows First .. End - 1 of 0 .. Count - 1, split in
  // two when Count is at least 2 * MinRows; returns when both halves are
  // done, raising the first error either raised.
  void Run(int Count, int MinRows, const std::function<void(int First, int End)>& Work);

 private:
  void Serve();
  std::mutex FLock;
  std::condition_variable FChanged;
  const std::function<void(int, int)>* FWork = nullptr;
  int FEnd = 0;
  bool FBusy = false;
  bool FStop = false;
  std::exception_ptr FError;
  std::thread FHelper;
};

}  // namespace vev
