/*
 * Finds the mount that holds a path and reads that mount's device facts from /proc, /sys and /dev,
 * each prefixed by a root that tests can set. QueryDrive resolves the path and picks the longest
 * containing mount point from ReadMounts. It then asks IsRemovable for the block device's flag and
 * LinkNameFor for its label and UUID links, and SerialFromUUID turns the UUID into a number. The
 * root string is the only shared state and is read and written under RootLock.
 */
#include "platform/DriveServices.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace vev {

namespace fs = std::filesystem;

namespace {

std::mutex& RootLock() {
  static std::mutex M;
  return M;
}
std::string& RootPath() {
  static std::string R;
  return R;
}

// A copy is taken under the lock, so a concurrent SetDriveServiceRoot cannot change it during a
// query.
std::string Root() {
  std::lock_guard<std::mutex> Guard(RootLock());
  return RootPath();
}

// The mount table escapes blanks and a few other characters as \ooo.
std::string Unescape(const std::string& S) {
  std::string Out;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '\\' && I + 3 < S.size() && std::isdigit(static_cast<unsigned char>(S[I + 1])) &&
        std::isdigit(static_cast<unsigned char>(S[I + 2])) &&
        std::isdigit(static_cast<unsigned char>(S[I + 3]))) {
      // Three octal digits make one byte, so "/media/my\040disk" reads "/media/my disk".
      Out += static_cast<char>((S[I + 1] - '0') * 64 + (S[I + 2] - '0') * 8 + (S[I + 3] - '0'));
      I += 3;
    } else {
      Out += S[I];
    }
  }
  return Out;
}

struct TMount {
  std::string MountPoint;
  std::string DeviceNumber;  // "8:17"
  std::string Source;        // "/dev/sdb1"
};

bool ReadMounts(const std::string& Base, std::vector<TMount>& Mounts) {
  std::ifstream In(Base + "/proc/self/mountinfo");
  if (!In) return false;
  std::string Line;
  while (std::getline(In, Line)) {
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    std::istringstream Fields(Line);
    std::string Id, Parent, Dev, RootDir, MountPoint;
    if (!(Fields >> Id >> Parent >> Dev >> RootDir >> MountPoint)) continue;
    std::string Word, Source;
    // The loop skips the optional fields, whose count varies, up to the "-" before the file system
    // type and source.
    while (Fields >> Word && Word != "-") {
    }
    std::string FsType;
    Fields >> FsType >> Source;
    // The source is kept even when it is not a device, such as "tmpfs"; QueryDrive keeps only
    // /dev/ paths.
    Mounts.push_back({Unescape(MountPoint), Dev, Unescape(Source)});
  }
  return true;
}

// Whether Dir is Path or a folder above it.
bool Contains(const std::string& Dir, const std::string& Path) {
  // Prefix matching must end at a '/', so "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab"; "/" holds
  // every absolute path.
  if (Dir == "/") return !Path.empty() && Path[0] == '/';
  return Path == Dir || (Path.size() > Dir.size() && Path.compare(0, Dir.size(), Dir) == 0 &&
                         Path[Dir.size()] == '/');
}

std::string ReadFirstLine(const fs::path& P) {
  std::ifstream In(P);
  std::string Line;
  if (In) std::getline(In, Line);
  return Line;
}

// The device's own removable flag, or that of the disk it is a partition of.
bool IsRemovable(const std::string& Base, const std::string& DeviceNumber) {
  std::error_code Ec;
  fs::path Dev = fs::path(Base + "/sys/dev/block") / DeviceNumber;
  // The /sys/dev/block entry is a link into the device tree; resolving it makes the parent folder
  // that of the whole disk when the device is a partition.
  fs::path Real = fs::canonical(Dev, Ec);
  if (Ec) Real = Dev;
  for (fs::path P : {Real, Real.parent_path()}) {
    const std::string Flag = ReadFirstLine(P / "removable");
    if (!Flag.empty()) return Flag == "1";
  }
  return false;
}

// The name of the link in Folder that leads to Device, decoded (\x20 → blank).
std::string LinkNameFor(const fs::path& Folder, const std::string& Device,
                        const std::string& Base) {
  std::error_code Ec;
  const fs::path Target = fs::weakly_canonical(fs::path(Base + Device), Ec);
  // Each link is resolved relative to its own folder and compared with the resolved device path;
  // the first match gives the name.
  for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::error_code E2;
    const fs::path To =
        fs::weakly_canonical(It->path().parent_path() / fs::read_symlink(It->path(), E2), E2);
    if (E2 || To != Target) continue;
    const std::string Raw = It->path().filename().string();
    std::string Name;
    for (size_t I = 0; I < Raw.size(); ++I) {
      if (Raw[I] == '\\' && I + 3 < Raw.size() && Raw[I + 1] == 'x' &&
          std::isxdigit(static_cast<unsigned char>(Raw[I + 2])) &&
          std::isxdigit(static_cast<unsigned char>(Raw[I + 3]))) {
        Name += static_cast<char>(std::stoi(Raw.substr(I + 2, 2), nullptr, 16));
        I += 3;
      } else {
        Name += Raw[I];
      }
    }
    return Name;
  }
  return {};
}

}  // namespace

std::string SetDriveServiceRoot(const std::string& NewRoot) {
  std::lock_guard<std::mutex> Guard(RootLock());
  std::string Old = RootPath();
  RootPath() = NewRoot;
  return Old;
}

uint32_t SerialFromUUID(const std::string& UUID) {
  std::string Hex;
  for (char C : UUID)
    if (std::isxdigit(static_cast<unsigned char>(C))) Hex += C;
  if (Hex.empty()) return 0;
  // Example: "1A2B-3C4D" gives the digits "1A2B3C4D" and 0x1A2B3C4D; a 32-digit UUID keeps its
  // first eight.
  if (Hex.size() > 8) Hex.resize(8);
  return static_cast<uint32_t>(std::stoul(Hex, nullptr, 16));
}

bool QueryDrive(const std::string& Path, TDriveInfo& Info) {
  Info = TDriveInfo{};
  if (Path.empty()) return false;
  const std::string Base = Root();
  std::error_code Ec;
  fs::path Abs = fs::absolute(fs::path(Path), Ec);
  if (Ec) return false;
  // The path with its existing part resolved (links, "..") and the rest as given.
  Abs = Abs.lexically_normal();
  fs::path Existing = Abs;
  // The loop climbs to the nearest existing ancestor: with only "/media/x" present,
  // "/media/x/new/file" resolves "/media/x" and appends "new/file".
  while (Existing != Existing.root_path() && !fs::exists(Existing, Ec))
    Existing = Existing.parent_path();
  fs::path Resolved = fs::canonical(Existing, Ec);
  if (Ec) Resolved = Existing;
  Resolved /= Abs.lexically_relative(Existing);
  std::string Key = Resolved.lexically_normal().string();
  while (Key.size() > 1 && Key.back() == '/') Key.pop_back();

  std::vector<TMount> Mounts;
  if (!ReadMounts(Base, Mounts)) return false;
  const TMount* Best = nullptr;
  // With >=, the later of two entries with the same mount point wins.
  for (const TMount& M : Mounts)
    if (Contains(M.MountPoint, Key) && (!Best || M.MountPoint.size() >= Best->MountPoint.size()))
      Best = &M;
  if (!Best) return false;
  Info.MountPoint = Best->MountPoint;
  // Only sources under /dev/ count as a device; otherwise label, UUID and serial stay empty.
  if (Best->Source.rfind("/dev/", 0) == 0) Info.Device = Best->Source;
  Info.Removable = IsRemovable(Base, Best->DeviceNumber);
  if (!Info.Device.empty()) {
    Info.Label = LinkNameFor(Base + "/dev/disk/by-label", Info.Device, Base);
    Info.UUID = LinkNameFor(Base + "/dev/disk/by-uuid", Info.Device, Base);
    Info.Serial = SerialFromUUID(Info.UUID);
  }
  return true;
}

}  // namespace vev
