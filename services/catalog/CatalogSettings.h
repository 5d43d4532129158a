// The catalogue's settings: the installation's reference ID (made once and
// kept in the settings store), the names of the work tables formed from it,
// and how much of the thumbnails the catalogue keeps.
#pragma once

#include <string>

namespace vev {

struct TCatalogSettings {
  std::string ReferenceID;
  std::string InclSearch, ExclSearch, HavingSearch, ImpCamera;
  int ThumbStorageLevel = 3;
};

// Reads "ReferenceID" (no section; a new GUID is made and written back when
// it is missing) and "CatalogThumbStorageLevel" in section "Catalog".
TCatalogSettings ReadCatalogSettings();
// The process's catalogue settings, read by InitializeCatalogSettings.
const TCatalogSettings& CatalogSettings();
void InitializeCatalogSettings();

// The catalogue's start-up: the rating objects and the settings above. Its
// shut-down frees the rating objects.
void InitializeCatalog();
void FinalizeCatalog();

}  // namespace vev
