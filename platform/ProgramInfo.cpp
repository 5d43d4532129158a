/*
 * Finds the executable's folder through the /proc/self/exe link. It keeps the version text in a
 * function-local string behind a function-local mutex, both created on first use.
 */
#include "platform/ProgramInfo.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace vev {

namespace {

std::mutex& VersionLock() {
  static std::mutex Lock;
  return Lock;
}

std::string& VersionValue() {
  static std::string Value;
  return Value;
}

}  // namespace

std::string ExecutableFolder() {
  std::error_code Error;
  const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
  if (Error || Exe.empty()) return "";
  std::string Folder = Exe.parent_path().string();
  // For example, "/usr/bin/vev" gives "/usr/bin/", and an executable in "/" already ends in a
  // slash.
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

std::string MakeVersionText(int Major, int Minor, int Release, int Build) {
  std::string Text =
      std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release);
  // A build of 0 is dropped, so (1, 2, 3, 0) gives "1.2.3".
  if (Build != 0) Text += "." + std::to_string(Build);
  return Text;
}

std::string VersionText() {
  std::lock_guard Guard(VersionLock());
  return VersionValue();
}

void SetVersionText(const std::string& Text) {
  std::lock_guard Guard(VersionLock());
  VersionValue() = Text;
}

}  // namespace vev
