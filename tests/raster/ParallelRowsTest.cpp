/*
 * Checks the row scheduler of ParallelRows against a process-wide worker count, which each test
 * sets through TWorkers and resets to 0 on exit. Atomic counters show that each row runs exactly
 * once for several worker and row counts. Recorded progress callbacks show that progress reports
 * run on the calling thread with counts 1..N in order. RunBands is checked the same way over
 * bounds from SplitBands, and an exception thrown in one row must reach the caller.
 */
#include "raster/ParallelRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vev;

namespace {

// Restores the process-wide worker count when a test ends.
struct TWorkers {
  explicit TWorkers(int Count) { SetParallelWorkers(Count); }
  ~TWorkers() { SetParallelWorkers(0); }
};

}  // namespace

TEST(ParallelRows, EveryRowOnceWhateverTheWorkerCount) {
  for (int Workers : {1, 2, 3, 8})
    for (int Count : {0, 1, 7, 8, 17, 101, 1000}) {
      TWorkers W(Workers);
      // The counters are atomic because rows may run on several threads at once; a Count of 0
      // checks that no row body is called.
      std::vector<std::atomic<int>> Calls(static_cast<size_t>(Count));
      ParallelRows(Count, [&](int Y) { ++Calls[static_cast<size_t>(Y)]; });
      for (int Y = 0; Y < Count; ++Y)
        EXPECT_EQ(Calls[static_cast<size_t>(Y)].load(), 1)
            << "row " << Y << " of " << Count << ", " << Workers << " workers";
    }
}

TEST(ParallelRows, ProgressRisesOnTheCallingThreadToTheEnd) {
  TWorkers W(3);
  const std::thread::id Caller = std::this_thread::get_id();
  std::vector<int> Reports;
  bool OtherThread = false;
  // With an empty row body, the progress callback is the only thing left to observe across 301
  // rows and 3 workers.
  ParallelRows(
      301, [](int) {},
      [&](int Done) {
        OtherThread |= std::this_thread::get_id() != Caller;
        Reports.push_back(Done);
      });
  EXPECT_FALSE(OtherThread);
  // Every count once, in order: the reports of a single thread.
  std::vector<int> Counts(301);
  for (int I = 0; I < 301; ++I) Counts[static_cast<size_t>(I)] = I + 1;
  EXPECT_EQ(Reports, Counts);
}

TEST(ParallelRows, BandsCoverTheRowsAndReportEveryCountOnTheCallingThread) {
  TWorkers W(3);
  // 101 rows give four bounds, so three bands from 0 to 101.
  const std::vector<int> Bounds = SplitBands(101, 16);
  ASSERT_EQ(Bounds.size(), 4u);
  EXPECT_EQ(Bounds.front(), 0);
  EXPECT_EQ(Bounds.back(), 101);
  EXPECT_EQ(SplitBands(20, 16).size(), 2u);  // too few rows for a second band
  std::vector<std::atomic<int>> Calls(101);
  const std::thread::id Caller = std::this_thread::get_id();
  std::vector<int> Reports;
  bool OtherThread = false;
  RunBands(
      Bounds,
      [&](int Begin, int End, const TRowDone& RowDone) {
        for (int Y = Begin; Y < End; ++Y) {
          ++Calls[static_cast<size_t>(Y)];
          // Each RowDone call counts one finished row, and the caller turns these calls into the
          // Done reports checked below.
          RowDone();
        }
      },
      [&](int Done) {
        OtherThread |= std::this_thread::get_id() != Caller;
        Reports.push_back(Done);
      });
  for (int Y = 0; Y < 101; ++Y) EXPECT_EQ(Calls[static_cast<size_t>(Y)].load(), 1) << Y;
  EXPECT_FALSE(OtherThread);
  ASSERT_EQ(Reports.size(), 101u);
  for (int I = 0; I < 101; ++I) EXPECT_EQ(Reports[static_cast<size_t>(I)], I + 1);
}

TEST(ParallelRows, AWorkersErrorReachesTheCaller) {
  for (int Workers : {1, 4}) {
    TWorkers W(Workers);
    std::atomic<int> Rows{0};
    try {
      // Row 250 throws while other rows may already be running or done, so the test checks only an
      // upper bound on Rows.
      ParallelRows(500, [&](int Y) {
        ++Rows;
        if (Y == 250) throw std::runtime_error("row 250");
      });
      FAIL() << "no error";
    } catch (const std::runtime_error& E) {
      EXPECT_STREQ(E.what(), "row 250");
    }
    EXPECT_LE(Rows.load(), 500);
  }
}
