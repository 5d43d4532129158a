// vev-cli batch LIST FILES|FOLDER... [-o FOLDER] [--jobs N] [--slice K/N]
//               [--resume] [--effect NAME[=VALUE]]...
// vev-cli batch --merge-logs FOLDER
//
// Runs the stored effect list LIST (then the effects given with --effect;
// LIST may be left out when they are given) over every picture given: the files as named, the
// pictures of each folder in the order of their names. Results go into FOLDER under the pictures'
// names, or over the pictures themselves without -o. Images are processed
// --jobs at a time (default: one per core) with the results of a run one at
// a time. --slice K/N takes every N-th image starting at the K-th, so that
// N independent runs (on other machines too) share the work; each writes
// its own log part into FOLDER, and --merge-logs joins the parts into
// FOLDER/vev-batch.log. --resume skips the images whose results an earlier,
// interrupted run completed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/BatchLog.h"
#include "tools/ProgressBar.h"

namespace vev {

// The words batch and merge-batch share.
struct TBatchArguments {
  std::vector<std::string> Positional, Effects;
  std::string Output, PairBy = "name";
  int Jobs = 0;  // one per core
  TSlice Slice;
  bool Sliced = false, Resume = false, MergeLogs = false;
  std::optional<int> Value, Quality;
  std::optional<uint8_t> Method;
};

// Allowed: the options the command takes ("--effect", "--pair-by", ...).
TBatchArguments ParseBatchArguments(const std::vector<std::string>& Args,
                                    const std::vector<std::string>& Allowed);

// The pictures of Inputs: files as given, a folder's pictures (files of a
// registered image extension, hidden files left out) sorted by name.
std::vector<std::string> ExpandPictures(const std::vector<std::string>& Inputs);

// The end of a batch: exit code 0 when nothing failed, else one line on
// Err naming the count and the log.
int FinishBatch(const TBatchArguments& A, int Failed, int Processed, std::ostream& Err,
                const char* Units = "images");

// Args: the words after "batch".
int CommandBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
                 TProgressBar& Bar);

}  // namespace vev
