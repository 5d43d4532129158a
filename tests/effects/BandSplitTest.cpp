/*
 * Tests for TBandSplit::Run, which passes a callback half-open row ranges [First, End) covering a
 * row count, given a minimum number of rows per side. The first test checks that every row is
 * covered exactly once, including for a count of 0 and for counts that do not split evenly. The
 * second checks that an exception thrown inside any range comes out of Run, and that the same
 * helper still works afterwards.
 */
#include "effects/BandSplit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

using namespace vev;

TEST(BandSplit, EveryRowIsDoneOnceWhateverTheCount) {
  TBandSplit Split;
  for (const int Count : {0, 1, 2, 7, 15, 16, 17, 64, 101})
    for (const int MinRows : {1, 8}) {
      // Each row's counter ends at 1 only if exactly one range covered it, so a missed row shows
      // as 0 and a row covered twice shows as 2.
      std::vector<int> Done(static_cast<size_t>(Count));
      Split.Run(Count, MinRows, [&](int First, int End) {
        for (int R = First; R < End; ++R) ++Done[static_cast<size_t>(R)];
      });
      EXPECT_EQ(Done, std::vector<int>(static_cast<size_t>(Count), 1))
          << Count << " rows, at least " << MinRows << " a side";
    }
}

TEST(BandSplit, AnErrorOfEitherHalfReachesTheCaller) {
  TBandSplit Split;
  for (const int FailingRow : {0, 9, 19}) {
    try {
      Split.Run(20, 2, [&](int First, int End) {
        if (First <= FailingRow && FailingRow < End) throw std::runtime_error("row failed");
      });
      ADD_FAILURE() << "no error for row " << FailingRow;
    } catch (const std::runtime_error& E) {
      EXPECT_STREQ(E.what(), "row failed");
    }
  }
  // The helper still serves afterwards.
  int Rows = 0;
  Split.Run(20, 2, [&](int First, int End) {
    // The ranges may run on different threads, so the shared total is only updated under a lock.
    static std::mutex Lock;
    std::lock_guard<std::mutex> Guard(Lock);
    Rows += End - First;
  });
  EXPECT_EQ(Rows, 20);
}
