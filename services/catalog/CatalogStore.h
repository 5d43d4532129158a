// Where catalogue records are kept: one SQLite file of the user, or a
// PostgreSQL database that several workstations share. Both run the same
// statements (with "?" placeholders, always prepared, values always bound as
// parameters) through this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Exception.h"

namespace vev {

// A catalogue that cannot be opened or changed: locked, read-only, damaged,
// from a newer program, or a server that cannot be reached. The message names
// the catalogue.
class ECatalogError : public Exception {
 public:
  using Exception::Exception;
};

using TSqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using TSqlRow = std::vector<TSqlValue>;

int64_t SqlInt(const TSqlValue& V);
double SqlFloat(const TSqlValue& V);
std::string SqlText(const TSqlValue& V);

class TCatalogStore {
 public:
  virtual ~TCatalogStore() = default;
  // The file name, or the server's address without its password.
  virtual std::string Describe() const = 0;
  virtual bool ReadOnly() const { return false; }
  // A database server shared by several workstations (not a file of this one).
  virtual bool IsServer() const { return false; }
  // Runs one statement with its parameters and gives the rows it returns.
  virtual std::vector<TSqlRow> Query(const std::string& Sql,
                                     const std::vector<TSqlValue>& Params = {}) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  // Never raises (a lost connection has rolled back already).
  virtual void Rollback() noexcept = 0;
  // Lower-case names of the tables in the catalogue's schema.
  virtual std::vector<std::string> TableNames() = 0;
  // Hook after the schema is in place (the SQLite file switches to WAL).
  virtual void SchemaReady() {}
  // Raises ECatalogError "The catalog ... is read-only" for a read-only store.
  void RequireWritable() const;
};

// Runs Work in one transaction: committed when it returns, rolled back when it raises.
void InTransaction(TCatalogStore& Store, const std::function<void()>& Work);

// A store for a connection string: "postgresql://..." or "postgres://..." (or
// a libpq "key=value" text starting with "host=" or "dbname=") is a server;
// anything else is the path of a SQLite file, made with its folders when it
// does not exist and Create is set (otherwise ECatalogError "... does not
// exist"). The schema is created or brought up to date; a catalogue of a
// newer schema is refused and left as it is.
std::unique_ptr<TCatalogStore> OpenCatalogStore(const std::string& Connection, bool Create = true);

// The catalogue the program uses: Option when not empty, else $VEV_CATALOG,
// else $XDG_DATA_HOME/vev/catalog.sqlite, else ~/.local/share/vev/catalog.sqlite.
// Empty when there is no home folder.
std::string CatalogLocation(const std::string& Option = "");

bool IsServerConnection(const std::string& Connection);

}  // namespace vev
