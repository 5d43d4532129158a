// Copying, moving and deleting files so that nothing is lost on the way.
//
// A copy goes to a hidden temporary beside the target, is flushed to disk and
// only then gets the target's name: a target is never half-copied. A move is a
// rename where source and target share a file system, else a copy followed by
// the source's removal. Deleting a file, or replacing one, first moves it
// aside to a hidden name in its own folder.
//
// A TFileTransaction journals each step it takes. Commit removes what was
// moved aside; anything else (an error, an early return, a Rollback) undoes
// the steps in reverse order: copies are removed, moves are moved back and
// the files set aside get their names again. A group of files (an image and
// its sidecars) is thereby copied, moved or deleted all-or-nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace vev {

// A file step that could not be taken; the message names the file.
class EFileOperationError : public Exception {
 public:
  using Exception::Exception;
};

enum class TFileStepKind : uint8_t { fsCopy, fsMove, fsDelete };

// Called before every step a transaction takes (tests inject failures by
// raising from it). Returns the previous hook.
using TFileStepHook =
    std::function<void(TFileStepKind Kind, const std::string& Source, const std::string& Target)>;
TFileStepHook SetFileStepHook(TFileStepHook Hook);

// Whether the path names an existing file or folder (no links followed at the end).
bool PathExists(const std::string& Path);

// Whether two paths name the same existing file (same device and inode).
bool SameFile(const std::string& A, const std::string& B);

class TFileTransaction {
 public:
  TFileTransaction() = default;
  // Rolls back unless committed.
  ~TFileTransaction();
  TFileTransaction(const TFileTransaction&) = delete;
  TFileTransaction& operator=(const TFileTransaction&) = delete;

  // Copies Source to Target (mode and last-write time kept). An existing
  // Target is replaced when Replace is set, else the copy is refused.
  void Copy(const std::string& Source, const std::string& Target, bool Replace);
  // Moves Source to Target, across file systems too; Replace as for Copy.
  void Move(const std::string& Source, const std::string& Target, bool Replace);
  // Deletes Path (set aside until Commit).
  void Delete(const std::string& Path);

  // Makes the steps final: removes the files set aside. Never raises.
  void Commit();
  // Undoes every step taken, newest first. Never raises.
  void Rollback();

 private:
  struct TStep {
    enum TKind : uint8_t { Created, Renamed, SetAside } Kind;
    std::string From;  // Renamed: old name; SetAside: the file's own name
    std::string To;    // Created: the new file; Renamed: new name; SetAside: hidden name
  };
  void SetAside(const std::string& Path);
  void ClearTarget(const std::string& Target, bool Replace);
  std::vector<TStep> FJournal;
  bool FDone = false;
};

}  // namespace vev
