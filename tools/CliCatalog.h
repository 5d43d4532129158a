// vev-cli catalog: the image catalogue from the command line.
//
//   catalog add FILE...   records FILEs (file, medium, size, dates) with their
//                         IPTC values; a file already recorded is updated
//   catalog find FILE     the GUID of FILE's record; exit 1 when it has none
//   catalog show FILE     FILE's record as one JSON object
//
// --catalog PATH|URL chooses the catalogue: a SQLite file, or a PostgreSQL
// server ("postgresql://user@host/database"); without it $VEV_CATALOG, then
// the user's data folder (see CatalogLocation).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vev {

// Args are the words after "catalog". Exit code 0; 1 (ECatalogError or
// Exception, one line) for a failure; EUsage for wrong words.
int CommandCatalog(const std::vector<std::string>& Args, std::ostream& Out);

}  // namespace vev
