/*
 * Sets up and tears down the program-wide state that windows read during a run: the tips flag, the
 * data folders, the time-zone offset and the shared glyphs and cursors. All of it sits in one
 * function-local TEnvironment, and every accessor takes its mutex. InitializeStartupEnvironment
 * must run first: it fixes the settings key, picks the language, reads the tips flag, loads the
 * bitmaps and resolves the folders. FinalizeStartupEnvironment frees the bitmaps and stores the
 * tips flag. Failed setting reads fall back to defaults rather than stopping start-up.
 */
#include "services/StartupEnvironment.h"

#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/Exception.h"
#include "platform/ProgramInfo.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"

namespace vev {

namespace {

// One instance per run, reached only through Environment().
struct TEnvironment {
  std::mutex Lock;  // guards the shared resources below
  bool ShowTips = true;
  TFolderPaths Folders;
  int TimeZoneOffset = 0;
  std::vector<TSharedGlyph> Glyphs;
  std::vector<TSharedCursor> Cursors;
};

TEnvironment& Environment() {
  // A function-local static is created on first call, which C++ makes thread-safe.
  static TEnvironment E;
  return E;
}

std::string WithSlash(std::string Folder) {
  // An empty folder stays empty rather than becoming "/".
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

// The language of the setting "Language"; when none is set, the only language
// with a catalogue, else English, which is then stored.
std::string ChooseLanguage() {
  std::string Language;
  try {
    // A failed read is treated like an unset language.
    Language = SettingToString(ReadSetting("", "Language", std::string()));
  } catch (const Exception&) {
  }
  if (Language.empty()) {
    const std::vector<std::string> Available = ListLanguages(kDefaultTextDomain);
    // With no catalogue or several catalogues, "en" is chosen.
    Language = Available.size() == 1 ? Available[0] : "en";
    // Stored, so later starts skip the choice.
    WriteSetting("", "Language", Language);
  }
  return Language;
}

TFolderPaths MakeFolderPaths(const std::string& Executable) {
  TFolderPaths P;
  P.Executable = WithSlash(Executable);
  P.Templates = P.Executable + "Templates/";
  P.Textures = P.Executable + "Textures/";
  P.Masks = P.Executable + "Masks/";
  P.Frames = P.Executable + "Frames/";
  P.FramesFile = P.Frames + "frames.fmd";
  P.FramesInstFile = P.Frames + "frames.inst";
  const std::string DefaultCatalog = P.Executable + "Catalog/";
  std::string Stored;
  try {
    // Unreadable setting: Stored stays empty and the default catalogue is used.
    Stored = SettingToString(ReadSetting("", "CatalogDir", DefaultCatalog));
  } catch (const Exception&) {
  }
  // A relative folder is taken as relative to the executable's.
  if (!Stored.empty() && Stored.front() != '/') Stored = P.Executable + Stored;
  std::error_code Error;
  // The error_code overload reports failure through Error instead of throwing, and failure counts
  // as "not a folder". E.g. with executable "/opt/app/" and setting "Pics", "/opt/app/Pics" is
  // used as "/opt/app/Pics/" if it exists, else "/opt/app/Catalog/".
  P.Catalog = !Stored.empty() && std::filesystem::is_directory(Stored, Error) ? WithSlash(Stored)
                                                                              : DefaultCatalog;
  return P;
}

}  // namespace

TFileVersion BuiltFileVersion() {
  return {VEV_VERSION_MAJOR, VEV_VERSION_MINOR, VEV_VERSION_RELEASE, VEV_VERSION_BUILD};
}

void InitializeStartupEnvironment(const TStartupOptions& Options) {
  TEnvironment& E = Environment();
  // Held for the whole start-up, so accessors on other threads wait until every field is filled.
  std::lock_guard Guard(E.Lock);
  // Set before any setting is read or written below, so those calls use this program's key.
  Settings().SetCompanyName("lmPlanner");
  Settings().SetApplicationName("KVB");

  ExcludeFromTranslation("", "HelpKeyword");  // of every control
  UseLanguage(ChooseLanguage());

  E.ShowTips = true;
  try {
    // The default true stands whenever the read fails.
    E.ShowTips = SettingToBool(ReadSetting("Tips", "Show", true));
  } catch (const Exception&) {
  }

  SetVersionText(Options.Version ? MakeVersionText(Options.Version->Major, Options.Version->Minor,
                                                   Options.Version->Release, Options.Version->Build)
                                 : std::string());

  // Errors from BitmapFromText leave this function by exception while the lock is released by the
  // guard.
  E.Cursors = LoadSharedCursors();
  E.Glyphs = LoadSharedGlyphs();
  E.Folders = MakeFolderPaths(Options.ExecutableFolder.empty() ? ExecutableFolder()
                                                               : Options.ExecutableFolder);
  E.TimeZoneOffset = LocalTimeZoneOffset();
}

void FinalizeStartupEnvironment() {
  TEnvironment& E = Environment();
  std::lock_guard Guard(E.Lock);
  // Pointers handed out by SharedGlyph and SharedCursor refer into these vectors and end here.
  E.Glyphs.clear();
  E.Cursors.clear();
  WriteSetting("Tips", "Show", E.ShowTips);  // the store never raises
}

bool ShowTips() {
  TEnvironment& E = Environment();
  std::lock_guard Guard(E.Lock);
  return E.ShowTips;
}

void SetShowTips(bool Value) {
  TEnvironment& E = Environment();
  std::lock_guard Guard(E.Lock);
  E.ShowTips = Value;
}

TFolderPaths FolderPaths() {
  TEnvironment& E = Environment();
  std::lock_guard Guard(E.Lock);
  return E.Folders;
}

int TimeZoneOffset() {
  TEnvironment& E = Environment();
  std::lock_guard Guard(E.Lock);
  return E.TimeZoneOffset;
}

int LocalTimeZoneOffset() {
  // tzset refreshes the global timezone from the environment before it is read.
  tzset();
  // timezone: seconds west of UTC of the standard time.
  const long EastMinutes = -timezone / 60;
  // Both divisions truncate toward zero: UTC+5:30 gives timezone -19800, then 330 minutes, then 5;
  // UTC-9:30 gives -570 minutes, then -9.
  return static_cast<int>(EastMinutes / 60);
}

// Linear search by name; the first match is returned. The lock is released on return, and the
// pointer stays usable because only start-up and shut-down change the vector.
const TSharedGlyph* SharedGlyph(const std::string& Name) {
  TEnvironment& E = Environment();
  std::lock_guard Guard(E.Lock);
  for (const TSharedGlyph& G : E.Glyphs)
    if (G.Name == Name) return &G;
  return nullptr;
}

// The same as SharedGlyph, matched by Slot instead of name.
const TSharedCursor* SharedCursor(int Slot) {
  TEnvironment& E = Environment();
  std::lock_guard Guard(E.Lock);
  for (const TSharedCursor& C : E.Cursors)
    if (C.Slot == Slot) return &C;
  return nullptr;
}

}  // namespace vev
