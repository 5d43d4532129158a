#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/Exception.h"

namespace vev {

namespace {

constexpr const char* kTemporaryMarker = ".vev-temp-";
constexpr size_t kSuffixLength = 6;
constexpr int kNameAttempts = 100;

// A stream on an already open file descriptor, used for the temporary file.
class TDescriptorStream : public TStream {
 public:
  explicit TDescriptorStream(int Fd) : FFd(Fd) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t Done = 0;
    while (Done < Count) {
      const ssize_t N =
          ::read(FFd, static_cast<char*>(Buffer) + Done, static_cast<size_t>(Count - Done));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Done += N;
    }
    return Done;
  }
  int64_t Write(const void* Buffer, int64_t Count) override {
    int64_t Done = 0;
    while (Done < Count) {
      const ssize_t N =
          ::write(FFd, static_cast<const char*>(Buffer) + Done, static_cast<size_t>(Count - Done));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Done += N;
    }
    return Done;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t R = ::lseek(FFd, static_cast<off_t>(Offset), Whence);
    if (R < 0) throw EStreamError("Invalid stream position");
    return R;
  }
  int64_t Size() const override {
    struct stat St {};
    return ::fstat(FFd, &St) == 0 ? static_cast<int64_t>(St.st_size) : 0;
  }
  void SetSize(int64_t NewSize) override {
    if (::ftruncate(FFd, static_cast<off_t>(NewSize)) != 0)
      throw EStreamError("Invalid stream size");
  }

 private:
  int FFd;
};

// The target split into its folder ("." for a bare name) and its own name.
struct TTarget {
  std::string FileName, Folder, Name;
};

TTarget SplitTarget(const std::string& FileName) {
  const size_t Slash = FileName.rfind('/');
  if (Slash == std::string::npos) return {FileName, ".", FileName};
  return {FileName, Slash == 0 ? "/" : FileName.substr(0, Slash), FileName.substr(Slash + 1)};
}

bool IsSuffixLetter(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937 Random{std::random_device{}()};
  std::uniform_int_distribution<size_t> Pick(0, sizeof(kLetters) - 2);
  std::string Suffix;
  for (size_t I = 0; I < kSuffixLength; ++I) Suffix += kLetters[Pick(Random)];
  return Suffix;
}

// A fresh name of the temporary pattern beside the target.
std::string TemporaryName(const TTarget& Target) {
  return Target.Folder + "/." + Target.Name + kTemporaryMarker + RandomSuffix();
}

[[noreturn]] void RaiseCreateError(const TTarget& Target, int Error) {
  throw EFCreateError(
      Format("Cannot create file \"%s\". %s", Target.FileName.c_str(), std::strerror(Error)));
}

// The usual permissions for a new file, or those of the file being replaced.
void KeepPermissions(int Fd, const std::string& FileName) {
  struct stat St {};
  if (::stat(FileName.c_str(), &St) == 0) {
    ::fchmod(Fd, St.st_mode & 07777);
  } else {
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    ::fchmod(Fd, 0666 & ~Mask);
  }
}

// Makes a rename in Folder durable; folders that cannot be synced are left as they are.
void SyncFolder(const std::string& Folder) {
  const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  ::fsync(Fd);
  ::close(Fd);
}

// An unnamed file needs /proc to be linked into its folder without privileges.
bool CanLinkUnnamedFiles() {
  static const bool Can = ::access("/proc/self/fd", X_OK) == 0;
  return Can;
}

// The temporary file: unnamed or named, closed and (when named) removed unless
// it was renamed over the target.
class TTemporaryFile {
 public:
  TTemporaryFile(const TTarget& Target, bool TryUnnamed) : FTarget(Target) {
    if (TryUnnamed && CanLinkUnnamedFiles()) OpenUnnamed();
    if (FFd < 0) OpenNamed();
  }
  ~TTemporaryFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FName.empty()) ::unlink(FName.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Fd() const { return FFd; }

  // Flushes the content to disk, gives an unnamed file its name, renames it over
  // the target at once (a process killed in between leaves a named temporary
  // for the next save to clear, so the two steps stay next to each other) and
  // closes it.
  void ReplaceTarget() {
    if (::fsync(FFd) != 0) throw EWriteError("Stream write error");
    if (FName.empty()) LinkIntoFolder();
    if (std::rename(FName.c_str(), FTarget.FileName.c_str()) != 0) RaiseCreateError(FTarget, errno);
    FName.clear();
    const int Fd = FFd;
    FFd = -1;
    if (::close(Fd) != 0) throw EWriteError("Stream write error");
  }

 private:
  // Where the file system has no unnamed files, FFd stays closed.
  void OpenUnnamed() { FFd = ::open(FTarget.Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }
  void OpenNamed() {
    for (int Attempt = 0; Attempt < kNameAttempts; ++Attempt) {
      const std::string Name = TemporaryName(FTarget);
      FFd = ::open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (FFd >= 0) {
        FName = Name;
        return;
      }
      if (errno != EEXIST) break;
    }
    RaiseCreateError(FTarget, errno);
  }
  void LinkIntoFolder() {
    const std::string Self = "/proc/self/fd/" + std::to_string(FFd);
    for (int Attempt = 0; Attempt < kNameAttempts; ++Attempt) {
      const std::string Name = TemporaryName(FTarget);
      if (::linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        FName = Name;
        return;
      }
      if (errno != EEXIST) break;
    }
    RaiseCreateError(FTarget, errno);
  }

  TTarget FTarget;
  int FFd = -1;
  std::string FName;  // empty while unnamed, and once renamed
};

bool IsStaleTemporary(int FolderFd, const char* Name, double MaxAgeSeconds, time_t Now) {
  if (!IsSafeFileTemporaryName(Name)) return false;
  struct stat St {};
  if (::fstatat(FolderFd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(St.st_mode) && St.st_uid == ::geteuid() &&
         std::difftime(Now, St.st_mtime) > MaxAgeSeconds;
}

}  // namespace

bool IsSafeFileTemporaryName(const std::string& Name) {
  const size_t MarkerLength = std::strlen(kTemporaryMarker);
  if (Name.size() < 2 + MarkerLength + kSuffixLength || Name[0] != '.') return false;
  const size_t Marker = Name.size() - kSuffixLength - MarkerLength;
  if (Name.compare(Marker, MarkerLength, kTemporaryMarker) != 0) return false;
  for (size_t I = Name.size() - kSuffixLength; I < Name.size(); ++I)
    if (!IsSuffixLetter(Name[I])) return false;
  return true;
}

void RemoveStaleSafeFileTemporaries(const std::string& Folder, double MaxAgeSeconds) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return;
  const int FolderFd = ::dirfd(Dir);
  const time_t Now = std::time(nullptr);
  while (const dirent* Entry = ::readdir(Dir))
    if (IsStaleTemporary(FolderFd, Entry->d_name, MaxAgeSeconds, Now))
      ::unlinkat(FolderFd, Entry->d_name, 0);
  ::closedir(Dir);
}

void WriteFileSafely(const std::string& FileName,
                     const std::function<void(TStream& Stream)>& Writer,
                     const TSafeWriteOptions& Options) {
  const TTarget Target = SplitTarget(FileName);
  RemoveStaleSafeFileTemporaries(Target.Folder);
  TTemporaryFile Temporary(Target, Options.UnnamedTemporary);
  KeepPermissions(Temporary.Fd(), FileName);
  TDescriptorStream Stream(Temporary.Fd());
  Writer(Stream);
  Temporary.ReplaceTarget();
  SyncFolder(Target.Folder);
}

}  // namespace vev
