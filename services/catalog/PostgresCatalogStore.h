// The shared catalogue of a studio on a PostgreSQL server (libpq). Statements
// are prepared once per connection. A server that goes away during a call
// gives ECatalogError; the next call connects again.
#pragma once

#include <map>
#include <string>

#include "services/catalog/CatalogStore.h"

struct pg_conn;

namespace vev {

class TPostgresCatalogStore : public TCatalogStore {
 public:
  // Connection: a "postgresql://" URL or a libpq "key=value" text.
  explicit TPostgresCatalogStore(const std::string& Connection);
  ~TPostgresCatalogStore() override;

  std::string Describe() const override { return FDescription; }
  bool IsServer() const override { return true; }
  std::vector<TSqlRow> Query(const std::string& Sql,
                             const std::vector<TSqlValue>& Params = {}) override;
  void Begin() override;
  void Commit() override;
  void Rollback() noexcept override;
  std::vector<std::string> TableNames() override;

 private:
  void EnsureConnected();
  std::string Prepared(const std::string& Sql);

  std::string FConnection, FDescription;
  pg_conn* FConn = nullptr;
  bool FInTransaction = false;
  std::map<std::string, std::string> FStatements;  // SQL -> prepared statement's name
};

// The connection text without its password, for messages.
std::string ConnectionWithoutPassword(const std::string& Connection);

}  // namespace vev
