// The catalogue in one SQLite file: WAL journal, foreign keys on, every
// statement prepared once and kept. A file that another program holds locked,
// that cannot be written, or that is damaged gives ECatalogError naming it;
// the file is not changed by a failed open.
#pragma once

#include <map>
#include <string>

#include "services/catalog/CatalogStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vev {

class TSqliteCatalogStore : public TCatalogStore {
 public:
  // Opens FileName; a missing file is made with its folders when Create is
  // set, otherwise refused.
  explicit TSqliteCatalogStore(const std::string& FileName, bool Create = true);
  ~TSqliteCatalogStore() override;

  std::string Describe() const override { return FFileName; }
  bool ReadOnly() const override { return FReadOnly; }
  std::vector<TSqlRow> Query(const std::string& Sql,
                             const std::vector<TSqlValue>& Params = {}) override;
  void Begin() override;
  void Commit() override;
  void Rollback() noexcept override;
  std::vector<std::string> TableNames() override;
  void SchemaReady() override;

 private:
  sqlite3_stmt* Prepared(const std::string& Sql);
  void Bind(sqlite3_stmt* Statement, const std::vector<TSqlValue>& Params);
  [[noreturn]] void Fail(int Code) const;

  std::string FFileName;
  sqlite3* FDb = nullptr;
  bool FReadOnly = false;
  std::map<std::string, sqlite3_stmt*> FStatements;
};

}  // namespace vev
