/*
 * Renames image files by a tag pattern in two phases. PlanRenames loads each listed file into an
 * image collection and works out its target and sidecars, and CheckTargets refuses the whole run
 * on any clash. Only then does CommandRename rename each image with its sidecars, or only print
 * the moves for a dry run.
 */
#include "tools/CliRename.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

#include "model/ImageCollection.h"
#include "model/ImageItem.h"
#include "model/ImageModelGlobals.h"
#include "platform/FileOperations.h"
#include "tools/Cli.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

struct TRenameArgs {
  std::string Pattern;
  std::vector<std::string> Files;
  bool DryRun = false;
};

// One file's rename: the image and each existing sidecar, old and new names.
struct TRenamePlan {
  // Points into the collection PlanRenames fills, so that collection must outlive the plans.
  TImageItem* Item = nullptr;
  std::string Source, Target;
  std::vector<std::pair<std::string, std::string>> Sidecars;
  // A target that SameFile reports as the source itself counts as no change, so such a plan is
  // never checked, renamed or printed.
  bool Changes() const { return Target != Source && !SameFile(Target, Source); }
};

TRenameArgs ParseRenameArgs(const std::vector<std::string>& Args) {
  TRenameArgs R;
  std::vector<std::string> Positional;
  bool OptionsEnded = false;
  for (const std::string& A : Args) {
    // Every word after "--" is positional, so a file whose name starts with "-" can be given
    // there; a lone "-" is positional anyway.
    if (!OptionsEnded && A == "--")
      OptionsEnded = true;
    else if (!OptionsEnded && A == "--dry-run")
      R.DryRun = true;
    else if (!OptionsEnded && A.size() >= 2 && A[0] == '-')
      throw EUsage("unknown option " + A);
    else
      Positional.push_back(A);
  }
  if (Positional.size() < 2) throw EUsage("rename takes a pattern and at least one file name");
  R.Pattern = Positional[0];
  R.Files.assign(Positional.begin() + 1, Positional.end());
  return R;
}

std::string ExtensionOf(const std::string& Name) {
  // The extension keeps its dot and starts at the last one: "a.b.jpg" gives ".jpg", and "a" gives
  // an empty string.
  const size_t Dot = Name.rfind('.');
  return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

// The existing sidecars of Source with their names beside Target.
std::vector<std::pair<std::string, std::string>> SidecarsOf(const std::string& Source,
                                                            const std::string& Target) {
  std::vector<std::pair<std::string, std::string>> Found;
  // Each sidecar extension is tried as listed and in lower case; the source itself is never taken
  // as its own sidecar.
  for (const std::string& Ext : SidecarExtensions())
    for (const std::string& E : {Ext, LowerCaseText(Ext)}) {
      const std::string Path = ChangeFileExt(Source, E);
      if (Path != Source && PathExists(Path)) Found.emplace_back(Path, ChangeFileExt(Target, E));
    }
  return Found;
}

// True when File is a sidecar of another of the listed files.
bool GoesWithAnother(const std::string& File, const std::vector<std::string>& Files) {
  // The sidecar list is matched in upper case, but the partner search uses the file's own
  // spelling: "IMG_1.thm" goes with a listed "IMG_1.JPG" because that name with ".thm" gives it.
  const std::string Ext = UpperCaseText(ExtensionOf(fs::path(File).filename().string()));
  const auto& Sidecars = SidecarExtensions();
  if (std::find(Sidecars.begin(), Sidecars.end(), Ext) == Sidecars.end()) return false;
  const std::string OwnExt = ExtensionOf(fs::path(File).filename().string());
  return std::any_of(Files.begin(), Files.end(), [&](const std::string& Other) {
    return Other != File && ChangeFileExt(Other, OwnExt) == File;
  });
}

// The new path of Item's file by Pattern.
std::string TargetOf(const TImageItem& Item, const std::string& Pattern) {
  const std::string& Source = Item.FileName();
  std::string Name = Item.FillTemplate(Pattern, 1, 0);
  // Only the part after the last '/' is kept, so the file stays in its folder: a filled "sub/x"
  // becomes "x".
  if (const size_t Slash = Name.rfind('/'); Slash != std::string::npos) Name.erase(0, Slash + 1);
  if (Name.empty() || Name == "." || Name == "..")
    throw Exception("cannot rename " + Source + ": the pattern gives no file name");
  const std::string Ext = ExtensionOf(Name);
  // A name "x" or "x." takes the source's extension: for "a.jpg" both become "x.jpg".
  if (Ext.empty() || Ext == ".") {
    if (!Name.empty() && Name.back() == '.') Name.pop_back();
    Name += ExtensionOf(fs::path(Source).filename().string());
  }
  const fs::path Folder = fs::path(Source).parent_path();
  return Folder.empty() ? Name : (Folder / Name).string();
}

std::string PathKey(const std::string& Path) {
  // Normalising makes "d/./x.jpg" and "d/x.jpg" one key, so two spellings of the same target still
  // clash.
  return fs::path(Path).lexically_normal().string();
}

// Every new name must be free: held by no other file, given to no other.
// The sidecar names beside a new name count too: a file there would become
// the renamed file's sidecar.
void CheckTargets(const std::vector<TRenamePlan>& Plans) {
  std::map<std::string, std::string> Taken;  // new name -> its source
  for (const TRenamePlan& P : Plans) {
    if (!P.Changes()) continue;
    std::vector<std::pair<std::string, std::string>> Moves = P.Sidecars;
    Moves.emplace_back(P.Source, P.Target);
    for (const auto& [From, To] : Moves) {
      // The sidecar moves are checked with the image's own move; a name already on disk blocks a
      // move unless it is the moving file itself.
      if (PathExists(To) && !SameFile(To, From))
        throw Exception("cannot rename " + From + " to " + To + ": " + To + " already exists");
      const auto [It, New] = Taken.emplace(PathKey(To), From);
      if (!New)
        throw Exception("cannot rename " + From + " to " + To + ": " + It->second +
                        " would get that name too");
    }
  }
  // Second pass, once every target is in Taken: each name beside a target under a sidecar
  // extension must be free, or be this file's own sidecar moving there, since whatever sits there
  // would become the renamed file's sidecar.
  for (const TRenamePlan& P : Plans) {
    if (!P.Changes()) continue;
    for (const std::string& Ext : SidecarExtensions())
      for (const std::string& E : {Ext, LowerCaseText(Ext)}) {
        const std::string Beside = ChangeFileExt(P.Target, E);
        const std::string Own = ChangeFileExt(P.Source, E);
        if (Beside == P.Target || SameFile(Beside, Own)) continue;
        const auto It = Taken.find(PathKey(Beside));
        const bool Planned = It != Taken.end() && It->second != Own;
        if (Planned || (!Planned && It == Taken.end() && PathExists(Beside)))
          throw Exception("cannot rename " + P.Source + " to " + P.Target + ": " + Beside +
                          (Planned ? " would be its sidecar (renamed from " + It->second + ")"
                                   : " already exists"));
      }
  }
}

std::vector<TRenamePlan> PlanRenames(TImageItems& Items, const TRenameArgs& R) {
  std::vector<TRenamePlan> Plans;
  for (const std::string& File : R.Files) {
    std::error_code Ec;
    // The error_code form turns a missing or unreadable path into this refusal rather than a
    // filesystem exception.
    if (!fs::is_regular_file(File, Ec)) throw Exception("cannot rename " + File + ": no such file");
    // A listed sidecar of another listed file gets no plan of its own; it moves through its
    // partner's SidecarsOf.
    if (GoesWithAnother(File, R.Files)) continue;
    TImageItem* Item = Items.AddItem();
    Item->SetFileName(File);
    Item->UpdateFileInfo(false);
  }
  for (int I = 0; I < Items.Count(); ++I) {
    TRenamePlan P;
    P.Item = Items.GetImageItem(I);
    P.Source = P.Item->FileName();
    P.Target = TargetOf(*P.Item, R.Pattern);
    P.Sidecars = SidecarsOf(P.Source, P.Target);
    Plans.push_back(std::move(P));
  }
  // All checks run here, so a clash refuses the run before any file is touched.
  CheckTargets(Plans);
  return Plans;
}

void PrintPlan(const TRenamePlan& P, std::ostream& Out) {
  Out << P.Source << " -> " << P.Target << "\n";
  for (const auto& [From, To] : P.Sidecars) Out << From << " -> " << To << "\n";
}

}  // namespace

int CommandRename(const std::vector<std::string>& Args, std::ostream& Out) {
  const TRenameArgs R = ParseRenameArgs(Args);
  TImageItems Items(nullptr);
  const std::vector<TRenamePlan> Plans = PlanRenames(Items, R);
  for (const TRenamePlan& P : Plans) {
    if (!P.Changes()) continue;
    // A failed rename stops the run; files renamed before it stay renamed, and each line is
    // printed only after its rename succeeds.
    if (!R.DryRun && !P.Item->RenameWithSidecars(P.Target))
      throw Exception("cannot rename " + P.Source + " to " + P.Target + ": " +
                      P.Item->FileProblem());
    PrintPlan(P, Out);
  }
  return kExitOk;
}

}  // namespace vev
