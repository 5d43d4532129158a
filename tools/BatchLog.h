// The logs of command-line batches. Every run writes one record per finished
// image into its log part in the output folder, "vev-batch-K-of-N.log" for
// slice K of N (a run over everything is slice 1 of 1). A record is appended
// with one write once the image's results are complete, so a record names
// only whole results and survives a killed run: it is what --resume trusts.
// The parts of all slices join into "vev-batch.log", one line per image in
// the order of the images.
//
// A record: index, total, "ok" or "failed", source, then the written files
// or the error line, separated by tabs; tabs, line breaks and backslashes
// inside the fields are written as \t, \n and \\.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vev {

struct TSlice {
  int K = 1, N = 1;
  // Slice K takes every N-th unit starting at the K-th.
  bool Takes(int Index) const { return Index % N == K - 1; }
};

// "K/N" with 1 <= K <= N; raises EUsage otherwise.
TSlice ParseSlice(const std::string& Text);

struct TBatchRecord {
  int Index = 0, Total = 0;
  bool Failed = false;
  std::string Source;
  std::vector<std::string> Outputs;
  std::string ErrorLine;
};

std::string FormatBatchRecord(const TBatchRecord& Record);
// False for a line that is no whole record (a part cut short, other text).
bool ParseBatchRecord(const std::string& Line, TBatchRecord& Record);
// The line of the joined log: "SOURCE -> OUTPUT[, OUTPUT...]" or the error line.
std::string BatchLogLine(const TBatchRecord& Record);

std::string BatchLogPartName(const std::string& Folder, const TSlice& Slice);
std::string BatchLogName(const std::string& Folder);

// The records of every log part in Folder, by image; an image's successful
// record wins over a failed one.
std::map<int, TBatchRecord> ReadBatchLogParts(const std::string& Folder);
// Removes every log part in Folder but the file Keep (when given).
void RemoveBatchLogParts(const std::string& Folder, const std::string& Keep = "");

// A log part open for appending; starts it afresh with Carried (records of
// images this run skips).
class TBatchLogPart {
 public:
  TBatchLogPart(const std::string& FileName, const std::vector<TBatchRecord>& Carried);
  ~TBatchLogPart();
  TBatchLogPart(const TBatchLogPart&) = delete;
  TBatchLogPart& operator=(const TBatchLogPart&) = delete;
  void Append(const TBatchRecord& Record);

 private:
  std::string FFileName;
  int FHandle = -1;
};

struct TJoinedLog {
  int Total = 0, Failed = 0;
  std::vector<int> Missing;  // images without a record
};
// Joins the parts of Folder into its "vev-batch.log" (written whole).
TJoinedLog JoinBatchLogs(const std::string& Folder);

}  // namespace vev
