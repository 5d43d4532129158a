// The settings store: every persistent preference of the program, read with a
// default and written as a typed value under a key path built from a company
// name, an application name and an optional section
// ("\Software\<company>\<application>\<section>").
//
// All keys live in one SQLite file of the user (see SettingsFileName). Two
// processes may write at once: each write is its own transaction and waits for
// the other's, so neither loses a value. The store never raises: a file that
// cannot be read gives the defaults, a write that cannot be made is skipped.
//
// Stored forms and what reads back (a boolean therefore reads back as an integer):
//   int32_t            -> integer        -> int32_t
//   double             -> 8-byte float   -> TSettingDate (the same number)
//   TSettingDate       -> 8-byte float   -> TSettingDate
//   TSettingCurrency   -> currency       -> TSettingCurrency (the same amount)
//   bool               -> integer 0 / 1  -> int32_t
//   std::string, empty -> text           -> std::string
// A stored value of any other form (a damaged or hand-edited file) reads as empty.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/SettingValue.h"

namespace vev {

// The settings file: $VEV_SETTINGS_FILE when set, else
// $XDG_CONFIG_HOME/vev/settings.sqlite, else ~/.config/vev/settings.sqlite.
// Empty when there is no home folder to put it in.
std::string SettingsFileName();

class TSettingsStore {
 public:
  explicit TSettingsStore(std::string FileName);
  ~TSettingsStore();
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  const std::string& FileName() const { return FFileName; }

  // The start-up of the store: application "OPXApplication" and company "Corvel"
  // (the first of them initialises the store), then Initialize once more, which
  // leaves the key at "\Software\Corvel\CVL" with the date format overrides read.
  void Startup();
  // Application name "CVL", a fresh connection to the file, and the date format
  // overrides "OPXDateSeparator" and "OPXShortDateFormat" into FormatSettings().
  void Initialize();
  // Closes the file; afterwards reads give their defaults and writes do nothing.
  void Finalize();
  bool Initialized() const;

  // Both initialise the store first when it is not yet. A company name that is
  // empty after trimming blanks becomes "Corvel".
  void SetCompanyName(const std::string& Name);
  void SetApplicationName(const std::string& Name);
  std::string CompanyName() const;
  std::string ApplicationName() const;
  // "\Software\<company>\<application>", followed by "\<section>" when Section is not empty.
  std::string KeyPath(const std::string& Section = "") const;

  // Section "" is the application key itself. Gives Default when the store is
  // not initialised, or the key or the value does not exist or cannot be read.
  TSettingValue ReadSetting(const std::string& Section, const std::string& Name,
                            const TSettingValue& Default);
  // Creates the file and the key when missing.
  void WriteSetting(const std::string& Section, const std::string& Name,
                    const TSettingValue& Value);

  // The last failure of the file (for diagnostics), empty when none.
  std::string LastError() const;

 private:
  class TConnection;
  void InitializeLocked();
  std::string KeyPathLocked(const std::string& Section) const;
  TSettingValue ReadLocked(const std::string& Section, const std::string& Name,
                           const TSettingValue& Default);

  const std::string FFileName;
  mutable std::mutex FLock;  // serialises every operation of the store
  std::unique_ptr<TConnection> FConnection;
  bool FInitialized = false;
  std::string FCompanyName = "Corvel";
  std::string FApplicationName;
};

// The process's store, on SettingsFileName() unless the start-up names another file.
TSettingsStore& Settings();
// Start-up and shut-down of the store's unit, called in order from main while
// no other thread uses the store.
void InitializeSettingsStore(const std::string& FileName = SettingsFileName());
void FinalizeSettingsStore();

// Shorthands for the process's store.
TSettingValue ReadSetting(const std::string& Section, const std::string& Name,
                          const TSettingValue& Default);
void WriteSetting(const std::string& Section, const std::string& Name, const TSettingValue& Value);

}  // namespace vev
