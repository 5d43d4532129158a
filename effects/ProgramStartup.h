// The start-up and shut-down of every unit below the programs, kept in one
// place so that vev and vev-cli start the same units in the same order: the
// object model, the settings store, the raster library and the format classes,
// the translation service, the start-up environment (program key, language,
// tips flag, version text, shared glyphs, folders), the metadata units, the
// effect unit (with the effect lists of the web templates), the captions of the
// web templates and the image model. They stop in reverse order.
//
//   int main() {
//     vev::TProgramUnits Units;  // started here, stopped when main returns
//     ...
//   }
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/StartupEnvironment.h"

namespace vev {

struct TProgramUnit {
  std::string Name;
  std::function<void()> Start;
  std::function<void()> Stop;  // may be empty: nothing to undo
};

// Units started in order and stopped in reverse. When a unit fails to start,
// those already started are stopped in reverse order and the error passes on.
class TUnitSequence {
 public:
  explicit TUnitSequence(std::vector<TProgramUnit> Units);
  ~TUnitSequence();
  TUnitSequence(const TUnitSequence&) = delete;
  TUnitSequence& operator=(const TUnitSequence&) = delete;

  void Start();
  // Stops the started units in reverse order; a second call does nothing.
  void Stop() noexcept;
  size_t StartedCount() const { return FStarted; }

 private:
  std::vector<TProgramUnit> FUnits;
  size_t FStarted = 0;
};

struct TProgramStartOptions {
  std::string SettingsFile;  // empty: the user's settings file (SettingsFileName())
  std::string LocaleFolder;  // empty: "locale" beside the executable
  TStartupOptions Environment;
};

// The programs' units in start-up order.
std::vector<TProgramUnit> ProgramUnits(const TProgramStartOptions& Options = {});

// Starts ProgramUnits on construction and stops them on destruction.
class TProgramUnits {
 public:
  explicit TProgramUnits(const TProgramStartOptions& Options = {});
  ~TProgramUnits() = default;
  TProgramUnits(const TProgramUnits&) = delete;
  TProgramUnits& operator=(const TProgramUnits&) = delete;

 private:
  TUnitSequence FSequence;
};

}  // namespace vev
