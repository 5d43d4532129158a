/*
 * Brings a catalogue store up to the current schema version. It reads the stored version and
 * refuses a newer catalogue, or a SQLite file that holds other tables. Then, in one transaction,
 * it runs the version-1 statements for an empty store and the migration steps from the stored
 * version onward. The version is checked twice. The first check, before the transaction, skips all
 * work on an up-to-date store. The second, inside the transaction and after the server's lock,
 * sees whatever another workstation has just done. Each migration step has a SQLite form and,
 * where it differs, a server form.
 */
#include "services/catalog/CatalogSchema.h"

#include <algorithm>
#include <string>

#include "platform/Exception.h"

namespace vev {

namespace {

// CreateVersion1 runs these in order: lmSchema with its version row first, then lmCatalogItem and
// lmProp before the tables whose foreign keys reference them.
const char* const kVersion1[] = {
    "CREATE TABLE lmSchema (Version INTEGER NOT NULL)",
    "INSERT INTO lmSchema (Version) VALUES (1)",
    "CREATE TABLE lmCatalogItem (GUID VARCHAR(38) PRIMARY KEY, FileName TEXT NOT NULL,"
    " DateTimeStamp DOUBLE PRECISION NOT NULL DEFAULT 0, MediumType INTEGER NOT NULL DEFAULT 0,"
    " MediumName TEXT NOT NULL DEFAULT '', MediumSerial BIGINT NOT NULL DEFAULT 0,"
    " Rating INTEGER NOT NULL DEFAULT 0, FileSize BIGINT NOT NULL DEFAULT 0,"
    " FileStamp DOUBLE PRECISION NOT NULL DEFAULT 0, ImageName TEXT NOT NULL DEFAULT '',"
    " ImageDescription TEXT NOT NULL DEFAULT '', UDF1 TEXT NOT NULL DEFAULT '',"
    " UDF2 TEXT NOT NULL DEFAULT '', UDF3 TEXT NOT NULL DEFAULT '',"
    " UDF4 TEXT NOT NULL DEFAULT '', UDF5 TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE lmProp (GUID VARCHAR(38) PRIMARY KEY,"
    " ParentGUID VARCHAR(38) REFERENCES lmProp (GUID) ON DELETE CASCADE,"
    " CatalogType INTEGER NOT NULL DEFAULT 0, PropName TEXT NOT NULL DEFAULT '',"
    " PropValue TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE lmCatalogItemDefinition ("
    " GUID VARCHAR(38) NOT NULL REFERENCES lmProp (GUID) ON DELETE CASCADE,"
    " CatalogItemGUID VARCHAR(38) NOT NULL REFERENCES lmCatalogItem (GUID) ON DELETE CASCADE,"
    " PRIMARY KEY (CatalogItemGUID, GUID))",
    "CREATE TABLE lmImageIPTC (GUID VARCHAR(38) PRIMARY KEY,"
    " ImageGUID VARCHAR(38) NOT NULL REFERENCES lmCatalogItem (GUID) ON DELETE CASCADE,"
    " IPTC_TagName TEXT NOT NULL, IPTC_TagValue TEXT NOT NULL DEFAULT '',"
    " IPTC_MaxSize INTEGER NOT NULL DEFAULT 0, IPTC_Description TEXT NOT NULL DEFAULT '')",
};

// One step from version N to N + 1; the server's form where it differs.
struct TMigration {
  const char* Sql;
  // Null when the server runs Sql unchanged.
  const char* ServerSql;
};

// Version 1 -> 2. A hash index on the server, whose B-tree rows cannot hold
// the longest file names.
const TMigration kToVersion2[] = {
    {"CREATE INDEX lmCatalogItemByFile ON lmCatalogItem"
     " (FileName, MediumType, MediumName, MediumSerial)",
     "CREATE INDEX lmCatalogItemByFile ON lmCatalogItem USING hash (FileName)"},
    {"DELETE FROM lmImageIPTC WHERE GUID NOT IN"
     " (SELECT MIN(GUID) FROM lmImageIPTC GROUP BY ImageGUID, IPTC_TagName)",
     nullptr},
    {"CREATE UNIQUE INDEX lmImageIPTCByTag ON lmImageIPTC (ImageGUID, IPTC_TagName)", nullptr},
    {"UPDATE lmSchema SET Version = 2", nullptr},
};

// Exact, case-sensitive comparison, so callers pass lower-case names to match what TableNames
// gives.
bool HasTable(const std::vector<std::string>& Tables, const char* Name) {
  return std::find(Tables.begin(), Tables.end(), Name) != Tables.end();
}

void CreateVersion1(TCatalogStore& Store) {
  for (const char* Sql : kVersion1) Store.Query(Sql);
}

// From is the version the store holds, 1 for a store just created. With From 1 the steps are: the
// file index; removal of duplicate IPTC rows, keeping the smallest GUID per image and tag name so
// that the unique index after it can be built; that unique index; then Version = 2.
void Migrate(TCatalogStore& Store, int From, bool Server) {
  if (From < 2)
    for (const TMigration& M : kToVersion2)
      Store.Query(Server && M.ServerSql ? M.ServerSql : M.Sql);
}

// The version, refusing what this program must not touch.
int CheckedVersion(TCatalogStore& Store) {
  const int Version = CatalogSchemaVersion(Store);
  if (Version > kCatalogSchemaVersion)
    throw ECatalogError(
        Format("The catalog %s was made by a newer version of the program "
               "(catalog version %d, this program knows up to %d)",
               Store.Describe().c_str(), Version, kCatalogSchemaVersion));
  // On a SQLite file, version 0 is accepted only when the file has no tables at all. A server
  // schema without lmSchema is taken as new whatever else it holds.
  if (Version == 0 && !Store.IsServer() && !Store.TableNames().empty())
    throw ECatalogError("The file " + Store.Describe() + " is not a catalog");
  return Version;
}

}  // namespace

// Count receives the number of statements in the returned array.
const char* const* CatalogSchemaVersion1(int& Count) {
  Count = static_cast<int>(std::size(kVersion1));
  return kVersion1;
}

int CatalogSchemaVersion(TCatalogStore& Store) {
  // TableNames gives lower-case names, hence "lmschema" for the table created as lmSchema.
  if (!HasTable(Store.TableNames(), "lmschema")) return 0;
  const std::vector<TSqlRow> Rows = Store.Query("SELECT MAX(Version) FROM lmSchema");
  // A version table with no rows still gives one row, whose MAX is NULL, and that case lands here.
  if (Rows.empty() || Rows[0].empty() || std::holds_alternative<std::monostate>(Rows[0][0]))
    throw ECatalogError("The catalog " + Store.Describe() + " is damaged: it has no version");
  return static_cast<int>(SqlInt(Rows[0][0]));
}

void PrepareCatalogSchema(TCatalogStore& Store) {
  // The check outside a transaction lets an up-to-date catalogue, read-only or not, open without
  // Begin or RequireWritable.
  if (CheckedVersion(Store) < kCatalogSchemaVersion) {
    Store.RequireWritable();
    const bool Server = Store.IsServer();
    InTransaction(Store, [&] {
      // Workstations opening a new shared catalogue at once take turns here.
      if (Server) Store.Query("SELECT pg_advisory_xact_lock(?)", {int64_t{0x7665764341}});
      // Re-read under the lock, because another process may have created or migrated the tables
      // since the first check; a newer version still raises and rolls back.
      const int Version = CheckedVersion(Store);
      if (Version == 0) CreateVersion1(Store);
      // A store just created is at version 1, so migration starts there.
      Migrate(Store, Version == 0 ? 1 : Version, Server);
    });
  }
  // Called for every opened store, whether or not anything changed.
  Store.SchemaReady();
}

}  // namespace vev
