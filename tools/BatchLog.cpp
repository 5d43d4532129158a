/*
 * Reads and writes the batch log records described in the header, each a tab-separated line whose
 * fields are escaped so that a tab or line break can only be a separator. TBatchLogPart truncates
 * a part file, writes the carried records, then adds one formatted record per Append call.
 * ReadBatchLogParts scans every part file in a folder, keeps only lines that end in a line break,
 * and merges them by image index. JoinBatchLogs turns that map into the joined log file and the
 * list of images that have no record.
 */
#include "tools/BatchLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/SafeFile.h"
#include "tools/Cli.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartPrefix = "vev-batch-";
constexpr const char* kPartSuffix = ".log";

std::string Escape(const std::string& Text) {
  std::string Out;
  for (char C : Text) {
    if (C == '\\')
      Out += "\\\\";
    else if (C == '\t')
      Out += "\\t";
    else if (C == '\n')
      Out += "\\n";
    else if (C == '\r')
      Out += "\\r";
    else
      Out += C;
  }
  return Out;
}

// Reverses Escape: a backslash followed by t, n or r gives the control character, and a backslash
// followed by anything else gives that character. A lone backslash at the very end is kept as it
// is.
std::string Unescape(const std::string& Text) {
  std::string Out;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\\' || I + 1 == Text.size()) {
      Out += Text[I];
      continue;
    }
    const char C = Text[++I];
    Out += C == 't' ? '\t' : C == 'n' ? '\n' : C == 'r' ? '\r' : C;
  }
  return Out;
}

// Always returns at least one field. An empty line gives one empty field, and two tabs in a row
// give an empty field between them, so "1<TAB>2" gives {"1", "2"}.
std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> Fields;
  size_t Start = 0;
  for (size_t At; (At = Line.find('\t', Start)) != std::string::npos; Start = At + 1)
    Fields.push_back(Line.substr(Start, At - Start));
  Fields.push_back(Line.substr(Start));
  return Fields;
}

// from_chars takes no sign "+" and no whitespace, the whole text must be consumed, overflow fails
// with result_out_of_range, and negatives are refused. So "7" passes, while "07x", "-1" and ""
// fail.
bool ParseInt(const std::string& Text, int& Value) {
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  return Ec == std::errc() && Ptr == End && Value >= 0;
}

// Only the shape is checked: the prefix, the ".log" suffix, something between them, and "-of-"
// somewhere. K and N themselves are not parsed.
bool IsPartName(const std::string& Name) {
  const std::string Prefix = kPartPrefix, Suffix = kPartSuffix;
  return Name.size() > Prefix.size() + Suffix.size() && Name.rfind(Prefix, 0) == 0 &&
         Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0 &&
         Name.find("-of-") != std::string::npos;
}

std::vector<fs::path> PartFiles(const std::string& Folder) {
  std::vector<fs::path> Parts;
  std::error_code Ec;
  // With the error_code overload an unreadable or missing folder yields no entries instead of
  // throwing. The sort is by path text, so "vev-batch-10-of-12.log" comes before
  // "vev-batch-2-of-12.log".
  for (const fs::directory_entry& E : fs::directory_iterator(Folder, Ec))
    if (IsPartName(E.path().filename().string())) Parts.push_back(E.path());
  std::sort(Parts.begin(), Parts.end());
  return Parts;
}

void WriteAll(int Handle, const std::string& Text, const std::string& FileName) {
  for (size_t Done = 0; Done < Text.size();) {
    const ssize_t N = ::write(Handle, Text.data() + Done, Text.size() - Done);
    // A write cut off by a signal is retried. A partial write advances Done and writes the rest,
    // so the text is written in full or an exception is thrown.
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0)
      throw Exception("Cannot write the log \"" + FileName + "\": " + std::strerror(errno));
    Done += static_cast<size_t>(N);
  }
}

}  // namespace

TSlice ParseSlice(const std::string& Text) {
  const size_t Slash = Text.find('/');
  TSlice S;
  // "2/3" gives K 2, N 3. "0/3" fails K < 1, "4/3" and "2/0" fail K > N, and "/3" fails because
  // the empty K does not parse.
  if (Slash == std::string::npos || !ParseInt(Text.substr(0, Slash), S.K) ||
      !ParseInt(Text.substr(Slash + 1), S.N) || S.K < 1 || S.K > S.N)
    throw EUsage("--slice takes K/N with 1 <= K <= N, not \"" + Text + "\"");
  return S;
}

std::string FormatBatchRecord(const TBatchRecord& R) {
  // For example, Index 3, Total 10, ok, source "a.jpg" with one output "out/a.jpg" gives
  // "3<TAB>10<TAB>ok<TAB>a.jpg<TAB>out/a.jpg" plus a line break. A failed record carries its error
  // line as the fifth field and no outputs.
  std::string Line = std::to_string(R.Index) + "\t" + std::to_string(R.Total) + "\t" +
                     (R.Failed ? "failed" : "ok") + "\t" + Escape(R.Source);
  if (R.Failed) return Line + "\t" + Escape(R.ErrorLine) + "\n";
  for (const std::string& Output : R.Outputs) Line += "\t" + Escape(Output);
  return Line + "\n";
}

bool ParseBatchRecord(const std::string& Line, TBatchRecord& R) {
  const std::vector<std::string> F = SplitTabs(Line);
  // The line is expected without its line break, as getline delivers it, and Index must lie below
  // Total. On a false return R may already hold some parsed fields.
  if (F.size() < 4 || !ParseInt(F[0], R.Index) || !ParseInt(F[1], R.Total) || R.Index >= R.Total)
    return false;
  if (F[2] != "ok" && F[2] != "failed") return false;
  R.Failed = F[2] == "failed";
  R.Source = Unescape(F[3]);
  // Outputs and ErrorLine are cleared so a reused R keeps nothing from an earlier line.
  R.Outputs.clear();
  R.ErrorLine.clear();
  if (R.Failed) {
    if (F.size() != 5) return false;
    R.ErrorLine = Unescape(F[4]);
  }
  for (size_t I = 4; !R.Failed && I < F.size(); ++I) R.Outputs.push_back(Unescape(F[I]));
  return true;
}

std::string BatchLogLine(const TBatchRecord& R) {
  if (R.Failed) return Escape(R.ErrorLine);
  std::string Line = Escape(R.Source) + " ->";
  // "a.jpg" with outputs "x.jpg" and "y.tif" gives "a.jpg -> x.jpg, y.tif". With no outputs the
  // line is "a.jpg ->".
  for (size_t I = 0; I < R.Outputs.size(); ++I) Line += (I ? ", " : " ") + Escape(R.Outputs[I]);
  return Line;
}

std::string BatchLogPartName(const std::string& Folder, const TSlice& Slice) {
  return (fs::path(Folder) /
          (kPartPrefix + std::to_string(Slice.K) + "-of-" + std::to_string(Slice.N) + kPartSuffix))
      .string();
}

std::string BatchLogName(const std::string& Folder) {
  return (fs::path(Folder) / "vev-batch.log").string();
}

std::map<int, TBatchRecord> ReadBatchLogParts(const std::string& Folder) {
  std::map<int, TBatchRecord> Records;
  for (const fs::path& Part : PartFiles(Folder)) {
    std::ifstream In(Part, std::ios::binary);
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // A last line without its line break was cut short by a kill: no record.
    std::istringstream Lines(Text.substr(0, Text.rfind('\n') + 1));
    for (std::string Line; std::getline(Lines, Line);) {
      TBatchRecord R;
      if (!ParseBatchRecord(Line, R)) continue;
      const auto Known = Records.find(R.Index);
      // A record is taken when its image is unknown, when it is ok, or when the known record
      // failed. So an ok record is never replaced by a failed one, and of two ok records the one
      // in the later part file in sorted order is kept.
      if (Known == Records.end() || !R.Failed || Known->second.Failed) Records[R.Index] = R;
    }
  }
  return Records;
}

void RemoveBatchLogParts(const std::string& Folder, const std::string& Keep) {
  std::error_code Ec;
  for (const fs::path& Part : PartFiles(Folder))
    if (Keep.empty() || !fs::equivalent(Part, Keep, Ec)) fs::remove(Part, Ec);
}

TBatchLogPart::TBatchLogPart(const std::string& FileName, const std::vector<TBatchRecord>& Carried)
    : FFileName(FileName) {
  // O_TRUNC drops whatever an earlier run left in the part, and O_APPEND makes every write land at
  // the current end of the file.
  FHandle = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (FHandle < 0)
    throw Exception("Cannot write the log \"" + FileName + "\": " + std::strerror(errno));
  std::string Text;
  for (const TBatchRecord& R : Carried) Text += FormatBatchRecord(R);
  WriteAll(FHandle, Text, FFileName);
}

TBatchLogPart::~TBatchLogPart() {
  if (FHandle >= 0) ::close(FHandle);
}

void TBatchLogPart::Append(const TBatchRecord& Record) {
  // One WriteAll per record. The record only becomes a whole line once its trailing line break is
  // on disk, which is what ReadBatchLogParts relies on after a kill.
  WriteAll(FHandle, FormatBatchRecord(Record), FFileName);
}

TJoinedLog JoinBatchLogs(const std::string& Folder) {
  const std::map<int, TBatchRecord> Records = ReadBatchLogParts(Folder);
  TJoinedLog Joined;
  std::string Text;
  for (const auto& [Index, R] : Records) {
    // Total is the largest total any record states. With no records it stays 0, Missing stays
    // empty, and an empty log is written.
    Joined.Total = std::max(Joined.Total, R.Total);
    if (R.Failed) ++Joined.Failed;
    Text += BatchLogLine(R) + "\n";
  }
  // Records for images 0 and 2 with Total 4 give Missing {1, 3}. The map is ordered by index, so
  // the joined lines follow the order of the images.
  for (int I = 0; I < Joined.Total; ++I)
    if (!Records.count(I)) Joined.Missing.push_back(I);
  WriteFileSafely(BatchLogName(Folder),
                  [&Text](TStream& S) { S.WriteBuffer(Text.data(), Text.size()); });
  return Joined;
}

}  // namespace vev
