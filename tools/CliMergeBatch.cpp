/*
 * Merges bracketed exposures from one folder into single pictures, one per pair, as a batch that
 * can be resumed. CommandMergeBatch lists the folder's pictures and pairs them either in listed
 * order or by EXIF capture time and exposure bias. It runs MergePair on each pair that its slice
 * takes and that earlier logs do not already show as done. MergePair decides which photo is
 * darker, from EXIF bias or exposure if possible and otherwise from mean pixel brightness, and
 * writes the dynamic-range merge under the dark photo's name. Each result is appended to this
 * slice's log part, which later resumed runs check through Completed.
 */
#include "tools/CliMergeBatch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

#include "effects/BatchEffectProcessor.h"
#include "effects/BatchJobs.h"
#include "effects/EffectProcessor.h"
#include "metadata/ExifData.h"
#include "model/ImageItem.h"
#include "platform/Exception.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"
#include "tools/CliBatch.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

// "YYYY:MM:DD HH:MM:SS" as seconds since 1 January 1970 (no time zone).
std::optional<double> ExifSeconds(const std::string& Text) {
  int Y, Mo, D, H, Mi, S;
  // All six fields must scan. Ranges are checked loosely (day up to 31 in any month, second up to
  // 60), and anything else gives no date.
  if (std::sscanf(Text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &Y, &Mo, &D, &H, &Mi, &S) != 6 ||
      Y < 1 || Mo < 1 || Mo > 12 || D < 1 || D > 31 || H > 23 || Mi > 59 || S > 60)
    return std::nullopt;
  // Days from the civil date (proleptic Gregorian calendar).
  const int Yr = Y - (Mo <= 2);
  const int Era = (Yr >= 0 ? Yr : Yr - 399) / 400;
  const int Yoe = Yr - Era * 400;
  const int Doy = (153 * (Mo + (Mo > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  const double Days = double(Era) * 146097 + Doe - 719468;
  return Days * 86400 + H * 3600 + Mi * 60 + S;
}

std::optional<double> TagNumber(const TImageInfo& Info, const char* Name) {
  // A missing tag or a value that is not finite gives no number.
  if (Info.LookupTagIndex(Name) < 0) return std::nullopt;
  const double V = Info.GetTagNumber(Name);
  return std::isfinite(V) ? std::optional<double>(V) : std::nullopt;
}

void LoadInto(TImageItem& Item, const std::string& File) {
  if (!fs::is_regular_file(File)) throw Exception("Cannot read \"" + File + "\": no such file");
  std::unique_ptr<TDibGraphic> Graphic = CreateDibGraphic(File);
  try {
    Graphic->LoadFromFile(File);
  } catch (const std::exception& E) {
    throw Exception("Cannot read \"" + File + "\": " + E.what());
  }
  if (Graphic->IsEmpty()) throw Exception("Cannot read \"" + File + "\": the file holds no image");
  Item.SetFileName(File);
  Item.ReplaceGraphic(std::move(Graphic));
}

double MeanBrightness(const TDibGraphic& G) {
  double Sum = 0;
  for (int Y = 0; Y < G.Height(); ++Y)
    for (int X = 0; X < G.Width(); ++X) {
      const TColorValue C = G.GetPixel(X, Y);
      // Adds the three low bytes of each pixel, so the mean lies between 0 and 765; an empty
      // graphic gives 0.
      Sum += double((C >> 16) & 0xFF) + ((C >> 8) & 0xFF) + (C & 0xFF);
    }
  const double Count = double(G.Width()) * G.Height();
  return Count > 0 ? Sum / Count : 0;
}

struct TMergeSettings {
  std::string Output;
  // These defaults equal the values CommandMergeBatch uses when the options are absent: value 64,
  // method vmLight, quality 90.
  uint8_t Value = 64, Method = vmLight;
  int Quality = 90;
};

// Merges one pair into the output folder under the dark photo's name.
TBatchImageResult MergePair(const TBracket& Pair, const TMergeSettings& S) {
  TBatchImageResult Result;
  try {
    // A pair that pairing already marked with a problem is reported as failed without reading
    // either file.
    if (!Pair.Problem.empty()) throw Exception(Pair.Problem);
    TImageItem A, B, Merged;
    LoadInto(A, Pair.First);
    LoadInto(B, Pair.Second);
    std::optional<bool> FirstDarker =
        DarkerByExif(ReadExposure(Pair.First), ReadExposure(Pair.Second));
    // EXIF decides first. When it cannot, the photo with the lower or equal mean counts as dark,
    // so with equal means the first photo is the dark one.
    if (!FirstDarker) FirstDarker = MeanBrightness(*A.Graphic()) <= MeanBrightness(*B.Graphic());
    TImageItem& Dark = *FirstDarker ? A : B;
    TImageItem& Light = *FirstDarker ? B : A;
    TEffectProcessor Processor;
    Processor.DynamicRange(Merged, Dark, Light, S.Value, S.Method);
    // The output takes the dark photo's file name inside the output folder, and the dark photo is
    // also the source of the saved metadata.
    const std::string Target = (fs::path(S.Output) / fs::path(Dark.FileName()).filename()).string();
    TImageItem::SaveGraphic(*Merged.Graphic(), Dark.FileName(), TTiffCompression::tcLZW, false, 0,
                            S.Quality, true, true, Target);
    Result.OutputFiles.push_back(Target);
  } catch (const Exception& E) {
    Result.Failed = true;
    Result.ErrorLine = BatchErrorLine(Pair.First, E.what());
  }
  return Result;
}

std::string SourceText(const TBracket& Pair) {
  // This text is stored in the log and compared on resume.
  return Pair.Second.empty() ? Pair.First : Pair.First + " + " + Pair.Second;
}

bool Completed(const std::map<int, TBatchRecord>& Records, int Index, int Total,
               const std::string& Source) {
  const auto Found = Records.find(Index);
  // A record counts as done only if it succeeded, was written for the same number of pairs and the
  // same source files, and every output it lists still exists. Otherwise the pair runs again.
  if (Found == Records.end() || Found->second.Failed || Found->second.Total != Total ||
      Found->second.Source != Source)
    return false;
  for (const std::string& F : Found->second.Outputs)
    if (!fs::is_regular_file(F)) return false;
  return true;
}

}  // namespace

TExposure ReadExposure(const std::string& File) {
  TExposure E;
  E.File = File;
  TimgData Data;
  if (!Data.ProcessFile(File) || !Data.ImageInfo()) return E;
  const TImageInfo& Info = *Data.ImageInfo();
  // DateTimeOriginal is preferred; DateTime is read only when the first gave no date.
  for (const char* Tag : {"DateTimeOriginal", "DateTime"})
    if (!E.Date) E.Date = ExifSeconds(Info.LookupTagValue(Tag));
  E.Bias = TagNumber(Info, "ExposureBiasValue");
  const std::optional<double> Time = TagNumber(Info, "ExposureTime");
  if (Time && *Time > 0) {
    // Light is log2 of the time, plus log2 of ISO/100, minus twice log2 of the f-number; a larger
    // value means more light reached the picture. For 1/60 s at ISO 100 and f/4: -5.91 + 0 - 4 =
    // -9.91. A missing ISO or f-number leaves its term out.
    double Light = std::log2(*Time);
    if (const auto Iso = TagNumber(Info, "ISOSpeedRatings"); Iso && *Iso > 0)
      Light += std::log2(*Iso / 100);
    if (const auto N = TagNumber(Info, "FNumber"); N && *N > 0) Light -= 2 * std::log2(*N);
    E.Light = Light;
  }
  return E;
}

std::vector<TBracket> PairByName(const std::vector<std::string>& Files) {
  std::vector<TBracket> Pairs;
  // Files are paired two by two in the given order, and an odd last file becomes a one-file entry
  // with a problem.
  for (size_t I = 0; I < Files.size(); I += 2) {
    if (I + 1 < Files.size())
      Pairs.push_back({Files[I], Files[I + 1], ""});
    else
      Pairs.push_back({Files[I], "", "no second exposure to pair with"});
  }
  return Pairs;
}

std::vector<TBracket> PairByTime(std::vector<TExposure> Photos) {
  std::vector<TExposure> Dated, Undated;
  for (TExposure& P : Photos) (P.Date ? Dated : Undated).push_back(std::move(P));
  // Equal dates are ordered by file name, so the result does not depend on the listing order.
  std::stable_sort(Dated.begin(), Dated.end(), [](const TExposure& A, const TExposure& B) {
    return *A.Date != *B.Date ? *A.Date < *B.Date : A.File < B.File;
  });
  std::vector<TBracket> Pairs;
  for (size_t I = 0; I < Dated.size(); ++I) {
    const TExposure& A = Dated[I];
    if (I + 1 < Dated.size()) {
      const TExposure& B = Dated[I + 1];
      if (*B.Date - *A.Date <= kBracketSeconds && A.Bias && B.Bias && *A.Bias != *B.Bias) {
        Pairs.push_back({A.File, B.File, ""});
        ++I;
        continue;
      }
    }
    Pairs.push_back(
        {A.File, "", "no exposure of a differing bias taken within 3 seconds to pair with"});
  }
  std::sort(Undated.begin(), Undated.end(),
            [](const TExposure& A, const TExposure& B) { return A.File < B.File; });
  // Undated photos come after all dated entries, sorted by name, each as a single entry with a
  // problem.
  for (const TExposure& P : Undated) Pairs.push_back({P.File, "", "no EXIF date to pair by"});
  return Pairs;
}

std::optional<bool> DarkerByExif(const TExposure& A, const TExposure& B) {
  // A lower bias counts as darker. If the biases do not decide, the lower Light does; if neither
  // decides, the caller falls back to pixels.
  if (A.Bias && B.Bias && *A.Bias != *B.Bias) return *A.Bias < *B.Bias;
  if (A.Light && B.Light && *A.Light != *B.Light) return *A.Light < *B.Light;
  return std::nullopt;
}

int CommandMergeBatch(const std::vector<std::string>& Args, std::ostream& Err, TProgressBar& Bar) {
  const TBatchArguments A =
      ParseBatchArguments(Args, {"-o", "--output", "--jobs", "--slice", "--resume", "--pair-by",
                                 "--value", "--method", "--quality"});
  if (A.Positional.size() != 1) throw EUsage("merge-batch takes one FOLDER of exposures");
  if (A.Output.empty()) throw EUsage("merge-batch needs an output folder: -o FOLDER");
  const std::string& Folder = A.Positional[0];
  if (!fs::is_directory(Folder)) throw Exception("\"" + Folder + "\" is no folder");
  std::error_code Ec;
  // With the error_code overload, an output folder that does not exist yet compares unequal
  // instead of throwing, so a new folder passes this check.
  if (fs::equivalent(Folder, A.Output, Ec))
    throw EUsage("merge-batch writes into another folder than the exposures'");
  const std::vector<std::string> Files = ExpandPictures({Folder});
  std::vector<TBracket> Pairs;
  if (A.PairBy == "time") {
    std::vector<TExposure> Photos;
    for (const std::string& F : Files) Photos.push_back(ReadExposure(F));
    Pairs = PairByTime(std::move(Photos));
  } else {
    Pairs = PairByName(Files);
  }
  // This check comes before the output folder is created, so an empty source leaves no folder
  // behind.
  if (Pairs.empty()) throw Exception("No pictures in \"" + Folder + "\"");
  const int Total = static_cast<int>(Pairs.size());
  fs::create_directories(A.Output, Ec);
  if (!fs::is_directory(A.Output))
    throw Exception("The output folder \"" + A.Output + "\" cannot be created");

  std::vector<TBatchRecord> Carried;
  std::vector<int> Todo;
  // Earlier log parts are read only with --resume. A fresh unsliced run removes old parts first,
  // so their records are not joined in.
  const std::map<int, TBatchRecord> Earlier =
      A.Resume ? ReadBatchLogParts(A.Output) : std::map<int, TBatchRecord>();
  if (!A.Resume && !A.Sliced) RemoveBatchLogParts(A.Output);
  for (int I = 0; I < Total; ++I) {
    // Indices are positions in Pairs, so the pairing must come out the same on a resumed run for
    // records to match.
    if (!A.Slice.Takes(I)) continue;
    if (A.Resume && Completed(Earlier, I, Total, SourceText(Pairs[size_t(I)])))
      Carried.push_back(Earlier.at(I));
    else
      Todo.push_back(I);
  }
  // Carried records start this slice's log part, so the part still lists the pairs done earlier.
  TBatchLogPart Part(BatchLogPartName(A.Output, A.Slice), Carried);
  TMergeSettings S{A.Output, static_cast<uint8_t>(A.Value.value_or(64)), A.Method.value_or(vmLight),
                   A.Quality.value_or(90)};
  int Done = 0, Failed = 0;
  Bar.Stage("Merging");
  RunBatchJobs(
      static_cast<int>(Todo.size()), A.Jobs,
      [&](int, int Slot) { return MergePair(Pairs[size_t(Todo[size_t(Slot)])], S); },
      [&](int Slot, const TBatchImageResult& Result) {
        const int I = Todo[size_t(Slot)];
        Part.Append({I, Total, Result.Failed, SourceText(Pairs[size_t(I)]), Result.OutputFiles,
                     Result.ErrorLine});
        Failed += Result.Failed;
        // Done counts finished jobs, and max keeps the divisor at least 1.
        Bar.Update(static_cast<uint8_t>(++Done * 100 / std::max<size_t>(1, Todo.size())));
      });
  Bar.Finish();
  // Only an unsliced run clears the other log parts and joins the logs; a sliced run leaves its
  // part in the output folder.
  if (!A.Sliced) {
    RemoveBatchLogParts(A.Output, BatchLogPartName(A.Output, A.Slice));
    JoinBatchLogs(A.Output);
  }
  return FinishBatch(A, Failed, static_cast<int>(Todo.size()), Err, "pairs");
}

}  // namespace vev
