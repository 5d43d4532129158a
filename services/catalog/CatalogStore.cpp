/*
 * Holds what both stores share. It converts result values to integer, float or text, wraps work in
 * a transaction, and picks a store type from a connection string before preparing its schema.
 * CatalogLocation chooses the catalogue from an option, environment variables or the home folder.
 */
#include "services/catalog/CatalogStore.h"

#include <cstdlib>
#include <string>

#include "services/catalog/CatalogSchema.h"
#include "services/catalog/PostgresCatalogStore.h"
#include "services/catalog/SqliteCatalogStore.h"

namespace vev {

// Null gives 0. Text is read with strtoll, so "42abc" gives 42 and non-numeric text gives 0. A
// double is truncated toward zero, so 2.9 gives 2.
int64_t SqlInt(const TSqlValue& V) {
  if (const auto* N = std::get_if<int64_t>(&V)) return *N;
  if (const auto* F = std::get_if<double>(&V)) return static_cast<int64_t>(*F);
  if (const auto* S = std::get_if<std::string>(&V)) return std::strtoll(S->c_str(), nullptr, 10);
  return 0;
}

double SqlFloat(const TSqlValue& V) {
  if (const auto* F = std::get_if<double>(&V)) return *F;
  if (const auto* N = std::get_if<int64_t>(&V)) return static_cast<double>(*N);
  if (const auto* S = std::get_if<std::string>(&V)) return std::strtod(S->c_str(), nullptr);
  return 0;
}

// Null gives an empty string; a double goes through to_string with six decimals, so 1.5 becomes
// "1.500000".
std::string SqlText(const TSqlValue& V) {
  if (const auto* S = std::get_if<std::string>(&V)) return *S;
  if (const auto* N = std::get_if<int64_t>(&V)) return std::to_string(*N);
  if (const auto* F = std::get_if<double>(&V)) return std::to_string(*F);
  return "";
}

void TCatalogStore::RequireWritable() const {
  if (ReadOnly()) throw ECatalogError("The catalog " + Describe() + " is read-only");
}

void InTransaction(TCatalogStore& Store, const std::function<void()>& Work) {
  Store.Begin();
  try {
    Work();
    Store.Commit();
  } catch (...) {
    Store.Rollback();
    throw;
  }
}

bool IsServerConnection(const std::string& Connection) {
  // rfind at position 0 tests only for a prefix, and the match is case-sensitive.
  for (const char* Prefix : {"postgresql://", "postgres://", "host=", "dbname="})
    if (Connection.rfind(Prefix, 0) == 0) return true;
  return false;
}

std::unique_ptr<TCatalogStore> OpenCatalogStore(const std::string& Connection, bool Create) {
  if (Connection.empty()) throw ECatalogError("No catalog given, and no home folder to keep one");
  std::unique_ptr<TCatalogStore> Store;
  if (IsServerConnection(Connection))
    Store = std::make_unique<TPostgresCatalogStore>(Connection);
  else
    Store = std::make_unique<TSqliteCatalogStore>(Connection, Create);
  // If preparing the schema raises, the unique_ptr destroys the store, closing its file or
  // connection.
  PrepareCatalogSchema(*Store);
  return Store;
}

std::string CatalogLocation(const std::string& Option) {
  if (!Option.empty()) return Option;
  // A variable that is set but empty counts as unset.
  if (const char* Env = std::getenv("VEV_CATALOG"); Env && *Env) return Env;
  if (const char* Data = std::getenv("XDG_DATA_HOME"); Data && *Data)
    return std::string(Data) + "/vev/catalog.sqlite";
  if (const char* Home = std::getenv("HOME"); Home && *Home)
    return std::string(Home) + "/.local/share/vev/catalog.sqlite";
  return "";
}

}  // namespace vev
