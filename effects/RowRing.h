// A ring of picture rows handed from one producer thread to one consumer:
// the producer claims rows in order, fills them and publishes them; the
// consumer reads published rows and releases them once done, which frees
// their places for rows further down. A failure on either side ends the
// other's waiting: the producer's error reaches the consumer at its next
// read, and a cancelled ring stops the producer at its next claim.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace vev {

class TRowRing {
 public:
  // Capacity rows of RowBytes bytes each.
  TRowRing(size_t RowBytes, int Capacity);
  TRowRing(const TRowRing&) = delete;
  TRowRing& operator=(const TRowRing&) = delete;

  int Capacity() const { return FCapacity; }
  // Producer: waits until rows First .. First + Count - 1 have places and
  // fills Rows with them; false when the ring was cancelled.
  bool Claim(int First, int Count, uint8_t** Rows);
  // Producer: rows below UpTo are ready.
  void Publish(int UpTo);
  // Producer: the rows will not come; the consumer's next wait raises Error.
  void Fail(std::exception_ptr Error);
  // Consumer: row Y once published (raises the producer's error instead).
  uint8_t* Row(int Y);
  // Consumer: rows below UpTo are no longer needed.
  void Release(int UpTo);
  // Consumer: stop the producer.
  void Cancel();

 private:
  uint8_t* Place(int Y) { return FData.data() + static_cast<size_t>(Y % FCapacity) * FRowBytes; }
  size_t FRowBytes;
  int FCapacity;
  std::vector<uint8_t> FData;
  std::mutex FLock;
  std::condition_variable FChanged;
  int FReady = 0;
  int FReleased = 0;
  bool FCancelled = false;
  std::exception_ptr FError;
};

}  // namespace vev
