/*
 * Implements the catalogue store over one SQLite file. The constructor chooses between creating
 * the file, opening it for writing or opening it read-only. It then turns on foreign keys and
 * reads the schema, so a bad file fails at once. Query prepares each distinct statement text once
 * and keeps it in FStatements for the connection's life, binding parameters by position and
 * resetting after every run. Fail maps result codes to locked, read-only and damaged messages.
 * Begin takes the write lock up front, and SchemaReady switches a writable file to WAL.
 */
#include "services/catalog/SqliteCatalogStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace vev {

namespace {
// How long a statement waits for another program's write to finish.
constexpr int kBusyTimeoutMs = 1000;

// A file without any write permission is left alone even by a user who could
// write it anyway (root).
bool Writable(const std::string& FileName) {
  struct stat Info {};
  // A file that cannot be stat'ed counts as writable; opening it then reports the actual problem.
  if (::stat(FileName.c_str(), &Info) != 0) return true;
  // Requires both some write bit in the file's mode and write access for this process.
  return (Info.st_mode & 0222) != 0 && ::access(FileName.c_str(), W_OK) == 0;
}
}  // namespace

TSqliteCatalogStore::TSqliteCatalogStore(const std::string& FileName, bool Create)
    : FFileName(FileName) {
  namespace fs = std::filesystem;
  std::error_code Ec;
  // An error from exists leaves Exists false, so the file is then handled as new.
  const bool Exists = fs::exists(FileName, Ec);
  int Flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (!Exists && !Create) throw ECatalogError("The catalog " + FileName + " does not exist");
  if (!Exists) {
    const fs::path Folder = fs::path(FileName).parent_path();
    // Folder errors are not checked here; sqlite3_open_v2 then fails with its own message.
    if (!Folder.empty()) fs::create_directories(Folder, Ec);
    Flags |= SQLITE_OPEN_CREATE;
  } else if (!Writable(FileName)) {
    FReadOnly = true;
    // Replaces the flags, so READWRITE is dropped.
    Flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  }
  const int Code = sqlite3_open_v2(FileName.c_str(), &FDb, Flags, nullptr);
  if (Code != SQLITE_OK) {
    // The handle may be set even when opening fails; errmsg on it carries the detail, and it must
    // still be closed.
    const std::string Message = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(Code);
    sqlite3_close(FDb);
    FDb = nullptr;
    throw ECatalogError("Cannot open the catalog " + FileName + ": " + Message);
  }
  // Extended codes are turned on here; Fail masks them back to the primary code.
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  try {
    // SQLite has foreign keys off by default and per connection; the schema's ON DELETE CASCADE
    // rules need them on.
    Query("PRAGMA foreign_keys = ON");
    // Reading the schema tells a damaged file or a foreign one before anything is written.
    TableNames();
  } catch (...) {
    // A throwing constructor gets no destructor call, so the cached statements and the handle are
    // released here.
    for (auto& Entry : FStatements) sqlite3_finalize(Entry.second);
    FStatements.clear();
    sqlite3_close(FDb);
    FDb = nullptr;
    throw;
  }
}

TSqliteCatalogStore::~TSqliteCatalogStore() {
  for (auto& Entry : FStatements) sqlite3_finalize(Entry.second);
  sqlite3_close(FDb);
}

void TSqliteCatalogStore::Fail(int Code) const {
  const std::string Detail = sqlite3_errmsg(FDb);
  // The low byte is the primary code, so an extended busy code maps to SQLITE_BUSY.
  switch (Code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw ECatalogError("The catalog " + FFileName + " is locked by another program");
    case SQLITE_READONLY:
    case SQLITE_PERM:
      throw ECatalogError("The catalog " + FFileName + " is read-only");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      throw ECatalogError("The catalog " + FFileName + " is damaged: " + Detail);
    default:
      throw ECatalogError("Catalog error in " + FFileName + ": " + Detail);
  }
}

sqlite3_stmt* TSqliteCatalogStore::Prepared(const std::string& Sql) {
  const auto Found = FStatements.find(Sql);
  if (Found != FStatements.end()) return Found->second;
  sqlite3_stmt* Statement = nullptr;
  // SQLITE_PREPARE_PERSISTENT marks the statement for long reuse; passing the size spares SQLite a
  // search for the terminator.
  const int Code = sqlite3_prepare_v3(FDb, Sql.c_str(), static_cast<int>(Sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &Statement, nullptr);
  // Fail always throws, so a failed prepare is never cached.
  if (Code != SQLITE_OK) Fail(Code);
  FStatements.emplace(Sql, Statement);
  return Statement;
}

void TSqliteCatalogStore::Bind(sqlite3_stmt* Statement, const std::vector<TSqlValue>& Params) {
  for (size_t I = 0; I < Params.size(); ++I) {
    // SQLite parameter indexes start at 1.
    const int Index = static_cast<int>(I) + 1;
    int Code = SQLITE_OK;
    if (const auto* N = std::get_if<int64_t>(&Params[I]))
      Code = sqlite3_bind_int64(Statement, Index, *N);
    else if (const auto* F = std::get_if<double>(&Params[I]))
      Code = sqlite3_bind_double(Statement, Index, *F);
    else if (const auto* S = std::get_if<std::string>(&Params[I]))
      Code = sqlite3_bind_text64(Statement, Index, S->data(), S->size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    else
      Code = sqlite3_bind_null(Statement, Index);
    if (Code != SQLITE_OK) Fail(Code);
  }
}

namespace {
TSqlValue ColumnValue(sqlite3_stmt* Statement, int Column) {
  switch (sqlite3_column_type(Statement, Column)) {
    case SQLITE_INTEGER:
      return int64_t{sqlite3_column_int64(Statement, Column)};
    case SQLITE_FLOAT:
      return sqlite3_column_double(Statement, Column);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      // Text and blob columns both end here; the byte count, read after the text pointer, keeps
      // embedded zero bytes.
      const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column));
      return std::string(Text ? Text : "",
                         static_cast<size_t>(sqlite3_column_bytes(Statement, Column)));
    }
  }
}
}  // namespace

std::vector<TSqlRow> TSqliteCatalogStore::Query(const std::string& Sql,
                                                const std::vector<TSqlValue>& Params) {
  sqlite3_stmt* Statement = Prepared(Sql);
  // Resets and unbinds on every exit, including a throw from Fail, so the cached statement is
  // ready for the next Query.
  struct TReset {
    sqlite3_stmt* S;
    ~TReset() {
      sqlite3_reset(S);
      sqlite3_clear_bindings(S);
    }
  } Reset{Statement};
  Bind(Statement, Params);
  std::vector<TSqlRow> Rows;
  for (;;) {
    const int Code = sqlite3_step(Statement);
    if (Code == SQLITE_DONE) break;
    // Rows read before a failure are discarded along with the exception.
    if (Code != SQLITE_ROW) Fail(Code);
    TSqlRow Row;
    for (int C = 0; C < sqlite3_column_count(Statement); ++C)
      Row.push_back(ColumnValue(Statement, C));
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

void TSqliteCatalogStore::Begin() {
  // A read-only store fails here before any SQL is sent.
  RequireWritable();
  // Takes the write lock at once, so a busy catalogue fails before any change.
  Query("BEGIN IMMEDIATE");
}

void TSqliteCatalogStore::Commit() {
  Query("COMMIT");
}

void TSqliteCatalogStore::Rollback() noexcept {
  // Nothing to undo when no transaction is open, for example when BEGIN itself failed.
  if (sqlite3_get_autocommit(FDb)) return;
  // The result is ignored to keep the noexcept promise.
  sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::vector<std::string> TSqliteCatalogStore::TableNames() {
  std::vector<std::string> Names;
  for (const TSqlRow& Row :
       Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    std::string Name = SqlText(Row.at(0));
    std::transform(Name.begin(), Name.end(), Name.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    Names.push_back(Name);
  }
  return Names;
}

void TSqliteCatalogStore::SchemaReady() {
  // A read-only file keeps its journal mode, since changing it would need a write.
  if (!FReadOnly) Query("PRAGMA journal_mode = WAL");
}

}  // namespace vev
