/*
 * Declares the run-time meta classes of the catalogue records, with the properties, captions and
 * binary streams they publish, and keeps the catalogue type of the property tree consistent. Each
 * StaticClass builds its description once, on first call, in a function-local static. A type set
 * on a list or a node is passed down through SubProps to every node below it, and a node added to
 * a list takes the list's type. Thumbnails are copied whole between the record's memory stream and
 * a given stream.
 */
#include "services/catalog/CatalogItems.h"

#include <vector>

#include "model/core/PropEngine.h"
#include "platform/Translation.h"

namespace vev {

const TMetaClass& TBaseCatalogItem::StaticClass() {
  static const TMetaClass Class = TClassDecl<TBaseCatalogItem, TXOMObject>("TBaseCatalogItem");
  return Class;
}

const TMetaClass& TBaseCatalogItems::StaticClass() {
  static const TMetaClass Class = TClassDecl<TBaseCatalogItems, TXOMClass>("TBaseCatalogItems");
  return Class;
}

namespace {
// Listed in the order of TCatalogItemType, so a name's index is its enum value.
const std::vector<std::string> kCatalogTypes = {"citOther", "citEntity", "citObject",  "citPlaces",
                                                "citEvent", "citStyle",  "citKeyWord", "citAuto"};
}  // namespace

// --- Property lists ---

const TMetaClass& TCatalogItemProps::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TCatalogItemProps, TBaseCatalogItems>("TCatalogItemProps");
  return Class;
}

// The list creates its items as TCatalogItemProp, which GetProp's static_cast relies on.
TCatalogItemProps::TCatalogItemProps(TPersistent* Owner, TCatalogItemType Type,
                                     const std::string& Name)
    : TBaseCatalogItems(TCatalogItemProp::StaticClass(), Owner,
                        coCreateRelations | coCreateNotifiers, Name),
      FCatalogType(Type) {
  SetFlags(false, true);
}

void TCatalogItemProps::SetCatalogType(TCatalogItemType Type) {
  FCatalogType = Type;
  // Each node passes the type on to its SubProps, so the whole subtree below this list takes it.
  for (int I = 0; I < Count(); ++I) GetProp(I)->SetCatalogType(Type);
}

TCatalogItemProp* TCatalogItemProps::GetProp(int Index) const {
  return static_cast<TCatalogItemProp*>(GetItem(Index));
}

TCatalogItemProp* TCatalogItemProps::AddProp() {
  return static_cast<TCatalogItemProp*>(AddObject());
}

void TCatalogItemProps::ItemAdded(TObject* Sender, TOMObject* Object) {
  TBaseCatalogItems::ItemAdded(Sender, Object);
  // Base handling first; objects that are not property nodes are left untyped.
  if (auto* Prop = dynamic_cast<TCatalogItemProp*>(Object)) Prop->SetCatalogType(FCatalogType);
}

// --- Property nodes ---

const TMetaClass& TCatalogItemProp::StaticClass() {
  using T = TCatalogItemProp;
  static const TMetaClass Class =
      TClassDecl<T, TBaseCatalogItem>("TCatalogItemProp")
          .Prop("CatalogType", &T::CatalogType, &T::SetCatalogType, kCatalogTypes)
          .Prop("PropName", &T::PropName, &T::SetPropName)
          .Prop("PropValue", &T::PropValue, &T::SetPropValue)
          .Prop("SubProps", &T::SubProps)
          .Prop("Quick", &T::Quick, &T::SetQuick);
  return Class;
}

// The sub-list starts with no owner and citOther; SetCatalogType replaces the type later.
TCatalogItemProp::TCatalogItemProp()
    : FSubProps(std::make_unique<TCatalogItemProps>(nullptr, citOther, Translate("Sub Items"))) {}

TCatalogItemProp::~TCatalogItemProp() = default;

void TCatalogItemProp::SetCatalogType(TCatalogItemType V) {
  FCatalogType = V;
  FSubProps->SetCatalogType(V);
}

TXOMObject* TCatalogItemProp::DefineProps() {
  // PropName is marked InCaption, and SubProps is registered as a list property with a translated
  // caption.
  if (TOMProp* P = FindPropDef("PropName")) P->InCaption = true;
  if (TOMProp* P = RegisterProp("SubProps", pdList)) P->Caption = Translate("Sub Items");
  return this;
}

// --- Image records ---

const TMetaClass& TCatalogItem::StaticClass() {
  using T = TCatalogItem;
  static const TMetaClass Class =
      TClassDecl<T, TBaseCatalogItem>("TCatalogItem")
          .Prop("FileName", &T::FileName, &T::SetFileName)
          .Prop("DateTimeStamp", &T::DateTimeStamp, &T::SetDateTimeStamp)
          .AsDateTime()
          .Prop("FileSize", &T::FileSize, &T::SetFileSize)
          .Prop("FileStamp", &T::FileStamp, &T::SetFileStamp)
          .AsDateTime()
          .Prop("Rating", &T::Rating, &T::SetRating)
          .Prop("MediumType", &T::MediumType, &T::SetMediumType, {"mtFixed", "mtSwapable"})
          .Prop("MediumName", &T::MediumName, &T::SetMediumName)
          .Prop("MediumSerial", &T::MediumSerial, &T::SetMediumSerial)
          .Prop("ImageName", &T::ImageName, &T::SetImageName)
          .Prop("ImageDescription", &T::ImageDescription)
          .Prop("UDF1", &T::UDFN<1>, &T::SetUDFN<1>)
          .Prop("UDF2", &T::UDFN<2>, &T::SetUDFN<2>)
          .Prop("UDF3", &T::UDFN<3>, &T::SetUDFN<3>)
          .Prop("UDF4", &T::UDFN<4>, &T::SetUDFN<4>)
          .Prop("UDF5", &T::UDFN<5>, &T::SetUDFN<5>)
          .Prop("Definition", &T::Definition)
          .Binary("ThumbStream", &T::WriteThumb, &T::ReadThumb)
          .Binary("MiniThumbStream", &T::WriteMiniThumb, &T::ReadMiniThumb);
  return Class;
}

// Default arguments: no owner, citOther and the name "Definition".
TCatalogItem::TCatalogItem() : FDefinition(std::make_unique<TCatalogItemProps>()) {}

TCatalogItem::~TCatalogItem() = default;

void TCatalogItem::WriteThumb(TStream& Stream) const {
  // An empty thumbnail writes nothing.
  if (FThumbStream.Size() > 0) Stream.WriteBuffer(FThumbStream.Memory(), FThumbStream.Size());
}

void TCatalogItem::ReadThumb(TStream& Stream) {
  FThumbStream.Clear();
  // Reads only what lies after the current position: a 1000-byte stream at position 200 gives 800
  // bytes.
  const int64_t Size = Stream.Size() - Stream.Position();
  // The thumbnail was cleared above, so an empty remainder leaves it empty.
  if (Size <= 0) return;
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
  Stream.ReadBuffer(Bytes.data(), Size);
  FThumbStream.WriteBuffer(Bytes.data(), Size);
}

}  // namespace vev
