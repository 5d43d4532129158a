// Shared pieces of the catalogue tests: a temporary folder, a catalogue on
// either store (a SQLite file, or a fresh database on a throw-away server),
// and direct SQL on a SQLite file that bypasses the catalogue's own code.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PeerRequirement.h"
#include "PostgresServer.h"
#include "services/catalog/Catalog.h"

namespace vev::test {

inline std::filesystem::path NewTempFolder() {
  char Pattern[] = "/tmp/vev-catalog-XXXXXX";
  return ::mkdtemp(Pattern) ? std::filesystem::path(Pattern) : std::filesystem::path();
}

// The server, started by the first test that needs it and stopped at the end.
inline TPostgresServer* SharedServer() {
  static std::unique_ptr<TPostgresServer> Server;
  if (!Server && !TPostgresServer::FindBinaries().empty())
    Server = std::make_unique<TPostgresServer>();
  return Server.get();
}

// Runs statements straight on a SQLite file; gives the first column of the
// last statement's rows as text.
inline std::vector<std::string> RawSql(const std::string& File,
                                       const std::vector<std::string>& Statements) {
  sqlite3* Db = nullptr;
  std::vector<std::string> Out;
  if (sqlite3_open(File.c_str(), &Db) != SQLITE_OK) {
    sqlite3_close(Db);
    ADD_FAILURE() << "cannot open " << File;
    return Out;
  }
  for (const std::string& Sql : Statements) {
    Out.clear();
    sqlite3_stmt* S = nullptr;
    if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &S, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << Sql << ": " << sqlite3_errmsg(Db);
      break;
    }
    while (sqlite3_step(S) == SQLITE_ROW) {
      const auto* T = reinterpret_cast<const char*>(sqlite3_column_text(S, 0));
      Out.push_back(T ? T : "");
    }
    sqlite3_finalize(S);
  }
  sqlite3_close(Db);
  return Out;
}

// A fixture over both stores: GetParam() is "sqlite" or "postgresql".
class CatalogOnEachStore : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    FFolder = NewTempFolder();
    if (GetParam() == "sqlite") {
      FConnection = (FFolder / "catalog.sqlite").string();
      return;
    }
    TPostgresServer* Server = SharedServer();
    VEV_REQUIRE_PEER(Server && Server->Ready(), "A PostgreSQL server (package postgresql)");
    static int Counter = 0;
    const std::string Name = "catalog" + std::to_string(++Counter);
    ASSERT_TRUE(Server->CreateDatabase(Name));
    FConnection = Server->Url(Name);
  }
  void TearDown() override {
    std::error_code Ec;
    std::filesystem::remove_all(FFolder, Ec);
  }
  bool OnServer() const { return GetParam() != "sqlite"; }

  std::filesystem::path FFolder;
  std::string FConnection;
};

inline std::string StoreName(const ::testing::TestParamInfo<std::string>& Info) {
  return Info.param;
}

}  // namespace vev::test
