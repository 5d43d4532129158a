/*
 * Implements file steps that can be undone: each TFileTransaction step records in FJournal what it
 * created, renamed or set aside, and Commit or Rollback acts on that list once. Copies are written
 * by CopyToTemporary to a hidden temporary, flushed, then renamed onto the target with
 * RenameNoReplace, which does not overwrite. Files to be replaced or deleted are first renamed to
 * a hidden name by SetAside. A process-wide hook, guarded by HookLock, runs before each public
 * step, and after each rename the folder is flushed.
 */
#include "platform/FileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace vev {

namespace {

// This is how many random hidden names SetAside tries while each one is taken.
constexpr int kNameAttempts = 100;

std::mutex& HookLock() {
  static std::mutex M;
  return M;
}
TFileStepHook& Hook() {
  static TFileStepHook H;
  return H;
}

void RunHook(TFileStepKind Kind, const std::string& Source, const std::string& Target) {
  // The hook is copied under the lock and called outside it, so a hook may call SetFileStepHook
  // without deadlocking.
  TFileStepHook H;
  {
    std::lock_guard<std::mutex> Guard(HookLock());
    H = Hook();
  }
  if (H) H(Kind, Source, Target);
}

std::string FolderOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string RandomSuffix() {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 Random{std::random_device{}()};
  std::string S(6, 'x');
  for (char& C : S) C = Letters[Random() % (sizeof(Letters) - 1)];
  return S;
}

// A hidden name beside Path that is not taken yet (not reserved: the caller
// renames onto it without replacing).
std::string HiddenName(const std::string& Path, const char* Marker) {
  const std::string Folder = FolderOf(Path);
  // Example: "/a/b.jpg" with ".vev-undo-" gives "/a/.b.jpg.vev-undo-" plus six random characters.
  return (Folder == "/" ? "" : Folder) + "/." + NameOf(Path) + Marker + RandomSuffix();
}

[[noreturn]] void Fail(const char* What, const std::string& Path, int Error) {
  throw EFileOperationError(Format("%s %s: %s", What, Path.c_str(), std::strerror(Error)));
}

// rename() that never replaces an existing To; false with errno set.
bool RenameNoReplace(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag is unsupported; any other error, EEXIST included, goes back to
  // the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on an existing name.
  if (::link(From.c_str(), To.c_str()) != 0) return false;
  ::unlink(From.c_str());
  return true;
}

void SyncFolder(const std::string& Path) {
  const int Fd = ::open(FolderOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  ::fsync(Fd);
  ::close(Fd);
}

// Closes a descriptor when it goes out of scope.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

void CopyBytes(int In, int Out, const std::string& Source, const std::string& Target) {
  std::vector<char> Buffer(1 << 16);
  for (;;) {
    const ssize_t N = ::read(In, Buffer.data(), Buffer.size());
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Fail("Cannot read", Source, errno);
    if (N == 0) return;
    for (ssize_t Done = 0; Done < N;) {
      const ssize_t W = ::write(Out, Buffer.data() + Done, static_cast<size_t>(N - Done));
      if (W < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno, so it is reported as ENOSPC.
      if (W <= 0) Fail("Cannot write", Target, W < 0 ? errno : ENOSPC);
      Done += W;
    }
  }
}

// Writes a complete copy of Source under a temporary name beside Target and
// returns that name; nothing is left behind on an error.
std::string CopyToTemporary(const std::string& Source, const std::string& Target) {
  TFd In{::open(Source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (In.Fd < 0) Fail("Cannot open", Source, errno);
  struct stat St {};
  if (::fstat(In.Fd, &St) != 0) Fail("Cannot read", Source, errno);
  if (!S_ISREG(St.st_mode)) Fail("Cannot copy", Source, EISDIR);
  const std::string Folder = FolderOf(Target);
  std::string Temp = (Folder == "/" ? "" : Folder) + "/." + NameOf(Target) + ".vev-temp-XXXXXX";
  // mkostemp fills in the XXXXXX and creates the file exclusively, so no existing file is reused.
  TFd Out{::mkostemp(Temp.data(), O_CLOEXEC)};
  if (Out.Fd < 0) Fail("Cannot create a file in", Folder, errno);
  try {
    CopyBytes(In.Fd, Out.Fd, Source, Target);
    ::fchmod(Out.Fd, St.st_mode & 07777);
    const struct timespec Times[2] = {St.st_atim, St.st_mtim};
    ::futimens(Out.Fd, Times);
    // The data reaches the disk before the caller renames the temporary onto the target.
    if (::fsync(Out.Fd) != 0) Fail("Cannot write", Target, errno);
    const int Fd = Out.Fd;
    // Clearing the TFd first keeps its destructor from closing the descriptor again.
    Out.Fd = -1;
    if (::close(Fd) != 0) Fail("Cannot write", Target, errno);
  } catch (...) {
    ::unlink(Temp.c_str());
    throw;
  }
  return Temp;
}

}  // namespace

TFileStepHook SetFileStepHook(TFileStepHook H) {
  std::lock_guard<std::mutex> Guard(HookLock());
  TFileStepHook Old = std::move(Hook());
  Hook() = std::move(H);
  return Old;
}

bool PathExists(const std::string& Path) {
  struct stat St {};
  return !Path.empty() && ::lstat(Path.c_str(), &St) == 0;
}

bool SameFile(const std::string& A, const std::string& B) {
  struct stat Sa {
  }, Sb{};
  if (::stat(A.c_str(), &Sa) != 0 || ::stat(B.c_str(), &Sb) != 0) return false;
  return Sa.st_dev == Sb.st_dev && Sa.st_ino == Sb.st_ino;
}

TFileTransaction::~TFileTransaction() {
  if (!FDone) Rollback();
}

void TFileTransaction::SetAside(const std::string& Path) {
  for (int Try = 0; Try < kNameAttempts; ++Try) {
    const std::string Hidden = HiddenName(Path, ".vev-undo-");
    if (RenameNoReplace(Path, Hidden)) {
      // The step is recorded only after the rename succeeded, so Rollback renames back only what
      // was moved.
      FJournal.push_back({TStep::SetAside, Path, Hidden});
      return;
    }
    // A taken name tries a fresh suffix; any other error raises at once.
    if (errno != EEXIST) Fail("Cannot remove", Path, errno);
  }
  Fail("Cannot remove", Path, EEXIST);
}

void TFileTransaction::ClearTarget(const std::string& Target, bool Replace) {
  if (!PathExists(Target)) return;
  if (!Replace) throw EFileOperationError(Format("%s already exists", Target.c_str()));
  SetAside(Target);
}

void TFileTransaction::Copy(const std::string& Source, const std::string& Target, bool Replace) {
  RunHook(TFileStepKind::fsCopy, Source, Target);
  if (SameFile(Source, Target)) Fail("Cannot copy a file onto itself:", Target, EEXIST);
  const std::string Temp = CopyToTemporary(Source, Target);
  try {
    // The target is set aside only after the copy is complete, so a failed copy leaves it
    // untouched.
    ClearTarget(Target, Replace);
    if (!RenameNoReplace(Temp, Target)) Fail("Cannot create", Target, errno);
  } catch (...) {
    ::unlink(Temp.c_str());
    throw;
  }
  // This is journaled after any set-aside target, so Rollback first removes the new file and then
  // renames the old target back.
  FJournal.push_back({TStep::Created, {}, Target});
  SyncFolder(Target);
}

void TFileTransaction::Move(const std::string& Source, const std::string& Target, bool Replace) {
  RunHook(TFileStepKind::fsMove, Source, Target);
  if (!PathExists(Source)) Fail("Cannot move", Source, ENOENT);
  ClearTarget(Target, Replace);
  if (RenameNoReplace(Source, Target)) {
    FJournal.push_back({TStep::Renamed, Source, Target});
    SyncFolder(Target);
    if (FolderOf(Source) != FolderOf(Target)) SyncFolder(Source);
    return;
  }
  // EXDEV means source and target lie on different file systems; any other failure raises.
  if (errno != EXDEV)
    throw EFileOperationError(
        Format("Cannot move %s to %s: %s", Source.c_str(), Target.c_str(), std::strerror(errno)));
  // Another file system: a full copy first, then the source goes.
  const std::string Temp = CopyToTemporary(Source, Target);
  if (!RenameNoReplace(Temp, Target)) {
    const int Error = errno;
    ::unlink(Temp.c_str());
    Fail("Cannot create", Target, Error);
  }
  FJournal.push_back({TStep::Created, {}, Target});
  SyncFolder(Target);
  // The source is set aside last, so Rollback renames it back before removing the copy.
  SetAside(Source);
}

void TFileTransaction::Delete(const std::string& Path) {
  RunHook(TFileStepKind::fsDelete, Path, {});
  if (!PathExists(Path)) return;
  SetAside(Path);
}

void TFileTransaction::Commit() {
  if (FDone) return;
  for (const TStep& S : FJournal)
    if (S.Kind == TStep::SetAside) ::unlink(S.To.c_str());
  FJournal.clear();
  FDone = true;
}

void TFileTransaction::Rollback() {
  if (FDone) return;
  for (auto It = FJournal.rbegin(); It != FJournal.rend(); ++It) {
    switch (It->Kind) {
      case TStep::Created:
        ::unlink(It->To.c_str());
        break;
      case TStep::Renamed:
      case TStep::SetAside:
        // Failures are ignored so that every entry is still tried.
        RenameNoReplace(It->To, It->From);
        break;
    }
  }
  // Once FDone is set, later Commit, Rollback and destructor calls do nothing.
  FJournal.clear();
  FDone = true;
}

}  // namespace vev
