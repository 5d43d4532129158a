// The start-up environment of the program: after the settings store and the
// translation service have started, it fixes the settings key of the program
// ("\Software\lmPlanner\KVB"), selects the user-interface language, reads the
// tips flag, sets the version text, loads the shared glyphs and cursors, fixes
// the data folders beside the executable and notes the time zone.
#pragma once

#include <optional>
#include <string>

#include "services/SharedGlyphs.h"

namespace vev {

struct TFileVersion {
  int Major = 0, Minor = 0, Release = 0, Build = 0;
};

// The version this build of the program carries.
TFileVersion BuiltFileVersion();

struct TStartupOptions {
  // The folder the data folders are relative to; empty: the executable's folder.
  std::string ExecutableFolder;
  // The program's file version; none when it cannot be read (the version text stays empty).
  std::optional<TFileVersion> Version = BuiltFileVersion();
};

// Folders end with "/".
struct TFolderPaths {
  std::string Executable;
  std::string Templates;       // "Templates"
  std::string Catalog;         // setting "CatalogDir" when that folder exists, else "Catalog"
  std::string Textures;        // "Textures"
  std::string Masks;           // "Masks"
  std::string Frames;          // "Frames"
  std::string FramesFile;      // "frames.fmd" in Frames
  std::string FramesInstFile;  // "frames.inst" in Frames
};

// Start-up and shut-down of the environment, called in order from main. The
// shut-down frees the glyphs and writes the tips flag back ("Tips"/"Show").
void InitializeStartupEnvironment(const TStartupOptions& Options = TStartupOptions());
void FinalizeStartupEnvironment();

// Whether the program shows its tips (setting "Tips"/"Show", default true).
bool ShowTips();
void SetShowTips(bool Value);

TFolderPaths FolderPaths();

// Offset of the local standard time from UTC in whole hours, cut toward zero
// (summer time not counted), as noted at start-up.
int TimeZoneOffset();
// The same, computed now.
int LocalTimeZoneOffset();

// A shared glyph by name, or a cursor by its slot; nullptr when there is none
// (or the environment is not started). Valid until the shut-down.
const TSharedGlyph* SharedGlyph(const std::string& Name);
const TSharedCursor* SharedCursor(int Slot);

}  // namespace vev
