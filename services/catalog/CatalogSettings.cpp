/*
 * Reads the catalogue's settings once into a process-wide copy and runs the catalogue's start-up
 * and shut-down. Until InitializeCatalogSettings runs, CatalogSettings() gives default values with
 * empty table names.
 */
#include "services/catalog/CatalogSettings.h"

#include "model/core/OMObject.h"
#include "platform/Exception.h"
#include "platform/SettingsStore.h"
#include "services/catalog/RatingObject.h"

namespace vev {

TCatalogSettings ReadCatalogSettings() {
  TCatalogSettings S;
  S.ReferenceID = SettingToString(ReadSetting("", "ReferenceID", std::string()));
  // On first use the new ID is written back, so every later read forms the same work-table names.
  if (S.ReferenceID.empty()) {
    S.ReferenceID = NewGUIDString();
    WriteSetting("", "ReferenceID", S.ReferenceID);
  }
  // Each work-table name is a fixed prefix followed by the reference ID.
  S.InclSearch = "incl_search" + S.ReferenceID;
  S.ExclSearch = "excl_search" + S.ReferenceID;
  S.HavingSearch = "having_search" + S.ReferenceID;
  S.ImpCamera = "imp_camera" + S.ReferenceID;
  try {
    S.ThumbStorageLevel = SettingToInt(ReadSetting("Catalog", "CatalogThumbStorageLevel", 3));
  } catch (const EConvertError&) {
    S.ThumbStorageLevel = 3;  // a hand-edited value that is no number
  }
  return S;
}

namespace {
TCatalogSettings GSettings;
}  // namespace

const TCatalogSettings& CatalogSettings() {
  return GSettings;
}

void InitializeCatalogSettings() {
  GSettings = ReadCatalogSettings();
}

void InitializeCatalog() {
  // Ratings come first; FinalizeCatalog frees only them and leaves the settings copy untouched.
  InitializeRatings();
  InitializeCatalogSettings();
}

void FinalizeCatalog() {
  FinalizeRatings();
}

}  // namespace vev
