/*
 * Keeps an ordered, process-wide list of extension-to-class registrations behind one mutex and
 * answers lookups by file name. Each public function holds the lock for its whole body, so in
 * CreateDibGraphic the lookup and the creation happen as one step, and FindLocked expects its
 * caller to already hold the lock. Keys are upper-cased both when registered and when looked up,
 * and if an extension is registered twice the earlier entry wins.
 */
#include "raster/GraphicRegistry.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// Function-local statics are built on their first call, so the lock and the list exist whenever
// any registry function runs, whatever the order of static initialisation.
std::mutex& RegistryLock() {
  static std::mutex Lock;
  return Lock;
}

std::vector<TRegisteredGraphic>& Registry() {
  static std::vector<TRegisteredGraphic> List;
  return List;
}

std::string UpperCase(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
  return Text;
}

std::string LookupKey(const std::string& FileName) {
  const std::string Ext = ExtractFileExt(FileName);
  // "photo.jpg" gives "JPG", and a bare "jpg" has no dot, so the whole name becomes "JPG";
  // "dir.v1/file" has no extension, so the whole path is the key.
  return UpperCase(Ext.empty() ? FileName : Ext.substr(1));
}

const TDibGraphicClass* FindLocked(const std::string& FileName) {
  const std::string Key = LookupKey(FileName);
  for (const auto& Entry : Registry())
    if (Entry.Extension == Key) return Entry.GraphicClass;
  return nullptr;
}

}  // namespace

std::string ExtractFileExt(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of('/');
  const size_t Dot = FileName.find_last_of('.');
  // A dot before the last '/' belongs to a directory name, not to the file; only '/' counts as a
  // separator here.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return "";
  return FileName.substr(Dot);
}

void RegisterDibGraphic(const std::string& Extension, const std::string& Description,
                        const TDibGraphicClass* GraphicClass) {
  std::lock_guard<std::mutex> Guard(RegistryLock());
  Registry().push_back({UpperCase(Extension), Description, GraphicClass});
}

const TDibGraphicClass* GetDibGraphicClass(const std::string& FileName) {
  std::lock_guard<std::mutex> Guard(RegistryLock());
  return FindLocked(FileName);
}

std::unique_ptr<TDibGraphic> CreateDibGraphic(const std::string& FileName) {
  std::lock_guard<std::mutex> Guard(RegistryLock());
  const TDibGraphicClass* Class = FindLocked(FileName);
  if (!Class) {
    std::string Ext = ExtractFileExt(FileName);
    // A bare name such as "xyz" still shows in the message as ".xyz".
    if (Ext.empty()) Ext = "." + FileName;
    throw EZazuvazaError(
        Format("Graphic files of %s format are not supported or not registered", Ext.c_str()));
  }
  return Class->Create();
}

std::vector<TRegisteredGraphic> RegisteredGraphics() {
  std::lock_guard<std::mutex> Guard(RegistryLock());
  // Returns a copy taken under the lock, so the caller can walk it while other threads register.
  return Registry();
}

void ClearDibGraphicRegistry() {
  std::lock_guard<std::mutex> Guard(RegistryLock());
  Registry().clear();
}

}  // namespace vev
