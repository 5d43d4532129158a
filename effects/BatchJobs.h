// The job runner of batches: a number of independent work items spread over
// a few threads. Each job takes the next item when it is free; the jobs
// share nothing but the table of results, which the caller hears of one
// item at a time, so that it can keep it in the items' order.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vev {

// What one image of a batch left: its error line (when it failed) and the
// files it wrote.
struct TBatchImageResult {
  bool Failed = false;
  std::string ErrorLine;
  std::vector<std::string> OutputFiles;
};

// Jobs threads for Count items: 0 asks for one per core; never more than
// there are items, never fewer than one.
int EffectiveJobCount(int Jobs, int Count);

using TBatchWork = std::function<TBatchImageResult(int Job, int Item)>;
using TBatchFinished = std::function<void(int Item, const TBatchImageResult& Result)>;

// Runs Work for the items 0 .. Count - 1 on Jobs threads (one: the calling
// thread, items in order). Finished hears each result, one call at a time.
// An error escaping Work stops the jobs from taking further items and is
// raised again once every job has ended.
void RunBatchJobs(int Count, int Jobs, const TBatchWork& Work, const TBatchFinished& Finished);

}  // namespace vev
