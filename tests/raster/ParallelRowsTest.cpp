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
  ParallelRows(
      301, [](int) {},
      [&](int Done) {
        OtherThread |= std::this_thread::get_id() != Caller;
        Reports.push_back(Done);
      });
  ASSERT_FALSE(Reports.empty());
  EXPECT_FALSE(OtherThread);
  EXPECT_EQ(Reports.back(), 301);
  for (size_t I = 1; I < Reports.size(); ++I) EXPECT_LT(Reports[I - 1], Reports[I]);
}

TEST(ParallelRows, AWorkersErrorReachesTheCaller) {
  for (int Workers : {1, 4}) {
    TWorkers W(Workers);
    std::atomic<int> Rows{0};
    try {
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
