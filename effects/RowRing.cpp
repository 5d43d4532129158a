/*
 * Hands rows from one producer thread to one consumer. One mutex guards the ready and released
 * counters, the cancel flag and the error. Each change wakes all waiters on the single condition
 * variable, and each side then checks its own condition again.
 */
#include "effects/RowRing.h"

namespace vev {

TRowRing::TRowRing(size_t RowBytes, int Capacity)
    : FRowBytes(RowBytes), FCapacity(Capacity), FData(RowBytes * static_cast<size_t>(Capacity)) {}

bool TRowRing::Claim(int First, int Count, uint8_t** Rows) {
  std::unique_lock<std::mutex> Guard(FLock);
  // Row Y lives at place Y % capacity, so a claim may only reach below FReleased + FCapacity; e.g.
  // capacity 8 with rows 0..3 released allows rows up to 11.
  FChanged.wait(Guard, [&] { return FCancelled || First + Count <= FReleased + FCapacity; });
  if (FCancelled) return false;
  for (int K = 0; K < Count; ++K) Rows[K] = Place(First + K);
  return true;
}

void TRowRing::Publish(int UpTo) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FReady = UpTo;
  }
  FChanged.notify_all();
}

void TRowRing::Fail(std::exception_ptr Error) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FError = std::move(Error);
  }
  FChanged.notify_all();
}

uint8_t* TRowRing::Row(int Y) {
  std::unique_lock<std::mutex> Guard(FLock);
  FChanged.wait(Guard, [&] { return Y < FReady || FError; });
  // Y still unready here means the wait ended on an error; rows published before a failure are
  // still returned.
  if (Y >= FReady) std::rethrow_exception(FError);
  return Place(Y);
}

void TRowRing::Release(int UpTo) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (UpTo > FReleased) FReleased = UpTo;
  }
  FChanged.notify_all();
}

void TRowRing::Cancel() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCancelled = true;
  }
  FChanged.notify_all();
}

}  // namespace vev
