/*
 * Runs the batch command: it parses the words into TBatchArguments, turns folders into sorted
 * picture lists and drives a TBatchEffectProcessor over them. CommandBatch loads the effect list,
 * appends the --effect effects and fills the collection with the pictures. With --resume it first
 * reads earlier log parts, skipping the images already done and carrying their records into the
 * new log part. Each image's result comes back through a callback that appends a record, counts
 * failures and moves the progress bar. Unsliced runs remove other log parts and join the log at
 * the end; --merge-logs only joins existing parts, and FinishBatch turns the failure count into
 * the exit code.
 */
#include "tools/CliBatch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

#include "effects/BatchEffectProcessor.h"
#include "effects/EffectProcessor.h"
#include "platform/AskOnce.h"
#include "platform/Exception.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"
#include "tools/CliEffects.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

// std::stoi stops at the first character it cannot use, so comparing Used with the length rejects
// text like "12x". Non-numbers and overflow throw, which sets Used to 0 so they end in the same
// usage error. For example, "--jobs 0" fails because the range is 1 to 256.
int WholeNumber(const std::string& Option, const std::string& Text, int Min, int Max) {
  size_t Used = 0;
  int N = 0;
  try {
    N = std::stoi(Text, &Used);
  } catch (const std::exception&) {
    Used = 0;
  }
  if (Text.empty() || Used != Text.size() || N < Min || N > Max)
    throw EUsage(Format("%s takes a whole number from %d to %d, not \"%s\"", Option.c_str(), Min,
                        Max, Text.c_str()));
  return N;
}

uint8_t MethodNamed(const std::string& Text) {
  if (Text == "light") return vmLight;
  if (Text == "heavy") return vmHeavy;
  if (Text == "none") return vmNone;
  throw EUsage("--method must be light, heavy or none, not \"" + Text + "\"");
}

// The caller has already checked Name against the allowed options, so each test here only stores
// its value. --slice also sets Sliced, which tells a given slice apart from the default TSlice.
void TakeOption(TBatchArguments& A, const std::string& Name, const std::string& V) {
  if (Name == "-o" || Name == "--output") A.Output = V;
  if (Name == "--jobs") A.Jobs = WholeNumber(Name, V, 1, 256);
  if (Name == "--slice") {
    A.Slice = ParseSlice(V);
    A.Sliced = true;
  }
  if (Name == "--effect") A.Effects.push_back(V);
  if (Name == "--value") A.Value = WholeNumber(Name, V, 0, 255);
  if (Name == "--quality") A.Quality = WholeNumber(Name, V, 1, 100);
  if (Name == "--method") A.Method = MethodNamed(V);
  if (Name == "--pair-by") {
    if (V != "name" && V != "time")
      throw EUsage("--pair-by must be name or time, not \"" + V + "\"");
    A.PairBy = V;
  }
}

// A file counts as a picture only if its name has no leading dot and has an extension, and "*"
// plus that extension has a registered graphic class.
bool IsPicture(const fs::path& File) {
  const std::string Name = File.filename().string();
  const std::string Ext = ExtractFileExt(Name);
  return !Name.empty() && Name[0] != '.' && !Ext.empty() && GetDibGraphicClass("*" + Ext);
}

// The effect list of a model file: a stored list as the program saves it,
// or a stored batch.
void LoadList(TBatchEffectProcessor& Batch, const std::string& File) {
  // This is checked first so that a missing file gets its own message rather than a parse error.
  if (!fs::is_regular_file(File))
    throw Exception("Cannot read the effect list \"" + File + "\": no such file");
  TEffectListModel List;
  // The file is read first as a plain effect list. If that throws, it is loaded as a stored batch
  // straight into Batch, which returns without copying anything. If both fail, the first attempt's
  // error is reported.
  try {
    List.LoadFromFile(File, false);
  } catch (const std::exception& E) {
    try {
      Batch.LoadFromFile(File, false);
      return;
    } catch (const std::exception&) {
      throw Exception("Cannot read the effect list \"" + File + "\": " + E.what());
    }
  }
  // Each effect is copied into the batch's own list, after any effects it already holds.
  for (int I = 0; I < List.Effects()->Count(); ++I)
    Batch.Effects()->AddObject()->AssignObject(List.Effects()->Effect(I));
}

// Nobody is there to agree to writing over a read-only file: such a result
// fails and is logged.
struct TNoQuestions {
  // The initializer installs a dialog that answers every question with mrNo and keeps the one it
  // replaces. The destructor restores that one, so the override lasts exactly as long as the
  // object.
  TAskOnceDialog Previous =
      SetAskOnceDialog([](TAskOnceQuestion&) { return static_cast<int>(mrNo); });
  ~TNoQuestions() { SetAskOnceDialog(Previous); }
};

// An earlier run's record that the image's results are complete: it
// succeeded and every file it wrote is there.
bool Completed(const std::map<int, TBatchRecord>& Records, int Index, int Total,
               const std::string& Source) {
  const auto Found = Records.find(Index);
  if (Found == Records.end()) return false;
  const TBatchRecord& R = Found->second;
  // Total and Source must match, so a record from a run over a different picture list is not taken
  // as done. A successful record with no outputs counts as complete, because all_of is true on an
  // empty list.
  if (R.Failed || R.Total != Total || R.Source != Source) return false;
  return std::all_of(R.Outputs.begin(), R.Outputs.end(),
                     [](const std::string& F) { return fs::is_regular_file(F); });
}

int MergeLogs(const TBatchArguments& A, std::ostream& Out, std::ostream& Err) {
  if (A.Positional.size() != 1) throw EUsage("--merge-logs takes the output FOLDER");
  const std::string& Folder = A.Positional[0];
  if (!fs::is_directory(Folder)) throw Exception("\"" + Folder + "\" is no folder");
  const TJoinedLog Joined = JoinBatchLogs(Folder);
  Out << BatchLogName(Folder) << "\n";
  if (!Joined.Missing.empty())
    throw Exception(
        Format("%zu of %d images have no record in the log parts (the first is "
               "number %d): a slice has not run or was stopped",
               Joined.Missing.size(), Joined.Total, Joined.Missing.front() + 1));
  // The copy points Output at the folder so that FinishBatch names the joined log.
  TBatchArguments Joint = A;
  Joint.Output = Folder;
  return FinishBatch(Joint, Joined.Failed, Joined.Total, Err);
}

}  // namespace

// A word that does not start with '-', a lone "-", and every word after "--" are positional. Only
// long options accept "=value"; "-o=x" is looked up whole and fails as unknown. --resume and
// --merge-logs are flags, and every other option takes a value.
TBatchArguments ParseBatchArguments(const std::vector<std::string>& Args,
                                    const std::vector<std::string>& Allowed) {
  TBatchArguments A;
  bool OptionsEnded = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    std::string Name = Args[I], Value;
    if (OptionsEnded || Name.size() < 2 || Name[0] != '-') {
      A.Positional.push_back(Name);
      continue;
    }
    if (Name == "--") {
      OptionsEnded = true;
      continue;
    }
    const size_t Eq = Name.find('=');
    const bool Inline = Name.rfind("--", 0) == 0 && Eq != std::string::npos;
    if (Inline) {
      Value = Name.substr(Eq + 1);
      Name.resize(Eq);
    }
    if (std::find(Allowed.begin(), Allowed.end(), Name) == Allowed.end())
      throw EUsage("unknown option " + Name);
    if (Name == "--resume" || Name == "--merge-logs") {
      if (Inline) throw EUsage("option " + Name + " takes no value");
      (Name == "--resume" ? A.Resume : A.MergeLogs) = true;
      continue;
    }
    if (!Inline) {
      if (I + 1 >= Args.size()) throw EUsage("option " + Name + " needs a value");
      // The next word is consumed as the value even if it starts with '-'.
      Value = Args[++I];
    }
    TakeOption(A, Name, Value);
  }
  // Slices and resumes keep their log parts in the output folder, so both need one.
  if ((A.Sliced || A.Resume) && A.Output.empty())
    throw EUsage("--slice and --resume need an output folder: -o FOLDER");
  return A;
}

std::vector<std::string> ExpandPictures(const std::vector<std::string>& Inputs) {
  std::vector<std::string> Pictures;
  for (const std::string& Input : Inputs) {
    std::error_code Ec;
    // Anything that is not a folder, a missing path included, is passed on as a file name.
    if (!fs::is_directory(Input, Ec)) {
      Pictures.push_back(Input);
      continue;
    }
    std::vector<std::string> Found;
    for (const fs::directory_entry& E : fs::directory_iterator(Input, Ec))
      if (E.is_regular_file(Ec) && IsPicture(E.path())) Found.push_back(E.path().string());
    // The one error code is shared by the listing and by each entry's check, so a failure in
    // either throws here.
    if (Ec) throw Exception("Cannot list the folder \"" + Input + "\": " + Ec.message());
    // Pictures are sorted within each folder, while folders and files keep the order in which they
    // were given.
    std::sort(Found.begin(), Found.end());
    Pictures.insert(Pictures.end(), Found.begin(), Found.end());
  }
  return Pictures;
}

int FinishBatch(const TBatchArguments& A, int Failed, int Processed, std::ostream& Err,
                const char* Units) {
  if (Failed == 0) return kExitOk;
  std::string Where;
  // A sliced run names its own log part, any other run names the joined log, and without -o no log
  // is named. Example output: "3 of 10 images failed (see ...)".
  if (!A.Output.empty())
    Where =
        " (see " + (A.Sliced ? BatchLogPartName(A.Output, A.Slice) : BatchLogName(A.Output)) + ")";
  Err << "vev-cli: " << Failed << " of " << Processed << " " << Units << " failed" << Where << "\n";
  return kExitFailure;
}

int CommandBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
                 TProgressBar& Bar) {
  const TBatchArguments A = ParseBatchArguments(
      Args, {"-o", "--output", "--jobs", "--slice", "--resume", "--merge-logs", "--effect"});
  if (A.MergeLogs) return MergeLogs(A, Out, Err);
  // LIST may be left out when --effect gives the effects.
  const bool HasList =
      !A.Positional.empty() &&
      (A.Effects.empty() || (!fs::is_directory(A.Positional[0]) && !IsPicture(A.Positional[0])));
  if (A.Positional.size() < (HasList ? 2u : 1u))
    throw EUsage("batch takes LIST and the FILES or FOLDERs to process");
  TBatchEffectProcessor Batch;
  if (HasList) LoadList(Batch, A.Positional[0]);
  for (const std::string& Text : A.Effects) AddEffectFromText(*Batch.Effects(), Text);
  const std::vector<std::string> Pictures =
      ExpandPictures({A.Positional.begin() + (HasList ? 1 : 0), A.Positional.end()});
  if (Pictures.empty()) throw Exception("No pictures to process");
  // Clearing drops any items a stored batch brought with it, so only the pictures from the command
  // line are processed. Their indices, 0 to Total-1, are what slices and records use.
  Batch.Collection()->Items()->Clear();
  Batch.SetOutputFolder(A.Output);
  for (const std::string& P : Pictures) Batch.Collection()->Items()->AddItem()->SetFileName(P);
  const int Total = static_cast<int>(Pictures.size());

  std::map<int, TBatchRecord> Earlier;
  std::vector<TBatchRecord> Carried;
  std::vector<bool> Skip(Pictures.size(), false);
  if (A.Resume) {
    for (const std::string& P : Pictures)
      if (Batch.ProcessedInPlace(P))
        throw EUsage("--resume needs an output folder other than the pictures' own");
    Earlier = ReadBatchLogParts(A.Output);
    // Only images in this slice with a complete earlier record are skipped. Their records are
    // carried, so the new part still lists them.
    for (int I = 0; I < Total; ++I)
      if (A.Slice.Takes(I) && Completed(Earlier, I, Total, Pictures[size_t(I)])) {
        Skip[size_t(I)] = true;
        Carried.push_back(Earlier[I]);
      }
  } else if (!A.Output.empty() && !A.Sliced) {
    RemoveBatchLogParts(A.Output);
  }
  std::unique_ptr<TBatchLogPart> Part;
  if (!A.Output.empty()) {
    std::error_code Ec;
    fs::create_directories(A.Output, Ec);
    // The part is named for this slice and starts with the carried records. Errors from creating
    // the folder are ignored here.
    Part = std::make_unique<TBatchLogPart>(BatchLogPartName(A.Output, A.Slice), Carried);
  }

  const TNoQuestions Unattended;
  int Wanted = 0, Done = 0, Failed = 0;
  // Wanted counts only the images this run will process, and both the progress bar and the final
  // report use it.
  for (int I = 0; I < Total; ++I) Wanted += A.Slice.Takes(I) && !Skip[size_t(I)];
  std::map<int, std::string> ErrorLines;
  Bar.Stage("Processing");
  Batch.RunSelected(
      A.Jobs, true, [&](int I) { return A.Slice.Takes(I) && !Skip[size_t(I)]; },
      [&](int I, const TBatchImageResult& Result) {
        TBatchRecord R{
            I, Total, Result.Failed, Pictures[size_t(I)], Result.OutputFiles, Result.ErrorLine};
        if (Part) Part->Append(R);
        if (Result.Failed) ErrorLines[I] = Result.ErrorLine;
        Failed += Result.Failed;
        // std::max guards against dividing by zero. With Done 3 and Wanted 8, the bar shows 3 *
        // 100 / 8 = 37.
        Bar.Update(static_cast<uint8_t>(++Done * 100 / std::max(1, Wanted)));
      });
  Bar.Finish();
  // A run over everything holds every record in its own part (those of the
  // pictures it skipped too): parts of earlier runs go before the join.
  if (!A.Output.empty() && !A.Sliced) {
    // All parts except this run's own are removed, and then the log is joined.
    RemoveBatchLogParts(A.Output, BatchLogPartName(A.Output, A.Slice));
    JoinBatchLogs(A.Output);
  }
  // Without an output folder there is no log, so the error lines go to Err, in image order by way
  // of the map.
  if (A.Output.empty())
    for (const auto& [Index, Line] : ErrorLines) Err << "vev-cli: " << Line << "\n";
  // Skipped images are left out of the count that is reported.
  return FinishBatch(A, Failed, Wanted, Err);
}

}  // namespace vev
