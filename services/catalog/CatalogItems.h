// The in-memory records of the catalog: one record per image file
// (TCatalogItem), the nodes of the property tree (people, places, events,
// keywords: TCatalogItemProp) and the lists of such nodes (TCatalogItemProps).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/ImageItem.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"
#include "platform/Stream.h"

namespace vev {

enum TCatalogItemType : uint8_t {
  citOther,
  citEntity,
  citObject,
  citPlaces,
  citEvent,
  citStyle,
  citKeyWord,
  citAuto
};

class TBaseCatalogItem : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
};

class TBaseCatalogItems : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  using TXOMClass::TXOMClass;
};

class TCatalogItemProp;

// A list of property nodes of one catalogue type; every node added takes it.
class TCatalogItemProps : public TBaseCatalogItems {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TCatalogItemProps(TPersistent* Owner = nullptr, TCatalogItemType Type = citOther,
                             const std::string& Name = "Definition");
  TCatalogItemType CatalogType() const { return FCatalogType; }
  // Also gives every node in the list the type.
  void SetCatalogType(TCatalogItemType Type);
  TCatalogItemProp* GetProp(int Index) const;
  TCatalogItemProp* AddProp();
  void ItemAdded(TObject* Sender, TOMObject* Object) override;

 private:
  TCatalogItemType FCatalogType;
};

// One node of the property tree.
class TCatalogItemProp : public TBaseCatalogItem {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TCatalogItemProp();
  ~TCatalogItemProp() override;

  TCatalogItemType CatalogType() const { return FCatalogType; }
  // Also sets the type of SubProps.
  void SetCatalogType(TCatalogItemType V);
  const std::string& PropName() const { return FPropName; }
  void SetPropName(const std::string& V) { FPropName = V; }
  const std::string& PropValue() const { return FPropValue; }
  void SetPropValue(const std::string& V) { FPropValue = V; }
  bool Quick() const { return FQuick; }
  void SetQuick(bool V) { FQuick = V; }
  TCatalogItemProps* SubProps() const { return FSubProps.get(); }
  TObject* Data() const { return FData; }
  void SetData(TObject* V) { FData = V; }
  int Index() const { return FIndex; }
  void SetIndex(int V) { FIndex = V; }

  TXOMObject* DefineProps() override;

 private:
  TCatalogItemType FCatalogType = citOther;
  std::string FPropName, FPropValue;
  bool FQuick = false;
  std::unique_ptr<TCatalogItemProps> FSubProps;
  TObject* FData = nullptr;
  int FIndex = -1;
};

// One image record: the file and its medium, ratings, texts and the GUIDs of
// the property nodes attached to it (Definition). Its GUID is its key.
class TCatalogItem : public TBaseCatalogItem {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TCatalogItem();
  ~TCatalogItem() override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& V) { FFileName = V; }
  double DateTimeStamp() const { return FDateTimeStamp; }
  void SetDateTimeStamp(double V) { FDateTimeStamp = V; }
  // Bytes; 64 bits wide so that files over 4 GiB keep their size.
  int64_t FileSize() const { return FFileSize; }
  void SetFileSize(int64_t V) { FFileSize = V; }
  double FileStamp() const { return FFileStamp; }
  void SetFileStamp(double V) { FFileStamp = V; }
  int32_t Rating() const { return FRating; }
  void SetRating(int32_t V) { FRating = V; }
  TMediumType MediumType() const { return FMediumType; }
  void SetMediumType(TMediumType V) { FMediumType = V; }
  const std::string& MediumName() const { return FMediumName; }
  void SetMediumName(const std::string& V) { FMediumName = V; }
  int32_t MediumSerial() const { return FMediumSerial; }
  void SetMediumSerial(int32_t V) { FMediumSerial = V; }
  const std::string& ImageName() const { return FImageName; }
  void SetImageName(const std::string& V) { FImageName = V; }
  TStringList* ImageDescription() const { return FImageDescription.get(); }
  // UDF1 ... UDF5: Index 1 to 5.
  const std::string& UDF(int Index) const { return FUDF.at(static_cast<size_t>(Index - 1)); }
  void SetUDF(int Index, const std::string& V) { FUDF.at(static_cast<size_t>(Index - 1)) = V; }
  TCatalogItemProps* Definition() const { return FDefinition.get(); }
  TObject* Data() const { return FData; }
  void SetData(TObject* V) { FData = V; }
  TMemoryStream& ThumbStream() { return FThumbStream; }

 private:
  template <int N>
  const std::string& UDFN() const {
    return FUDF[N - 1];
  }
  template <int N>
  void SetUDFN(const std::string& V) {
    FUDF[N - 1] = V;
  }
  void WriteThumb(TStream& Stream) const;
  void ReadThumb(TStream& Stream);
  void WriteMiniThumb(TStream&) const {}
  void ReadMiniThumb(TStream&) {}

  std::string FFileName;
  double FDateTimeStamp = 0, FFileStamp = 0;
  int64_t FFileSize = 0;
  int32_t FRating = 0;
  TMediumType FMediumType = mtFixed;
  std::string FMediumName;
  int32_t FMediumSerial = 0;
  std::string FImageName;
  std::unique_ptr<TStringList> FImageDescription = std::make_unique<TStringList>();
  std::array<std::string, 5> FUDF;
  std::unique_ptr<TCatalogItemProps> FDefinition;
  TObject* FData = nullptr;
  TMemoryStream FThumbStream;
};

}  // namespace vev
