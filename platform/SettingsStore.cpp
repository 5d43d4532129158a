/*
 * Keeps settings in one SQLite table keyed by a backslash path and a name, each row tagged with a
 * kind that decides how its value reads back. Each public method takes FLock and calls a *Locked
 * helper, so those helpers expect the lock held and must not lock again. Reads open the file
 * lazily without creating it and fall back to the caller's default; writes create folder, file and
 * table and run one upsert in an immediate transaction. Failures are recorded for LastError, not
 * thrown.
 */
#include "platform/SettingsStore.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace vev {

namespace {

namespace fs = std::filesystem;

// How long a write waits for another process's write before it is given up.
constexpr int kBusyTimeoutMs = 10000;

// Stored kinds of the "kind" column.
constexpr const char* kKindInteger = "integer";
constexpr const char* kKindFloat = "float";
constexpr const char* kKindCurrency = "currency";
constexpr const char* kKindString = "string";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings("
    " path TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " kind TEXT NOT NULL,"
    " value,"
    " PRIMARY KEY(path, name)) WITHOUT ROWID";

// Treats every byte up to space, control characters included, as blank; it is used only to test
// whether a name is blank.
std::string Trim(const std::string& S) {
  size_t First = 0, Last = S.size();
  while (First < Last && static_cast<unsigned char>(S[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= ' ') --Last;
  return S.substr(First, Last - First);
}

std::string EnvironmentValue(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

// Statement that finalises itself.
class TStatement {
 public:
  TStatement(sqlite3* Db, const char* Sql) {
    FResult = sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr);
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  bool Ok() const { return FResult == SQLITE_OK; }
  sqlite3_stmt* Get() const { return FStmt; }
  void BindText(int Index, const std::string& Text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as the result of
    // KeyPathLocked can be bound.
    sqlite3_bind_text(FStmt, Index, Text.data(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* FStmt = nullptr;
  int FResult = SQLITE_ERROR;
};

}  // namespace

// Lookup order is VEV_SETTINGS_FILE as given, then an absolute XDG_CONFIG_HOME, then HOME or the
// password entry's home. For example, HOME=/home/u gives "/home/u/.config/vev/settings.sqlite";
// the result is empty when no home is found.
std::string SettingsFileName() {
  const std::string Override = EnvironmentValue("VEV_SETTINGS_FILE");
  if (!Override.empty()) return Override;
  std::string ConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
  if (ConfigHome.empty() || ConfigHome.front() != '/') {  // relative ones are to be ignored
    std::string Home = EnvironmentValue("HOME");
    if (Home.empty()) {
      if (const passwd* Entry = getpwuid(getuid()); Entry && Entry->pw_dir) Home = Entry->pw_dir;
    }
    if (Home.empty()) return "";
    ConfigHome = Home + "/.config";
  }
  return ConfigHome + "/vev/settings.sqlite";
}

// The connection to the settings file, opened on first use. A missing file is
// only created by a write, so reading never leaves a file behind.
class TSettingsStore::TConnection {
 public:
  explicit TConnection(const std::string& FileName) : FFileName(FileName) {}
  ~TConnection() { Close(); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // Gives the open database, or nullptr when the file is missing (and Create is
  // false) or cannot be used.
  sqlite3* Open(bool Create) {
    // An open handle is reused at once for reads, and for writes once the schema step has run; a
    // write after a read-only open falls through to that step.
    if (FDb && (FSchemaReady || !Create)) return FDb;
    if (FFileName.empty()) return Fail("no settings file (no home folder)");
    std::error_code Error;
    if (!FDb) {
      // A missing file, or one whose existence cannot be checked, reads as absent without an error
      // being recorded.
      if (!Create && !fs::exists(FFileName, Error)) return nullptr;
      if (Create) {
        const fs::path Folder = fs::path(FFileName).parent_path();
        // Errors are ignored here; a folder that could not be made shows up as the open failing.
        if (!Folder.empty()) fs::create_directories(Folder, Error);
      }
      const int Flags = SQLITE_OPEN_READWRITE | (Create ? SQLITE_OPEN_CREATE : 0);
      // The message is copied into Fail's string argument before Fail closes the handle that owns
      // it.
      if (sqlite3_open_v2(FFileName.c_str(), &FDb, Flags, nullptr) != SQLITE_OK)
        return Fail(sqlite3_errmsg(FDb));
      sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    }
    if (Create) {
      // Write-ahead logging lets readers go on while another process writes.
      // Changing the mode needs a moment without other users: when it cannot be
      // had the file keeps its mode, which works as well.
      sqlite3_exec(FDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      sqlite3_exec(FDb, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      // CREATE TABLE IF NOT EXISTS makes this harmless on a file that already has the table.
      if (sqlite3_exec(FDb, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(sqlite3_errmsg(FDb));
      FSchemaReady = true;
    }
    return FDb;
  }

  std::string LastError() const { return FError; }
  void SetError(const std::string& Text) { FError = Text; }

 private:
  sqlite3* Fail(const std::string& Text) {
    FError = Text;
    Close();
    return nullptr;
  }
  void Close() {
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
    FSchemaReady = false;
  }

  const std::string FFileName;
  sqlite3* FDb = nullptr;
  bool FSchemaReady = false;
  std::string FError;
};

TSettingsStore::TSettingsStore(std::string FileName) : FFileName(std::move(FileName)) {}

TSettingsStore::~TSettingsStore() = default;

// The flag is cleared in its own block because the setters and Initialize each take FLock, which
// is not recursive.
void TSettingsStore::Startup() {
  {
    std::lock_guard Guard(FLock);
    FInitialized = false;
  }
  SetApplicationName("OPXApplication");
  SetCompanyName("Corvel");
  Initialize();
}

void TSettingsStore::Initialize() {
  std::lock_guard Guard(FLock);
  InitializeLocked();
}

// The caller holds FLock. Replacing FConnection closes any previous database, and the two
// overrides are read into the process-wide format settings through ReadLocked, which does not
// check FInitialized.
void TSettingsStore::InitializeLocked() {
  FApplicationName = "CVL";
  FConnection = std::make_unique<TConnection>(FFileName);
  TFormatSettings& Formats = FormatSettings();
  // A stored override of the wrong kind is converted; one that cannot be, or an
  // empty one, leaves the format as it is.
  try {
    // The current separator is the default, so a missing key leaves it unchanged; a stored "-/"
    // sets only '-', and an empty or mismatched value changes nothing.
    const std::string Separator =
        SettingToString(ReadLocked("", "OPXDateSeparator", std::string(1, Formats.DateSeparator)));
    if (!Separator.empty()) Formats.DateSeparator = Separator[0];
  } catch (const Exception&) {
  }
  try {
    const std::string ShortFormat =
        SettingToString(ReadLocked("", "OPXShortDateFormat", Formats.ShortDateFormat));
    if (!ShortFormat.empty()) Formats.ShortDateFormat = ShortFormat;
  } catch (const Exception&) {
  }
  FInitialized = true;
}

// Dropping the connection closes the database; afterwards reads give defaults and writes do
// nothing until the store is initialised again.
void TSettingsStore::Finalize() {
  std::lock_guard Guard(FLock);
  FConnection.reset();
  FInitialized = false;
}

bool TSettingsStore::Initialized() const {
  std::lock_guard Guard(FLock);
  return FInitialized;
}

void TSettingsStore::SetCompanyName(const std::string& Name) {
  std::lock_guard Guard(FLock);
  if (!FInitialized) InitializeLocked();
  // Blankness is tested on the trimmed name, but the name is stored as given; a blank one falls
  // back to the fixed default company name.
  FCompanyName = Trim(Name).empty() ? "Corvel" : Name;
}

void TSettingsStore::SetApplicationName(const std::string& Name) {
  std::lock_guard Guard(FLock);
  if (!FInitialized) InitializeLocked();
  FApplicationName = Name;
}

std::string TSettingsStore::CompanyName() const {
  std::lock_guard Guard(FLock);
  return FCompanyName;
}

std::string TSettingsStore::ApplicationName() const {
  std::lock_guard Guard(FLock);
  return FApplicationName;
}

std::string TSettingsStore::KeyPath(const std::string& Section) const {
  std::lock_guard Guard(FLock);
  return KeyPathLocked(Section);
}

std::string TSettingsStore::KeyPathLocked(const std::string& Section) const {
  // For example, company C, application A and section Win give "\Software\C\A\Win"; an empty
  // section adds no trailing backslash.
  std::string Path = "\\Software\\" + FCompanyName + "\\" + FApplicationName;
  if (!Section.empty()) Path += "\\" + Section;
  return Path;
}

std::string TSettingsStore::LastError() const {
  std::lock_guard Guard(FLock);
  return FConnection ? FConnection->LastError() : "";
}

TSettingValue TSettingsStore::ReadSetting(const std::string& Section, const std::string& Name,
                                          const TSettingValue& Default) {
  std::lock_guard Guard(FLock);
  // Before initialisation, or after Finalize, the default is returned without touching the file.
  if (!FInitialized) return Default;
  return ReadLocked(Section, Name, Default);
}

TSettingValue TSettingsStore::ReadLocked(const std::string& Section, const std::string& Name,
                                         const TSettingValue& Default) {
  sqlite3* Db = FConnection ? FConnection->Open(false) : nullptr;
  if (!Db) return Default;
  TStatement Select(Db, "SELECT kind, value FROM settings WHERE path = ?1 AND name = ?2");
  if (!Select.Ok()) {
    // A file without the table yet holds no key at all; anything else is a failure.
    const std::string Error = sqlite3_errmsg(Db);
    if (Error.rfind("no such table", 0) != 0) FConnection->SetError(Error);
    return Default;
  }
  Select.BindText(1, KeyPathLocked(Section));
  Select.BindText(2, Name);
  const int Step = sqlite3_step(Select.Get());
  // SQLITE_DONE means there is no such key and is not an error; any other code, such as a busy
  // timeout, is recorded.
  if (Step != SQLITE_ROW) {
    if (Step != SQLITE_DONE) FConnection->SetError(sqlite3_errmsg(Db));
    return Default;
  }
  sqlite3_stmt* Row = Select.Get();
  const unsigned char* KindText = sqlite3_column_text(Row, 0);
  const std::string Kind = KindText ? reinterpret_cast<const char*>(KindText) : "";
  const int Type = sqlite3_column_type(Row, 1);
  // Kind and stored type must agree; an integer outside the int32_t range, or any mismatch, falls
  // through to an empty value, not to the default.
  if (Kind == kKindInteger && Type == SQLITE_INTEGER) {
    const int64_t Value = sqlite3_column_int64(Row, 1);
    if (Value >= std::numeric_limits<int32_t>::min() &&
        Value <= std::numeric_limits<int32_t>::max())
      return static_cast<int32_t>(Value);
  } else if (Kind == kKindFloat && (Type == SQLITE_FLOAT || Type == SQLITE_INTEGER)) {
    return TSettingDate{sqlite3_column_double(Row, 1)};
  } else if (Kind == kKindCurrency && Type == SQLITE_INTEGER) {
    return TSettingCurrency{sqlite3_column_int64(Row, 1)};
  } else if (Kind == kKindString && Type == SQLITE_TEXT) {
    const char* Text = reinterpret_cast<const char*>(sqlite3_column_text(Row, 1));
    // The byte count keeps text with embedded NUL characters whole.
    return std::string(Text, static_cast<size_t>(sqlite3_column_bytes(Row, 1)));
  }
  return std::monostate{};
}

void TSettingsStore::WriteSetting(const std::string& Section, const std::string& Name,
                                  const TSettingValue& Value) {
  std::lock_guard Guard(FLock);
  // While the store is uninitialised or finalised, nothing is written and nothing is reported.
  if (!FInitialized || !FConnection) return;
  sqlite3* Db = FConnection->Open(true);
  if (!Db) return;
  // The write lock is taken at the start, waiting for another writer up to the
  // busy timeout, so the upsert below can never meet a changed file.
  if (sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // A writer still holding the lock after the busy timeout ends here, with the error recorded.
    FConnection->SetError(sqlite3_errmsg(Db));
    return;
  }
  bool Written = false;
  {
    TStatement Upsert(Db,
                      "INSERT INTO settings(path, name, kind, value) VALUES(?1, ?2, ?3, ?4)"
                      " ON CONFLICT(path, name) DO UPDATE SET kind = excluded.kind,"
                      " value = excluded.value");
    if (Upsert.Ok()) {
      sqlite3_stmt* S = Upsert.Get();
      Upsert.BindText(1, KeyPathLocked(Section));
      Upsert.BindText(2, Name);
      std::visit(
          [&](const auto& V) {
            using T = std::decay_t<decltype(V)>;
            // A bool is stored as integer 1 or 0, so it reads back as an int32_t value.
            if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, bool>) {
              sqlite3_bind_text(S, 3, kKindInteger, -1, SQLITE_STATIC);
              sqlite3_bind_int64(S, 4, static_cast<int64_t>(V));
            } else if constexpr (std::is_same_v<T, double>) {
              sqlite3_bind_text(S, 3, kKindFloat, -1, SQLITE_STATIC);
              sqlite3_bind_double(S, 4, V);
            } else if constexpr (std::is_same_v<T, TSettingDate>) {
              sqlite3_bind_text(S, 3, kKindFloat, -1, SQLITE_STATIC);
              sqlite3_bind_double(S, 4, V.Days);
            } else if constexpr (std::is_same_v<T, TSettingCurrency>) {
              sqlite3_bind_text(S, 3, kKindCurrency, -1, SQLITE_STATIC);
              sqlite3_bind_int64(S, 4, V.Scaled);
            } else {
              // Only std::string and std::monostate reach here; the empty value is stored as an
              // empty string.
              sqlite3_bind_text(S, 3, kKindString, -1, SQLITE_STATIC);
              Upsert.BindText(4, SettingToString(V));
            }
          },
          Value);
      // Written stays false when preparing fails or the step does not finish.
      Written = sqlite3_step(S) == SQLITE_DONE;
    }
  }
  if (Written && sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
  // The error is taken before ROLLBACK, so it describes the failed step or commit.
  FConnection->SetError(sqlite3_errmsg(Db));
  sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

std::unique_ptr<TSettingsStore>& ProcessStore() {
  // Created on first use with an empty file name, so every open of this first store fails until
  // InitializeSettingsStore replaces it.
  static std::unique_ptr<TSettingsStore> Store = std::make_unique<TSettingsStore>("");
  return Store;
}

}  // namespace

TSettingsStore& Settings() {
  return *ProcessStore();
}

void InitializeSettingsStore(const std::string& FileName) {
  // The old store, with its connection, is destroyed before Startup runs on the new one.
  ProcessStore() = std::make_unique<TSettingsStore>(FileName);
  ProcessStore()->Startup();
}

void FinalizeSettingsStore() {
  ProcessStore()->Finalize();
}

TSettingValue ReadSetting(const std::string& Section, const std::string& Name,
                          const TSettingValue& Default) {
  // The free functions forward to whichever store Settings() holds at the time of the call.
  return Settings().ReadSetting(Section, Name, Default);
}

void WriteSetting(const std::string& Section, const std::string& Name, const TSettingValue& Value) {
  Settings().WriteSetting(Section, Name, Value);
}

}  // namespace vev
