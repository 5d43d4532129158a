/*
 * Maps catalogue records, property nodes, definitions and IPTC values onto the tables
 * lmCatalogItem, lmProp, lmCatalogItemDefinition and lmImageIPTC through FStore->Query with
 * positional parameters. Reads query directly; each write runs inside InTransaction. RecordColumns
 * is shared by FindItemByFile and SaveItem, so its column order fixes both the row indices that
 * LoadItemFields reads and the order of SaveItem's values. LoadCatalogItem composes the lookup
 * with an optional LoadDefinitions.
 */
#include "services/catalog/Catalog.h"

#include <strings.h>

#include <mutex>

#include "model/ImageModelGlobals.h"
#include "model/core/OMObject.h"

namespace vev {

TCatalog::TCatalog(std::unique_ptr<TCatalogStore> Store) : FStore(std::move(Store)) {}

std::unique_ptr<TCatalog> TCatalog::Open(const std::string& Connection, bool Create) {
  return std::make_unique<TCatalog>(OpenCatalogStore(Connection, Create));
}

const char* TCatalog::RecordColumns() {
  return "GUID, FileName, DateTimeStamp, MediumType, MediumName, MediumSerial, Rating, FileSize,"
         " FileStamp, ImageName, ImageDescription, UDF1, UDF2, UDF3, UDF4, UDF5";
}

bool TCatalog::FindItemByFile(const std::string& FileName, TMediumType MediumType,
                              TCatalogItem& Item, int32_t MediumSerial,
                              const std::string& MediumName) {
  // File names are kept whole, however long: the file systems here have no short forms.
  const std::vector<TSqlRow> Rows =
      FStore->Query(std::string("SELECT ") + RecordColumns() +
                        " FROM lmCatalogItem WHERE FileName = ? AND MediumType = ?"
                        " AND MediumName = ? AND MediumSerial = ? ORDER BY GUID",
                    {FileName, int64_t{MediumType}, MediumName, int64_t{MediumSerial}});
  // ORDER BY GUID makes the record taken among several matches the same on each call.
  if (Rows.empty()) return false;
  LoadItemFields(Item, Rows.front(), false);
  return true;
}

void TCatalog::LoadItemFields(TCatalogItem& Item, const TSqlRow& Row, bool KeysOnly) {
  Item.SetGUID(SqlText(Row.at(0)));
  Item.SetFileName(SqlText(Row.at(1)));
  Item.SetDateTimeStamp(SqlFloat(Row.at(2)));
  // Any stored value other than mtSwapable reads as mtFixed.
  Item.SetMediumType(SqlInt(Row.at(3)) == mtSwapable ? mtSwapable : mtFixed);
  Item.SetMediumName(SqlText(Row.at(4)));
  Item.SetMediumSerial(static_cast<int32_t>(SqlInt(Row.at(5))));
  Item.SetRating(static_cast<int32_t>(SqlInt(Row.at(6))));
  if (KeysOnly) return;
  Item.SetFileSize(SqlInt(Row.at(7)));
  Item.SetFileStamp(SqlFloat(Row.at(8)));
  Item.SetImageName(SqlText(Row.at(9)));
  Item.ImageDescription()->SetText(SqlText(Row.at(10)));
  // UDF1 to UDF5 sit at columns 11 to 15 of RecordColumns: U = 1 reads index 11.
  for (int U = 1; U <= 5; ++U) Item.SetUDF(U, SqlText(Row.at(static_cast<size_t>(10 + U))));
}

void TCatalog::LoadDefinitions(TCatalogItem& Item) {
  // Cleared first, so loading twice does not duplicate nodes.
  Item.Definition()->Clear();
  const std::vector<TSqlRow> Rows = FStore->Query(
      "SELECT GUID FROM lmCatalogItemDefinition WHERE CatalogItemGUID = ?"
      " ORDER BY GUID",
      {Item.GUID()});
  for (const TSqlRow& Row : Rows) Item.Definition()->AddProp()->SetGUID(SqlText(Row.at(0)));
}

namespace {
bool IsInternalTag(const std::string& Name) {
  // Tag names are compared without regard to case.
  for (const char* Internal : {"SubRef", "LMIWav", "LMIThumb"})
    if (strcasecmp(Name.c_str(), Internal) == 0) return true;
  return false;
}
}  // namespace

void TCatalog::SaveIptcTag(const std::string& ImageGUID, const TIPTCTag& Tag) {
  const std::vector<TSqlRow> Rows =
      FStore->Query("SELECT GUID FROM lmImageIPTC WHERE ImageGUID = ? AND IPTC_TagName = ?",
                    {ImageGUID, Tag.IPTCTagName()});
  // Rows are keyed by image and tag name: a new pair gets a fresh GUID, an existing one has its
  // first row rewritten by that row's GUID.
  if (Rows.empty())
    FStore->Query(
        "INSERT INTO lmImageIPTC (GUID, ImageGUID, IPTC_TagName, IPTC_TagValue, IPTC_MaxSize,"
        " IPTC_Description) VALUES (?, ?, ?, ?, ?, ?)",
        {NewGUIDString(), ImageGUID, Tag.IPTCTagName(), Tag.IPTCTagValue(), int64_t{Tag.MaxSize()},
         Tag.IPTCTagDescription()});
  else
    FStore->Query(
        "UPDATE lmImageIPTC SET IPTC_TagName = ?, IPTC_TagValue = ?, IPTC_MaxSize = ?,"
        " IPTC_Description = ? WHERE GUID = ?",
        {Tag.IPTCTagName(), Tag.IPTCTagValue(), int64_t{Tag.MaxSize()}, Tag.IPTCTagDescription(),
         SqlText(Rows.front().at(0))});
}

bool TCatalog::SaveIptcTags(const TCatalogItem* Item, const TIPTCTags* Tags) {
  if (!Item || !Tags) return false;
  InTransaction(*FStore, [&] {
    int Written = 0;
    for (int I = 0; I < Tags->Count(); ++I) {
      const TIPTCTag& Tag = *Tags->GetTag(I);
      // Skipped tags do not count. Example: tags SubRef, Caption and Keywords call
      // OnIptcRowWritten with 1 and then 2.
      if (IsInternalTag(Tag.IPTCTagName())) continue;
      SaveIptcTag(Item->GUID(), Tag);
      if (OnIptcRowWritten) OnIptcRowWritten(++Written);
    }
  });
  // True also when every tag was skipped.
  return true;
}

bool TCatalog::LoadCatalogItem(const std::string& FileName, TMediumType MediumType,
                               bool WithDefinitions, TCatalogItem& Item, int32_t MediumSerial,
                               const std::string& MediumName) {
  if (!FindItemByFile(FileName, MediumType, Item, MediumSerial, MediumName)) return false;
  if (WithDefinitions) LoadDefinitions(Item);
  return true;
}

bool TCatalog::LoadCatalogItemFor(const TImageItem* ImageItem, TCatalogItem& Item,
                                  bool WithDefinitions) {
  if (!ImageItem) return false;
  std::string FileName;
  {
    // Only the read of the file name is held under the image model lock; the query runs after the
    // guard is released.
    std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
    FileName = ImageItem->FileName();
  }
  return LoadCatalogItem(FileName, ImageItem->MediumType(), WithDefinitions, Item,
                         ImageItem->MediumSerial(), ImageItem->MediumName());
}

void TCatalog::SaveItem(const TCatalogItem& Item) {
  // Same order as RecordColumns: eleven fields and then UDF1 to UDF5, sixteen values for sixteen
  // placeholders.
  std::vector<TSqlValue> Values = {Item.GUID(),
                                   Item.FileName(),
                                   Item.DateTimeStamp(),
                                   int64_t{Item.MediumType()},
                                   Item.MediumName(),
                                   int64_t{Item.MediumSerial()},
                                   int64_t{Item.Rating()},
                                   Item.FileSize(),
                                   Item.FileStamp(),
                                   Item.ImageName(),
                                   Item.ImageDescription()->Text()};
  for (int U = 1; U <= 5; ++U) Values.push_back(Item.UDF(U));
  InTransaction(*FStore, [&] {
    // On a GUID already stored, every other column is replaced with the new values.
    FStore->Query(std::string("INSERT INTO lmCatalogItem (") + RecordColumns() +
                      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                      " ON CONFLICT (GUID) DO UPDATE SET FileName = excluded.FileName,"
                      " DateTimeStamp = excluded.DateTimeStamp, MediumType = excluded.MediumType,"
                      " MediumName = excluded.MediumName, MediumSerial = excluded.MediumSerial,"
                      " Rating = excluded.Rating, FileSize = excluded.FileSize,"
                      " FileStamp = excluded.FileStamp, ImageName = excluded.ImageName,"
                      " ImageDescription = excluded.ImageDescription, UDF1 = excluded.UDF1,"
                      " UDF2 = excluded.UDF2, UDF3 = excluded.UDF3, UDF4 = excluded.UDF4,"
                      " UDF5 = excluded.UDF5",
                  Values);
  });
}

void TCatalog::SavePropTree(const TCatalogItemProp& Prop, const std::string& ParentGUID) {
  // An empty ParentGUID is written as a default TSqlValue, not as empty text.
  FStore->Query(
      "INSERT INTO lmProp (GUID, ParentGUID, CatalogType, PropName, PropValue)"
      " VALUES (?, ?, ?, ?, ?) ON CONFLICT (GUID) DO UPDATE SET ParentGUID = excluded.ParentGUID,"
      " CatalogType = excluded.CatalogType, PropName = excluded.PropName,"
      " PropValue = excluded.PropValue",
      {Prop.GUID(), ParentGUID.empty() ? TSqlValue{} : TSqlValue{ParentGUID},
       int64_t{Prop.CatalogType()}, Prop.PropName(), Prop.PropValue()});
  // Depth first, the parent's row before its children's, each child taking Prop.GUID() as its
  // parent.
  for (int I = 0; I < Prop.SubProps()->Count(); ++I)
    SavePropTree(*Prop.SubProps()->GetProp(I), Prop.GUID());
}

void TCatalog::SaveProp(const TCatalogItemProp& Prop, const std::string& ParentGUID) {
  // The whole tree is one transaction; SavePropTree opens none, so the recursion never nests them.
  InTransaction(*FStore, [&] { SavePropTree(Prop, ParentGUID); });
}

void TCatalog::SaveDefinitions(const TCatalogItem& Item) {
  InTransaction(*FStore, [&] {
    // Delete then insert, so the stored set becomes exactly Definition's; an empty Definition
    // leaves none, and a failure leaves the previous set.
    FStore->Query("DELETE FROM lmCatalogItemDefinition WHERE CatalogItemGUID = ?", {Item.GUID()});
    for (int I = 0; I < Item.Definition()->Count(); ++I)
      FStore->Query("INSERT INTO lmCatalogItemDefinition (GUID, CatalogItemGUID) VALUES (?, ?)",
                    {Item.Definition()->GetProp(I)->GUID(), Item.GUID()});
  });
}

void TCatalog::LoadIptcTags(const TCatalogItem& Item, TIPTCTags& Tags) {
  const std::vector<TSqlRow> Rows = FStore->Query(
      "SELECT IPTC_TagName, IPTC_TagValue, IPTC_MaxSize, IPTC_Description FROM lmImageIPTC"
      " WHERE ImageGUID = ? ORDER BY IPTC_TagName",
      {Item.GUID()});
  // Appends to Tags without clearing it.
  for (const TSqlRow& Row : Rows) {
    auto* Tag = static_cast<TIPTCTag*>(Tags.AddObject());
    Tag->SetIPTCTagName(SqlText(Row.at(0)));
    Tag->SetIPTCTagValue(SqlText(Row.at(1)));
    Tag->SetMaxSize(static_cast<int32_t>(SqlInt(Row.at(2))));
    Tag->SetIPTCTagDescription(SqlText(Row.at(3)));
    // A name with no table entry leaves the tag's number as it was.
    if (const TIPTCTableEntry* Entry = FindIPTCTableEntry(Tag->IPTCTagName()))
      Tag->SetIPTCTagNumber(Entry->Number);
  }
}

}  // namespace vev
