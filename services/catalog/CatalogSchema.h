// The tables of the catalogue and their versions. Version 1 holds the record,
// property, definition and IPTC tables; version 2 adds the look-up indexes and
// keeps one IPTC row per image and tag name. Opening a catalogue creates the
// tables or brings an older catalogue up to date in one transaction.
#pragma once

#include "services/catalog/CatalogStore.h"

namespace vev {

constexpr int kCatalogSchemaVersion = 2;

// 0 for a store without the catalogue's tables. Raises ECatalogError for a
// store whose version table is unreadable.
int CatalogSchemaVersion(TCatalogStore& Store);

// Creates or migrates the tables. Raises ECatalogError, changing nothing, for
// a newer catalogue, for a SQLite file holding other tables, and for a
// read-only catalogue that would need changes.
void PrepareCatalogSchema(TCatalogStore& Store);

// The statements that make a version-1 catalogue (also for tests of migrations).
const char* const* CatalogSchemaVersion1(int& Count);

}  // namespace vev
