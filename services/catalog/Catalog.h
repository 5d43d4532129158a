// The catalogue's operations on a store: finding an image's record by its
// file and medium, reading a record's fields and the GUIDs of its property
// nodes, and keeping an image's IPTC values; and writing the records, nodes
// and definitions they read. One catalogue object is used by one thread at a
// time; every change is one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/IPTCTags.h"
#include "model/ImageItem.h"
#include "services/catalog/CatalogItems.h"
#include "services/catalog/CatalogStore.h"

namespace vev {

class TCatalog {
 public:
  explicit TCatalog(std::unique_ptr<TCatalogStore> Store);
  // OpenCatalogStore(Connection, Create) with its schema in place.
  static std::unique_ptr<TCatalog> Open(const std::string& Connection, bool Create = true);

  TCatalogStore& Store() { return *FStore; }

  // The first record of FileName on the medium into Item; false when none.
  bool FindItemByFile(const std::string& FileName, TMediumType MediumType, TCatalogItem& Item,
                      int32_t MediumSerial, const std::string& MediumName);
  // A row of RecordColumns() into Item: GUID (the previous one becomes
  // PreviousGUID), FileName, DateTimeStamp, the medium and Rating; unless
  // KeysOnly also FileSize, FileStamp, ImageName, ImageDescription and UDF1-5.
  static void LoadItemFields(TCatalogItem& Item, const TSqlRow& Row, bool KeysOnly);
  static const char* RecordColumns();
  // Definition := one node per property attached to the record (GUIDs only).
  void LoadDefinitions(TCatalogItem& Item);
  // Stores every tag's value except "SubRef", "LMIWav" and "LMIThumb", one row
  // per image and tag name, in one transaction: a failure or a crash part way
  // leaves the previous values. False without Item or Tags.
  bool SaveIptcTags(const TCatalogItem* Item, const TIPTCTags* Tags);
  bool LoadCatalogItem(const std::string& FileName, TMediumType MediumType, bool WithDefinitions,
                       TCatalogItem& Item, int32_t MediumSerial, const std::string& MediumName);
  // The same with the file and medium of ImageItem; false without one.
  bool LoadCatalogItemFor(const TImageItem* ImageItem, TCatalogItem& Item, bool WithDefinitions);

  // Inserts the record, or updates the one with its GUID.
  void SaveItem(const TCatalogItem& Item);
  // Inserts or updates the node and, below it, its SubProps.
  void SaveProp(const TCatalogItemProp& Prop, const std::string& ParentGUID = "");
  // Makes the record's attached nodes those of its Definition (nodes saved before).
  void SaveDefinitions(const TCatalogItem& Item);
  // The stored IPTC values of the record, by tag name.
  void LoadIptcTags(const TCatalogItem& Item, TIPTCTags& Tags);

  // Called inside SaveIptcTags's transaction after each row written.
  std::function<void(int RowsWritten)> OnIptcRowWritten;

 private:
  void SaveIptcTag(const std::string& ImageGUID, const TIPTCTag& Tag);
  void SavePropTree(const TCatalogItemProp& Prop, const std::string& ParentGUID);

  std::unique_ptr<TCatalogStore> FStore;
};

}  // namespace vev
