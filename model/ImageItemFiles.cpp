// The image item's file operations: copying, renaming and deleting its file
// together with its sidecars, all or nothing.
#include <filesystem>

#include "model/ImageItem.h"
#include "model/ImageModelGlobals.h"
#include "platform/AskOnce.h"
#include "platform/FileOperations.h"
#include "platform/Translation.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

// One sidecar: the existing file and the same extension on another name.
struct TSidecar {
  // Full path of a sidecar that exists next to the image.
  std::string Path;
  std::string Extension;  // as the file has it (".THM" or ".thm")
};

// Each sidecar extension is tried as listed and in lower case, so ".THM" and ".thm" are both
// found; a name equal to FileName itself is skipped because the image already carries that
// extension.
std::vector<TSidecar> ExistingSidecars(const std::string& FileName) {
  std::vector<TSidecar> Found;
  for (const std::string& Ext : SidecarExtensions())
    for (const std::string& E : {Ext, LowerCaseText(Ext)}) {
      const std::string Path = ChangeFileExt(FileName, E);
      if (Path != FileName && PathExists(Path)) Found.push_back({Path, E});
    }
  return Found;
}

// The destination names of the sidecars that another file already holds.
std::vector<std::string> OccupiedSidecarNames(const std::string& Source,
                                              const std::string& Destination) {
  // A destination name counts as occupied only when it exists and is not the very file that the
  // source's sidecar of that extension is. For example, copying a.jpg to b.jpg with b.THM already
  // present and not the same file as a.THM yields b.THM.
  std::vector<std::string> Occupied;
  for (const std::string& Ext : SidecarExtensions())
    for (const std::string& E : {Ext, LowerCaseText(Ext)}) {
      const std::string Path = ChangeFileExt(Destination, E);
      if (Path == Destination || !PathExists(Path)) continue;
      if (SameFile(Path, ChangeFileExt(Source, E))) continue;
      Occupied.push_back(Path);
    }
  return Occupied;
}

// Copies (or moves) the image and its sidecars within Transaction. Names
// already held by other files are replaced with Replace, else refused.
void TransferWithSidecars(TFileTransaction& Transaction, const std::string& Source,
                          const std::string& Destination, bool Move, bool Replace) {
  // Sidecars are gathered from the source before anything is queued in the transaction.
  const std::vector<TSidecar> Sidecars = ExistingSidecars(Source);
  // Without Replace the first occupied name raises before any step is queued; with it the stale
  // file is deleted first, so the transfers below do not run into it.
  for (const std::string& Stale : OccupiedSidecarNames(Source, Destination)) {
    if (!Replace) throw EFileOperationError(Format("%s already exists", Stale.c_str()));
    Transaction.Delete(Stale);
  }
  if (Move)
    Transaction.Move(Source, Destination, Replace);
  else
    Transaction.Copy(Source, Destination, Replace);
  // Each sidecar keeps its own spelling of the extension on the destination name.
  for (const TSidecar& S : Sidecars) {
    const std::string Target = ChangeFileExt(Destination, S.Extension);
    // The target can equal the source sidecar when only the image's extension changes: a.jpg to
    // a.png would leave a.THM in place for both names.
    if (Target == S.Path) continue;
    if (Move)
      Transaction.Move(S.Path, Target, Replace);
    else
      Transaction.Copy(S.Path, Target, Replace);
  }
}

// Folders and empty paths are not files; filesystem errors are reported through Ec, so this never
// raises.
bool IsFile(const std::string& Path) {
  std::error_code Ec;
  return !Path.empty() && fs::is_regular_file(Path, Ec);
}

}  // namespace

bool TImageItem::MediumReady() {
  FFileProblem.clear();
  if (IsMediumAvailable()) return true;
  FFileProblem = Format("The medium of %s is not available", FFileName.c_str());
  return false;
}

bool TImageItem::CopyWithSidecars(const std::string& Destination, bool Silent) {
  if (!MediumReady()) return false;
  try {
    if (!IsFile(FFileName))
      throw EFileOperationError(Format("%s does not exist", FFileName.c_str()));
    // Only Silent creates missing folders. A failure here is ignored and surfaces when the
    // transaction runs.
    if (Silent) {
      const fs::path Folder = fs::path(Destination).parent_path();
      std::error_code Ec;
      if (!Folder.empty() && !fs::exists(Folder, Ec)) fs::create_directories(Folder, Ec);
    }
    TFileTransaction Transaction;
    TransferWithSidecars(Transaction, FFileName, Destination, false, Silent);
    // An exception from the transfer or from Commit lands in the catch and becomes FileProblem.
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    FFileProblem = E.what();
    return false;
  }
}

bool TImageItem::RenameWithSidecars(const std::string& Destination) {
  if (!MediumReady()) return false;
  // Renaming onto the item's own file succeeds even before the file's existence is checked.
  if (Destination == FFileName || SameFile(Destination, FFileName)) return true;
  try {
    if (!IsFile(FFileName))
      throw EFileOperationError(Format("%s does not exist", FFileName.c_str()));
    TFileTransaction Transaction;
    // Replace is false, so any occupied destination name refuses the rename.
    TransferWithSidecars(Transaction, FFileName, Destination, true, false);
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    FFileProblem = E.what();
    return false;
  }
}

bool TImageItem::DeleteWithSidecars(bool Confirm) {
  if (!MediumReady()) return false;
  try {
    if (!IsFile(FFileName))
      throw EFileOperationError(Format("%s does not exist", FFileName.c_str()));
    // Only an answer of mrNo stops the deletion, and it returns false with FileProblem left empty.
    if (Confirm &&
        AskOnce("deleteFile",
                Format(Translate("Are you sure you want to delete %s?").c_str(), FFileName.c_str()),
                0, 0) == mrNo)
      return false;
    TFileTransaction Transaction;
    Transaction.Delete(FFileName);
    for (const TSidecar& S : ExistingSidecars(FFileName)) Transaction.Delete(S.Path);
    Transaction.Commit();
    return true;
  } catch (const std::exception& E) {
    FFileProblem = E.what();
    return false;
  }
}

bool TImageItem::CopyFile(const std::string& Destination) {
  // Returns false for an empty Destination or a missing file without setting FileProblem, and
  // never replaces existing files.
  if (Destination.empty() || !IsFile(FFileName)) return false;
  return CopyWithSidecars(Destination, false);
}

void TImageItem::DeleteFile() {
  // When neither the image nor any sidecar exists, this returns without doing anything.
  if (!IsFile(FFileName) && ExistingSidecars(FFileName).empty()) return;
  // This branch skips MediumReady and leaves FileProblem untouched.
  if (!IsFile(FFileName)) {
    // Sidecars left without their image go too.
    TFileTransaction Transaction;
    for (const TSidecar& S : ExistingSidecars(FFileName)) Transaction.Delete(S.Path);
    Transaction.Commit();
    return;
  }
  // DeleteWithSidecars is called without confirmation, so false means the medium was unavailable
  // or a deletion failed; its reason is raised.
  if (!DeleteWithSidecars(false)) throw EFCreateError(FFileProblem);
}

}  // namespace vev
