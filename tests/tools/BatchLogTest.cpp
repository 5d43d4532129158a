// The records of batch log parts: written, read back, joined; slices.
#include "tools/BatchLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileBytes.h"
#include "tools/Cli.h"

using namespace vev;
namespace fs = std::filesystem;

// ParseSlice accepts "K/N" with 1 <= K <= N. It throws EUsage for zero, K above N, signs, a
// missing side, trailing or leading characters and empty text.
TEST(BatchSlices, TextAndTheUnitsASliceTakes) {
  const struct {
    const char* Text;
    int K, N;
  } Good[] = {{"1/1", 1, 1}, {"1/4", 1, 4}, {"4/4", 4, 4}, {"12/40", 12, 40}};
  for (const auto& G : Good) {
    const TSlice S = ParseSlice(G.Text);
    EXPECT_EQ(S.K, G.K) << G.Text;
    EXPECT_EQ(S.N, G.N) << G.Text;
  }
  for (const char* Bad : {"0/4", "5/4", "1/0", "-1/2", "1/", "/2", "2", "a/b", "1/2x", " 1/2", ""})
    EXPECT_THROW(ParseSlice(Bad), EUsage) << Bad;
  // Slice 2 of 3 takes the 2nd, 5th, 8th ... unit (indexes from 0).
  const TSlice S{2, 3};
  std::string Taken;
  for (int I = 0; I < 9; ++I) Taken += S.Takes(I) ? '1' : '.';
  EXPECT_EQ(Taken, ".1..1..1.");
}

// Sources and outputs hold tabs, newlines and backslashes. The format must escape them so that
// each record stays one line whose only '\n' is the final one.
TEST(BatchRecords, RoundTripWithAwkwardNames) {
  const TBatchRecord Records[] = {
      {0, 3, false, "in/a.jpg", {"out/a.jpg"}, ""},
      {1, 3, false, "in/tab\there.jpg", {"out/tab\there.jpg", "out/x\\y.jpg"}, ""},
      {2, 3, true, "in/line\nbreak.jpg", {}, "in/line\nbreak.jpg: Cannot read the image (0)"},
      {2, 3, false, "in/empty.jpg", {}, ""},
  };
  for (const TBatchRecord& R : Records) {
    const std::string Line = FormatBatchRecord(R);
    ASSERT_EQ(Line.back(), '\n');
    EXPECT_EQ(Line.find('\n'), Line.size() - 1) << Line;
    TBatchRecord Back;
    // The line is parsed without its '\n', as a line reader would hand it over.
    ASSERT_TRUE(ParseBatchRecord(Line.substr(0, Line.size() - 1), Back)) << Line;
    EXPECT_EQ(Back.Index, R.Index);
    EXPECT_EQ(Back.Total, R.Total);
    EXPECT_EQ(Back.Failed, R.Failed);
    EXPECT_EQ(Back.Source, R.Source);
    EXPECT_EQ(Back.Outputs, R.Outputs);
    EXPECT_EQ(Back.ErrorLine, R.ErrorLine);
  }
  // Fields are index, total, "ok" or "failed", source, then outputs, all tab-separated. An
  // embedded tab is written as backslash-t and a backslash is doubled.
  EXPECT_EQ(FormatBatchRecord(Records[1]),
            "1\t3\tok\tin/tab\\there.jpg\tout/tab\\there.jpg\tout/x\\\\y.jpg\n");
  EXPECT_EQ(BatchLogLine(Records[1]), "in/tab\\there.jpg -> out/tab\\there.jpg, out/x\\\\y.jpg");
  EXPECT_EQ(BatchLogLine(Records[2]), "in/line\\nbreak.jpg: Cannot read the image (0)");
}

// Refused lines include too few fields, an index not below the total, a zero or negative total,
// non-numbers, an unknown status, a failed record with the wrong number of fields after the
// source, and a total too large for int.
TEST(BatchRecords, LinesThatAreNoRecordAreRefused) {
  TBatchRecord R;
  for (const char* Bad :
       {"", "0\t1\tok", "1\t1\tok\ta", "0\t0\tok\ta", "-1\t2\tok\ta", "x\t2\tok\ta",
        "0\t2\tdone\ta", "0\t2\tfailed\ta", "0\t2\tfailed\ta\tb\tc", "0\t99999999999\tok\ta"})
    EXPECT_FALSE(ParseBatchRecord(Bad, R)) << Bad;
}

// The parts' records are joined sorted by image index. The unterminated last line of part 2 counts
// as no record, so image 3 is missing. The success recorded for image 0 in the 1-of-1 part wins
// over the failure in part 1, so Failed is 0. notes.log has no part name, so it is neither read
// nor removed.
TEST(BatchRecords, PartsJoinInImageOrderAndACutLineIsNoRecord) {
  // The process id in the folder name keeps concurrent test runs apart.
  const fs::path Dir = fs::temp_directory_path() / ("vev-batch-log-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  {
    TBatchLogPart One(BatchLogPartName(Dir.string(), {1, 2}), {});
    One.Append({2, 4, false, "c", {"C"}, ""});
    One.Append({0, 4, true, "a", {}, "a: broken (0)"});
    TBatchLogPart Two(BatchLogPartName(Dir.string(), {2, 2}), {{1, 4, false, "b", {"B"}, ""}});
  }
  // A record cut short by a kill, and an older part where image 0 succeeded.
  std::ofstream(Dir / "vev-batch-2-of-2.log", std::ios::app) << "3\t4\tok\td\tD";
  std::ofstream(Dir / "vev-batch-1-of-1.log") << "0\t4\tok\ta\tA\n";
  std::ofstream(Dir / "notes.log") << "3\t4\tok\td\tD\n";
  const TJoinedLog Joined = JoinBatchLogs(Dir.string());
  EXPECT_EQ(Joined.Total, 4);
  EXPECT_EQ(Joined.Failed, 0);
  EXPECT_EQ(Joined.Missing, std::vector<int>{3});
  EXPECT_EQ(test::ReadFileBytes(Dir / "vev-batch.log"), "a -> A\nb -> B\nc -> C\n");
  RemoveBatchLogParts(Dir.string());
  EXPECT_TRUE(ReadBatchLogParts(Dir.string()).empty());
  EXPECT_TRUE(fs::exists(Dir / "notes.log"));
  fs::remove_all(Dir);
}
